// The virtual IOP's bookkeeping, visible to the other host services and to
// tests: which modules are resident, the load log, and which devices their
// drivers make reachable.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct IopLoadRecord {
  std::string name;  // the module's name ("hdd_driver", "sio2man", ...)
  std::string args;  // the argument block, bytes as passed (NULs included)
  int result = 0;    // 0 loaded, negative refused
};

// Device families whose driver must be loaded before its services answer.
enum class IopDevice { MemoryCard, Pad, Hdd, Pfs, Mass, Host, Cdfs, UsbKbd, HdlInfo, FakeHost };

bool iopDeviceReady(IopDevice device);
bool iopModuleResident(const std::string& name);
const std::vector<IopLoadRecord>& iopLoadLog();
void iopHostReset(const std::string& residentCsv);
// The folder (a device path such as "pfs0:/TOOLS/") that "host:" resolves to
// once the host-redirection driver is loaded; empty when it is not.
const std::string& iopFakeHostRoot();

// Remote-call servers of host modules: registered by the service that a
// module brings (the game-information server of the hard-disk service).
using RpcServerFn = std::function<int(int function, const void* send, int sendSize, void* recv,
                                      int recvSize)>;
void iopRegisterRpcServer(uint32_t serverId, const std::string& moduleName, RpcServerFn fn);

// The IOP outlives a program start on the console; on the PC its state
// travels to the next process as text.
std::string iopHostExportState();
void iopHostImportState(const std::string& text);
