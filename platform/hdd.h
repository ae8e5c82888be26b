// The hard-disk library: presence and format checks, format, the list of
// file-system partitions, and making and expanding file systems. Answers as
// an absent disk until the hard-disk drivers are loaded.
#pragma once
#include <cstdint>

// File-system groups: the name prefix of a partition.
constexpr int kHddGroupSystem = 0;       // "__NAME"
constexpr int kHddGroupCommon = 1;       // "+NAME"
constexpr int kHddGroupApplication = 2;  // "NAME"

constexpr int kHddMaxFsEntries = 500;

struct HddFsEntry {
  char name[64];      // without the group prefix
  char filename[64];  // "hdd0:" + full partition name
  int group;
};

// 0 when a disk is connected, -1 when not. Hard-disk manager scan.
int hddCheckPresent();
// 0 when the connected disk is formatted, -1 when not. Hard-disk manager scan.
int hddCheckFormatted();
// Initialises the disk with the system partitions; 0 on success. Format.
int hddFormat();
// Fills at most maxCount entries with the disk's file-system partitions in
// disk order; answers the count. Create (large sizes) and Expand.
int hddGetFilesystemList(HddFsEntry* list, int maxCount);
// Makes the partition of `group` named `name` (prefix added here), sizeMb a
// multiple of 128, formatted empty; positive on success. Create.
int hddMakeFilesystem(int sizeMb, const char* name, int group);
// Adds extraMb (a multiple of 128) to a file-system partition; positive on
// success. Create (large sizes) and Expand.
int hddExpandFilesystem(const HddFsEntry* entry, int extraMb);
