// Host-side hooks of the kernel: interrupt delivery from the virtual timer,
// and an exec hook so tests can see a hand-off without losing the process.
#pragma once
#include <cstddef>
#include <cstdint>

void kernelHostRaise(int cause);
void kernelHostReset();
using KernelExecHook = int (*)(const uint8_t* image, size_t size, int argc,
                              const char* const* argv, const char* consolePath);
void kernelHostSetExecHook(KernelExecHook hook);
KernelExecHook kernelHostExecHook();
