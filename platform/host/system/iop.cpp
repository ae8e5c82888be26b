// The virtual I/O processor: resident modules, loading with argument blocks,
// dependencies between drivers, the reboot, and remote-call servers. A device
// answers only once the modules that drive it are resident.
#include "platform/iop.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "platform/kernel.h"
#include "platform/host/system/console.h"
#include "platform/elf_image.h"
#include "platform/host/system/iop_host.h"
#include "platform/host/files/storage_host.h"

namespace {

// One row of the module table; needs is split on commas and every name in it must be resident
// before this module may start.
struct ModuleInfo {
  const char* name;
  const char* needs;  // comma-separated modules that must be resident first
};

// Every module the virtual IOP knows, with what it imports.
const ModuleInfo kModules[] = {
    {"sio2man", ""},
    {"mcman", "sio2man"},
    {"mcserv", "mcman"},
    {"padman", "sio2man"},
    {"Poweroff_Handler", ""},
    {"IOX/File_Manager", ""},
    {"IOX/File_Manager_Rpc", "IOX/File_Manager"},
    {"dev9_driver", "IOX/File_Manager"},
    {"atad_driver", "dev9_driver"},
    {"hdd_driver", "atad_driver"},
    {"pfs_driver", "hdd_driver"},
    {"TCP/IP Stack", "dev9_driver"},
    {"eth_driver", "TCP/IP Stack"},
    {"host_file_driver", "eth_driver"},
    {"ftp_server", "eth_driver"},
    {"PS2_TcpFileDriver", "eth_driver"},
    {"usb_host_driver", ""},
    {"usb_mass_driver", "usb_host_driver"},
    {"usb_kbd_driver", "usb_host_driver"},
    {"cdfs_driver", ""},
    {"hdl_info", "hdd_driver"},
    {"fakehost", "IOX/File_Manager"},
};

// The ROM paths that start a known module; any other rom0: path fails with -2.
const std::map<std::string, std::string> kRomPaths = {
    {"rom0:SIO2MAN", "sio2man"}, {"rom0:MCMAN", "mcman"}, {"rom0:MCSERV", "mcserv"},
    {"rom0:PADMAN", "padman"}};

struct Server {
  std::string module;
  RpcServerFn fn;
};

// All IOP state behind iop(); iopHostReset keeps servers and rebuilds everything else.
struct Iop {
  // Order matters: iopFindModule answers an index into it, and a successful start answers its
  // size.
  std::vector<std::string> resident;  // in load order
  std::vector<IopLoadRecord> log;
  // Set by iopApplyPatches and cleared by a reboot; loading from a non-ROM file or from a memory
  // image requires it.
  bool patched = false;
  // Required by iopRpcBind; iopRpcCall checks only the client's bound flag and the server module's
  // residency.
  bool rpcUp = false;
  std::string fakeHostRoot;
  // Remote-call servers by id, each tied to the module that must be resident for it to answer.
  std::map<uint32_t, Server> servers;
};

Iop& iop() {
  static Iop i;
  return i;
}

const ModuleInfo* findInfo(const std::string& name) {
  for (const ModuleInfo& m : kModules)
    if (name == m.name) return &m;
  return nullptr;
}

bool isResident(const std::string& name) {
  const auto& r = iop().resident;
  return std::find(r.begin(), r.end(), name) != r.end();
}

// Starts a module by name; the argument block is logged as passed.
int startModule(const std::string& name, int argLength, const char* args, int* moduleResult) {
  // Result is 0, -200 for a name not in kModules, or -201 when a needed module is not resident;
  // every attempt is logged with its argument block, failed or not.
  Iop& s = iop();
  std::string block = args && argLength > 0 ? std::string(args, (size_t)argLength) : std::string();
  const ModuleInfo* info = findInfo(name);
  int result = 0;
  if (!info) {
    result = -200;  // not a module this IOP can run
  } else {
    std::string needs = info->needs;
    size_t pos = 0;
    // Takes the needs list one comma-separated name at a time and stops at the first one missing;
    // an empty list needs nothing.
    while (result == 0 && pos < needs.size()) {
      size_t comma = needs.find(',', pos);
      std::string dep = needs.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
      if (!dep.empty() && !isResident(dep)) result = -201;  // unresolved import
      pos = comma == std::string::npos ? needs.size() : comma + 1;
    }
  }
  s.log.push_back({name, block, result});
  // The module's own result is 1 on failure and 0 on success, separate from the returned status.
  if (moduleResult) *moduleResult = result < 0 ? 1 : 0;
  if (result < 0) return result;
  // Starting a resident module again logs it and succeeds without adding a second entry.
  if (!isResident(name)) s.resident.push_back(name);
  // For fakehost, the argument block's text up to its first NUL becomes the host: root; no
  // arguments clear it.
  if (name == "fakehost") {
    // The first argument is the folder "host:" now stands for.
    s.fakeHostRoot = block.empty() ? std::string() : std::string(block.c_str());
  }
  // Success answers the number of resident modules, so it is at least 1.
  return (int)s.resident.size();
}

// The module name inside an image, or empty when it is not a module.
std::string imageName(const uint8_t* data, size_t size) {
  // The image must be longer than the magic, begin with it, and hold a non-empty name that ends in
  // a NUL within its bytes; a name running to the end is rejected.
  if (size <= kModuleImageMagic.size() ||
      std::memcmp(data, kModuleImageMagic.data(), kModuleImageMagic.size()) != 0)
    return "";
  const char* name = reinterpret_cast<const char*>(data + kModuleImageMagic.size());
  size_t max = size - kModuleImageMagic.size();
  size_t len = strnlen(name, max);
  if (len == 0 || len == max) return "";
  return std::string(name, len);
}

}  // namespace

