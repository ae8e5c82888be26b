// Partition operations reached from the manager's R1 menu: the menu, the size
// chooser and Create, Remove, Rename, Expand and Format. Every operation works
// on gHdd and shows its outcome on the status line for the result time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "hddmanager/hdd_info.h"

constexpr int kActionCreate = 0;
constexpr int kActionRemove = 1;
constexpr int kActionRename = 2;
constexpr int kActionExpand = 3;
constexpr int kActionFormat = 4;
constexpr int kActionInstallGame = 5;
constexpr int kActionExtractGame = 6;
constexpr int kActionBrowseGame = 7;
constexpr int kActionCount = 8;

constexpr int kMaxPartitionSizeMb = 32768;
constexpr int kPartitionSizeStepMb = 128;
constexpr int kFirstFileSystemSizeMb = 2048;  // larger partitions are made at this size, then grown

// Which menu entries the partition (null: none under the cursor) allows.
void partitionMenuEnabled(const HddPartition* entry, bool enabled[kActionCount]);
// The menu popup: kAction... or -1.
int partitionActionMenu(const HddPartition* entry);

// The size chooser's value after one press (start is the lowest value);
// -1 for a cancel, -2 when the press confirms, v itself for other keys.
constexpr int kSizeCancelled = -1;
constexpr int kSizeConfirmed = -2;
int nextPartitionSize(int v, int start, uint32_t presses);
// Thumb position of the size chooser's scale for a value.
int partitionSizeThumb(int cx, int v);
int choosePartitionSize(int start);

// A partition name the disk can take from the name keyboard: not empty and
// without the hard-disk path separators "," and "/".
bool partitionNameAcceptable(const char* name);
// The first of prefix + name, prefix + name + "1", "2"... that no entry of
// gHdd carries; -1 when it would be longer than a partition name.
int uniquePartitionName(const char* prefix, const char* name, char* out, size_t outSize);

// The operations; results as the underlying library call answers (Create
// and Expand positive on success, Remove, Rename and Format 0).
int createPartition(const char* name, int sizeMb);
int removePartition(int index);
int renamePartition(int index, const char* newName);
int expandPartition(int index, int extraMb);
int formatHdd();

// The flows after the menu: keyboard, size chooser and confirmation, then
// the operation on the entry (by its name at the time of the question).
void runPartitionAction(int action, int index);
