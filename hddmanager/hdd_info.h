// The hard disk as the manager shows it: the disk's totals and the partition
// table read from the disk, kept between visits of the manager.
#pragma once
#include <cstdint>

constexpr int kHddTableSize = 500;
constexpr int kHddNameSize = 256;
constexpr int kHddMaxPartitionName = 32;  // what the disk accepts for a partition name
constexpr int kHddMaxGameName = 63;       // what a game record's name field holds
constexpr int kHddResultWaitMs = 1500;    // how long a result stays on screen

// Kinds of partition entries.
constexpr int kKindFileSystem = 0;     // a file system that can be opened
constexpr int kKindGame = 1;           // HDLoader game, information not loaded
constexpr int kKindGameLoaded = 2;     // HDLoader game with its information
constexpr int kKindReserved = 3;       // the disk's own record
constexpr int kKindInaccessible = 4;   // a partition that cannot be opened

// The game-information record as the game-information module sends it.
struct HdlGameInfo {
  char partition[33];
  char game[65];
  char startup[14];
  uint32_t discType;  // 1 DVD, any other value CD
};
static_assert(sizeof(HdlGameInfo) == 116, "the record is 116 bytes as received");

struct HddPartition {
  char name[kHddNameSize];
  int64_t rawSize;    // MB, the partition and its sub-partitions as listed
  int64_t totalSize;  // MB, file systems: the partition with all sub-partitions
  int64_t fsFree;     // MB
  int64_t fsUsed;     // MB
  int group;          // kHddGroupSystem / Common / Application
  HdlGameInfo game;
  int index;
  int kind;
};

struct HddInfo {
  int connected;
  int formatted;
  int64_t totalMb;
  int64_t usedMb;
  int64_t freeMb;
  int freePercent;
  int count;
  HddPartition parts[kHddTableSize];
};
extern HddInfo gHdd;

// Re-reads the disk's state and partition table, with progress on the
// status line; keeps the result on screen for the result time. Answers the
// number of partitions.
int scanHddInformation();

// Free space rounded down to a multiple of 128 MB, never below 0.
int64_t roundedFreeMb(int64_t totalMb, int64_t usedMb);
// part x 100 / total, 0 when the total is not positive.
int percentOf(int64_t part, int64_t total);
// gHdd's free space and percentage from its total and used sizes.
void recomputeHddFree();
// The group a partition name belongs to.
int hddGroupOf(const char* name);
// Position of a partition in gHdd by name, -1 when absent.
int findHddPartition(const char* name);
// Shows a message on the status line and keeps it for the result time.
void showHddResult(const char* message);
// A failed operation's message followed by why the disk refused, when its
// result code says (a read-only image, no room), for the result time.
void showHddFailure(int messageId, int result);
// Keeps what the status line shows for the result time.
void waitHddResultTime();
