// A headless virtual console for the fuzz targets whose formats are read
// from a device: made once per process in a temporary folder (removed at
// exit), with both cards formatted, a USB stick, a host folder and a
// formatted hard disk with one partition. Targets write their input into
// the console's files and run the program's own readers on them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Boots the console on first use; its PC folder.
const std::string& fuzzConsole();
// Writes bytes straight into the console's PC folder (folders on the way
// are made).
void putConsoleFile(const std::string& relative, const uint8_t* data, size_t size);
void removeConsoleTree(const std::string& relative);
// Card 1 emptied and formatted again, the card service told so (handles
// closed, mounts released).
void formatFuzzCard0();
