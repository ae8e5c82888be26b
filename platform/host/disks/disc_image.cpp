// ISO 9660 disc images through libiso9660.
#include "platform/host/disks/disc_image.h"

#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/fileio.h"
#include "platform/host/disks/disks.h"
#include "platform/host/system/console.h"

namespace storage {

struct DiscImageFile {
  iso9660_t* iso = nullptr;
  std::string path;
  struct stat seen {};
  ~DiscImageFile() {
    if (iso) iso9660_close(iso);
  }
};

namespace {

constexpr uint32_t kSector = ISO_BLOCKSIZE;
// No folder on a disc holds more; a damaged one claiming more is cut there.
constexpr size_t kMaxDiscFolder = 4096;
// The library reads a folder whole, into memory of the size its record
// claims: a damaged record could ask for gigabytes. No real folder comes near.
constexpr uint32_t kMaxFolderBytes = 1u << 20;

std::unique_ptr<DiscImageFile>& current() {
  static std::unique_ptr<DiscImageFile> disc;
  return disc;
}

// "FILE.EXT;1" -> "FILE.EXT", "NAME.;1" -> "NAME".
std::string shownName(const char* raw) {
  std::string n = raw;
  size_t semi = n.rfind(';');
  if (semi != std::string::npos) n.resize(semi);
  if (!n.empty() && n.back() == '.' && n != "." && n != "..") n.pop_back();
  return n;
}

CardDateTime timeOf(const struct tm& t) {
  CardDateTime d{};
  d.sec = (uint8_t)std::clamp(t.tm_sec, 0, 59);
  d.min = (uint8_t)std::clamp(t.tm_min, 0, 59);
  d.hour = (uint8_t)std::clamp(t.tm_hour, 0, 23);
  d.day = (uint8_t)std::clamp(t.tm_mday, 1, 31);
  d.month = (uint8_t)std::clamp(t.tm_mon + 1, 1, 12);
  d.year = (uint16_t)std::clamp(t.tm_year + 1900, 1900, 9999);
  return d;
}

DiscItem rootItem() {
  DiscItem d{std::string(1, '/'), std::string(1, '/')};
  d.folder = true;
  return d;
}

std::string configured() { return configuredMedia("cdrom0"); }

// Every record of the folder lies inside its sector and holds its name: the
// library copies names by the lengths the records give, without checking.
bool recordsHoldTogether(DiscImageFile* disc, const DiscItem& folder) {
  const uint32_t sectors = (folder.extentBytes + kSector - 1) / kSector;
  uint8_t sector[kSector];
  for (uint32_t k = 0; k < sectors; ++k) {
    if (iso9660_iso_seek_read(disc->iso, sector, (lsn_t)(folder.lsn + k), 1) != (long)kSector) return false;
    for (uint32_t at = 0; at < kSector;) {
      const uint32_t length = sector[at];
      if (length == 0) break;  // the rest of the sector is padding
      if (length < 33 || at + length > kSector || 33u + sector[at + 32] > length) return false;
      at += length;
    }
  }
  return true;
}

}  // namespace

DiscImageFile* discImageOpen(const std::string& pcPath) {
  struct stat st;
  if (stat(pcPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 17 * (off_t)kSector ||
      st.st_size % kSector != 0)
    return nullptr;
  // The library's own complaints about a damaged image would only repeat ours.
  cdio_loglevel_default = CDIO_LOG_ERROR;
  iso9660_t* iso = iso9660_open(pcPath.c_str());
  if (!iso) return nullptr;
  auto* d = new DiscImageFile;
  d->iso = iso;
  d->path = pcPath;
  d->seen = st;
  return d;
}

void discImageClose(DiscImageFile* disc) { delete disc; }

int discImageListIn(DiscImageFile* disc, const DiscItem& folder, std::vector<DiscItem>& out) {
  out.clear();
  if (!disc || !folder.folder) return kFioErrNotFolder;
  if (folder.extentBytes > kMaxFolderBytes ||
      ((uint64_t)folder.lsn + folder.extentBytes / kSector) * kSector > (uint64_t)disc->seen.st_size)
    return kFioErrIo;
  if (!recordsHoldTogether(disc, folder)) return kFioErrIo;
  CdioList_t* list = iso9660_ifs_readdir(disc->iso, folder.isoPath.c_str());
  if (!list) return kFioErrIo;
  for (CdioListNode_t* n = _cdio_list_begin(list); n; n = _cdio_list_node_next(n)) {
    auto* s = static_cast<iso9660_stat_t*>(_cdio_list_node_data(n));
    if (!s || !strcmp(s->filename, ".") || !strcmp(s->filename, "..") || !s->filename[0]) continue;
    if (out.size() >= kMaxDiscFolder) break;
    DiscItem d;
    d.name = shownName(s->filename);
    if (d.name.empty() || d.name.find('/') != std::string::npos) continue;
    d.isoPath = (folder.isoPath == "/" ? "/" : folder.isoPath + "/") + s->filename;
    d.folder = s->type == iso9660_stat_s::_STAT_DIR;
    d.size = d.folder ? 0 : s->size;
    d.lsn = s->lsn;
    d.extentBytes = d.folder ? s->size : 0;
    d.modified = timeOf(s->tm);
    out.push_back(std::move(d));
  }
  iso9660_filelist_free(list);
  return 0;
}

int discImageFindIn(DiscImageFile* disc, const std::vector<std::string>& names, DiscItem& out) {
  if (!disc) return kFioErrNoDevice;
  out = rootItem();
  iso9660_stat_t* root = iso9660_ifs_stat(disc->iso, "/");
  if (!root) return kFioErrIo;
  out.lsn = root->lsn;
  out.extentBytes = root->size;
  iso9660_stat_free(root);
  std::vector<DiscItem> list;
  // A folder whose extent is already on the path loops back into itself: a
  // damaged disc, never a way down (a copy through it would never end).
  std::vector<uint32_t> onPath{out.lsn};
  for (const std::string& want : names) {
    int r = discImageListIn(disc, out, list);
    if (r < 0) return r;
    // An exact name first, else one that differs in letter case.
    auto it = std::find_if(list.begin(), list.end(), [&](const DiscItem& d) { return d.name == want; });
    if (it == list.end())
      it = std::find_if(list.begin(), list.end(),
                        [&](const DiscItem& d) { return strcasecmp(d.name.c_str(), want.c_str()) == 0; });
    if (it == list.end()) return kFioErrNotFound;
    out = *it;
    if (out.folder) {
      if (std::find(onPath.begin(), onPath.end(), out.lsn) != onPath.end()) return kFioErrIo;
      onPath.push_back(out.lsn);
    }
  }
  return 0;
}

int discImageReadIn(DiscImageFile* disc, const DiscItem& file, uint64_t pos, void* buffer, uint32_t size) {
  if (!disc) return kFioErrNoDevice;
  if (file.folder) return kFioErrIsFolder;
  if (pos >= file.size || size == 0) return 0;
  uint32_t n = (uint32_t)std::min<uint64_t>(size, file.size - pos);
  uint8_t sector[kSector];
  for (uint32_t done = 0; done < n;) {
    uint64_t at = pos + done;
    uint64_t lsn = file.lsn + at / kSector;
    if (lsn > 0x7FFFFFFF) return done ? (int)done : kFioErrIo;
    if (iso9660_iso_seek_read(disc->iso, sector, (lsn_t)lsn, 1) != (long)kSector)
      return done ? (int)done : kFioErrIo;
    uint32_t off = (uint32_t)(at % kSector);
    uint32_t part = std::min(n - done, kSector - off);
    memcpy(static_cast<uint8_t*>(buffer) + done, sector + off, part);
    done += part;
  }
  return (int)n;
}

bool discIsImage() {
  std::string path = configured();
  if (path.empty()) return false;
  struct stat st;
  // A folder is a folder disc (deviceFolder gives it).
  return !(stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

std::string discImagePath() { return discIsImage() ? configured() : ""; }

namespace {
DiscImageFile* openCurrent() {
  std::string path = configured();
  auto& d = current();
  struct stat st;
  if (d && d->path == path && stat(path.c_str(), &st) == 0 && st.st_ino == d->seen.st_ino &&
      st.st_size == d->seen.st_size && st.st_mtim.tv_sec == d->seen.st_mtim.tv_sec &&
      st.st_mtim.tv_nsec == d->seen.st_mtim.tv_nsec)
    return d.get();
  d.reset(discImageOpen(path));
  if (!d) warnOnce("discimage:" + path, "console.cfg: " + path + " is not an ISO 9660 disc image; the drive is empty");
  return d.get();
}
}  // namespace

bool discImageUsable() { return discIsImage() && openCurrent() != nullptr; }

int discImageFind(const std::vector<std::string>& names, DiscItem& out) {
  return discImageFindIn(openCurrent(), names, out);
}
int discImageList(const DiscItem& folder, std::vector<DiscItem>& out) {
  return discImageListIn(openCurrent(), folder, out);
}
int discImageRead(const DiscItem& file, uint64_t pos, void* buffer, uint32_t size) {
  return discImageReadIn(openCurrent(), file, pos, buffer, size);
}
void forgetDiscImage() { current().reset(); }

}  // namespace storage
