// Resets the storage services of the virtual console (descriptors, mounts,
// cards seen) for a fresh run; called by hostResetConsole.
#pragma once

void storageHostReset();

#include <cstdint>
#include <string>
#include <vector>

// Reads a whole file of the virtual console by its console path ("mc0:/SYS/X.IRX",
// "pfs0:/APPS/A.ELF", "host:A.ELF"), with the same device gating and path
// safety as the file services. 0 or a negative error.
int storageHostReadFile(const std::string& consolePath, std::vector<uint8_t>& out);

// The hard-disk mounts survive a program start on the console (the IOP keeps
// them); on the PC they travel to the next process as text.
std::string storageHostExportMounts();
void storageHostImportMounts(const std::string& text);

// The PC file behind a console path, or "" when there is none.
std::string storageHostPcPath(const std::string& consolePath);

// The PC path of the disc image in the drive, or "" for a folder disc or none.
std::string storageHostDiscImage();
