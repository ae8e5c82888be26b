// Where each device's files are on the PC: a folder of the console folder,
// or what console.cfg names for a card slot or the drive.
#include <sys/stat.h>

#include <string>

#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/console.h"

namespace storage {

std::string configuredMedia(const std::string& name) {
  if (name != "mc0" && name != "mc1" && name != "cdrom0") return "";
  std::string v = hostConfig(name);
  if (v.empty() || v == name) return "";
  return v[0] == '/' ? v : hostConsole().options.consoleDir + "/" + v;
}

std::string deviceFolder(const std::string& name) {
  // A slot or the drive may hold a folder from elsewhere; an image file (or
  // a name that is nothing yet) leaves the default folder in place.
  std::string media = configuredMedia(name);
  struct stat st;
  if (!media.empty() && stat(media.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return media;
  return hostConsole().options.consoleDir + "/" + name;
}

}  // namespace storage
