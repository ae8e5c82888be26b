// HDLoader games on the hard disk: a disc image file installed as a game,
// and a game's data read back as the disc it was (for writing it out as an
// ISO, or browsing it). Answers as an absent disk until the hard-disk
// drivers are loaded.
#pragma once
#include <cstdint>

// What a disc image file says of itself before anything is written.
struct HdlDiscInfo {
  char startup[64];  // SYSTEM.CNF's startup file, "SLUS_123.45"
  uint64_t bytes;
  int cd;            // 1 when the container says CD
};
// 0, or kFioErrNotFound when it names no startup file, kFioErrIo when it is
// no disc image.
int hdlProbeDisc(const char* path, HdlDiscInfo* out);

// Asked after each block with the bytes done: answers 0 to stop there.
typedef int (*HdlInstallStep)(void* context, uint64_t done, uint64_t total);
constexpr int kHdlInstallCancelled = -125;

struct HdlInstallOutcome {
  char partition[33];
  uint32_t needMb;  // when it does not fit: the room it needs and the room there is
  uint32_t freeMb;
};
// Installs the disc image at `path` (any device) with `title`: 0 with the
// game whole, else negative with nothing of it kept (kFioErrNoSpace when it
// does not fit, before anything is written; kFioErrExists when a game of
// that name is there; kHdlInstallCancelled).
int hdlInstallDisc(const char* path, const char* title, HdlInstallStep step, void* context, HdlInstallOutcome* out);

// A game's data by its partition name: a handle and the disc's size in
// 2048-byte sectors, or negative.
int hdlGameOpen(const char* partition, uint64_t* sectors);
int hdlGameRead(int handle, uint64_t sector, uint32_t count, void* out);
void hdlGameClose(int handle);

// Puts the game in the disc drive as a read-only disc (cdfs:), in place of
// whatever disc is there, until it is taken out again (null partition).
int hdlGameToDrive(const char* partition);
