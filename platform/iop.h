// The I/O processor: remote calls from the EE, module loading, the census of
// resident modules, the IOP reboot and the module-loader patches. Every device
// the program reaches needs its driver modules loaded here first; until they
// are, the device's file services answer errors.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// Remote-call service: start-up initialises it; the IOP reset and the
// hand-off shut it down and initialise it again.
int iopRpcInit();
void iopRpcExit();

// Census: 0 or more when a resident module's name begins with `namePrefix`,
// negative when none does. Used by the module census at start-up and after a
// reset.
int iopFindModule(const char* namePrefix);

// Loads and starts a module from a device path ("rom0:SIO2MAN", a user's
// USB driver file) or from an image in EE memory. `args` is the argument block
// of `argLength` bytes (NUL-separated strings). Returns the module id (0 or
// more) or a negative error; `moduleResult` receives the module's start result.
int iopLoadModuleFile(const char* path, int argLength, const char* args, int* moduleResult);
int iopLoadModuleImage(const void* image, size_t size, int argLength, const char* args,
                       int* moduleResult);

// Reboots the IOP with a command line ("rom0:UDNL rom0:EELOADCNF"); only the
// ROM's own modules survive. iopSync waits until the reboot has finished.
int iopReboot(const char* commandLine);
void iopSync();

// Patches the IOP module loader so that it accepts images from EE memory and
// modules from any device path. Loading images before this fails.
int iopApplyPatches();

// Loads an executable (ELF) through the IOP's executable-loading service into
// main memory; answers 0 with the entry point and global pointer, or negative.
// The loader program uses it for every target outside a mounted partition.
int iopLoadElf(const char* path, uint32_t* entry, uint32_t* gp);

// Remote calls to a server started by a module (the HDLoader game-information
// module registers server 0x0D0D0D0D).
struct RpcClient {
  uint32_t server = 0;
  int bound = 0;
};
int iopRpcBind(RpcClient* client, uint32_t serverId);
int iopRpcCall(RpcClient* client, int function, const void* send, int sendSize, void* recv,
               int recvSize);

// Embedded module images are small blobs: this magic, then the module's name
// (NUL-terminated), which is the name the IOP lists it by.
constexpr std::string_view kModuleImageMagic{"KXIRX1\0", 7};