int iopRpcInit() {
  iop().rpcUp = true;
  return 0;
}

void iopRpcExit() { iop().rpcUp = false; }

// Answers the load-order index of the first resident module whose name starts with the prefix; a
// null or empty prefix finds nothing.
int iopFindModule(const char* namePrefix) {
  if (!namePrefix || !*namePrefix) return -1;
  const auto& r = iop().resident;
  size_t n = strlen(namePrefix);
  for (size_t i = 0; i < r.size(); ++i)
    if (r[i].compare(0, n, namePrefix) == 0) return (int)i;
  return -1;
}

int iopLoadModuleFile(const char* path, int argLength, const char* args, int* moduleResult) {
  if (!path) return -1;
  // Checks in order: known ROM path, other ROM path (-2), unpatched loader (-203), read error, not
  // a module (-204); each failure is logged with the path and its code.
  auto rom = kRomPaths.find(path);
  if (rom != kRomPaths.end()) return startModule(rom->second, argLength, args, moduleResult);
  if (strncmp(path, "rom0:", 5) == 0) {
    iop().log.push_back({path, "", -2});
    return -2;  // no such ROM file
  }
  if (!iop().patched) {
    iop().log.push_back({path, "", -203});
    return -203;  // the unpatched loader refuses other devices
  }
  std::vector<uint8_t> data;
  int r = storageHostReadFile(path, data);
  if (r < 0) {
    iop().log.push_back({path, "", r});
    return r;
  }
  std::string name = imageName(data.data(), data.size());
  if (name.empty()) {
    iop().log.push_back({path, "", -204});
    return -204;  // not a module image
  }
  return startModule(name, argLength, args, moduleResult);
}

int iopLoadModuleImage(const void* image, size_t size, int argLength, const char* args,
                       int* moduleResult) {
  // The patch check comes before the image check here, so an unpatched load of a bad image logs
  // -203, with "?" when no name could be read.
  std::string name = image ? imageName(static_cast<const uint8_t*>(image), size) : "";
  if (!iop().patched) {
    iop().log.push_back({name.empty() ? "?" : name, "", -203});
    return -203;
  }
  if (name.empty()) {
    iop().log.push_back({"?", "", -204});
    return -204;
  }
  return startModule(name, argLength, args, moduleResult);
}

// Leaves exactly the four ROM modules resident, drops patches and the fakehost root, and answers
// 1; registered servers and the load log stay.
int iopReboot(const char*) {
  Iop& s = iop();
  s.resident.clear();
  for (const char* rom : {"sio2man", "mcman", "mcserv", "padman"}) s.resident.push_back(rom);
  s.patched = false;
  s.fakeHostRoot.clear();
  s.log.push_back({"reboot", "", 0});
  return 1;
}

void iopSync() {}

int iopApplyPatches() {
  iop().patched = true;
  return 0;
}

// Loads the file's segments into main memory; a bad ELF gives -8 and gp is always reported as 0.
int iopLoadElf(const char* path, uint32_t* entry, uint32_t* gp) {
  std::vector<uint8_t> data;
  int r = storageHostReadFile(path ? path : "", data);
  if (r < 0) return r;
  uint64_t e = 0;
  if (elfLoadSegments(data.data(), data.size(), kMainMemory(), kMainMemorySize, &e) < 0)
    return -8;  // not executable
  if (entry) *entry = (uint32_t)e;
  if (gp) *gp = 0;
  return 0;
}

int iopRpcBind(RpcClient* client, uint32_t serverId) {
  if (!client) return -1;
  auto it = iop().servers.find(serverId);
  // Binding needs remote calls up, a registered server and that server's module resident.
  if (!iop().rpcUp || it == iop().servers.end() || !isResident(it->second.module)) return -1;
  client->server = serverId;
  client->bound = 1;
  return 0;
}

int iopRpcCall(RpcClient* client, int function, const void* send, int sendSize, void* recv,
               int recvSize) {
  if (!client || !client->bound) return -1;
  auto it = iop().servers.find(client->server);
  // Residency is checked on every call, so after a reboot drops the module a bound client gets -1.
  if (it == iop().servers.end() || !isResident(it->second.module)) return -1;
  return it->second.fn(function, send, sendSize, recv, recvSize);
}

// Host side.

bool iopModuleResident(const std::string& name) { return isResident(name); }

// Each device needs its whole driver chain, e.g. Pfs needs File_Manager_Rpc, hdd_driver and
// pfs_driver, while Host accepts either host_file_driver or fakehost.
bool iopDeviceReady(IopDevice device) {
  switch (device) {
    case IopDevice::MemoryCard: return isResident("mcman") && isResident("mcserv");
    case IopDevice::Pad: return isResident("padman");
    case IopDevice::Hdd: return isResident("IOX/File_Manager_Rpc") && isResident("hdd_driver");
    case IopDevice::Pfs:
      return isResident("IOX/File_Manager_Rpc") && isResident("hdd_driver") && isResident("pfs_driver");
    case IopDevice::Mass: return isResident("usb_mass_driver");
    case IopDevice::Host: return isResident("host_file_driver") || isResident("fakehost");
    case IopDevice::Cdfs: return isResident("cdfs_driver");
    case IopDevice::UsbKbd: return isResident("usb_kbd_driver");
    case IopDevice::HdlInfo: return isResident("hdl_info");
    case IopDevice::FakeHost: return isResident("fakehost");
  }
  return false;
}

const std::vector<IopLoadRecord>& iopLoadLog() { return iop().log; }

const std::string& iopFakeHostRoot() { return iop().fakeHostRoot; }

void iopHostReset(const std::string& residentCsv) {
  Iop& s = iop();
  // Registered servers survive the reset; everything else returns to its defaults, with patches
  // off and no fakehost root.
  auto servers = std::move(s.servers);
  s = Iop{};
  s.servers = std::move(servers);
  size_t pos = 0;
  // Splits the list on commas and drops empty and repeated names: "a,,b,a" makes a then b
  // resident; dependencies are not checked here.
  while (pos <= residentCsv.size() && !residentCsv.empty()) {
    size_t comma = residentCsv.find(',', pos);
    std::string name =
        residentCsv.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (!name.empty() && !isResident(name)) s.resident.push_back(name);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
}

void iopRegisterRpcServer(uint32_t serverId, const std::string& moduleName, RpcServerFn fn) {
  iop().servers[serverId] = Server{moduleName, std::move(fn)};
}

// Writes resident=a,b;patched=0 or 1;fakehost=root, with each name and the root percent-encoded so
// a comma or semicolon inside them cannot split fields.
std::string iopHostExportState() {
  std::string out = "resident=";
  for (size_t i = 0; i < iop().resident.size(); ++i) {
    if (i) out += ',';
    out += envEncode(iop().resident[i]);
  }
  out += ";patched=" + std::string(iop().patched ? "1" : "0");
  out += ";fakehost=" + envEncode(iop().fakeHostRoot);
  return out;
}

void iopHostImportState(const std::string& text) {
  // resident=a,b;patched=1;fakehost=pfs0:/DIR/
  std::map<std::string, std::string> fields;
  size_t pos = 0;
  // Splits on ';' and then on the first '='; parts without '=' are ignored and a repeated field
  // keeps its last value.
  while (pos < text.size()) {
    size_t semi = text.find(';', pos);
    std::string part = text.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
    size_t eq = part.find('=');
    if (eq != std::string::npos) fields[part.substr(0, eq)] = part.substr(eq + 1);
    if (semi == std::string::npos) break;
    pos = semi + 1;
  }
  std::string resident;
  std::string_view list = fields["resident"];
  // Names are decoded and rejoined with commas for iopHostReset, which also clears the patch flag
  // and root before they are set from the other fields.
  while (!list.empty()) {
    size_t comma = list.find(',');
    if (!resident.empty()) resident += ',';
    resident += envDecode(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  iopHostReset(resident);
  // A missing field reads as empty: not patched, and no fakehost root.
  iop().patched = fields["patched"] == "1";
  iop().fakeHostRoot = envDecode(fields["fakehost"]);
}
