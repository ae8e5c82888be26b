// The hard disk as a raw image file (an emulator's DEV9hdd.raw): 512-byte
// sectors, the APA partition table in a linked ring of 1 KiB headers, PFS
// file systems inside the partitions and HDLoader game headers. Everything
// read from an image is distrusted: a bad header makes its partition
// damaged, never the disk unreadable, and nothing is written outside the
// image's own sectors.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/host/disks/hdl_game_header.h"

namespace storage {

constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kSectorsPerMb = (1u << 20) / kSectorBytes;
constexpr uint32_t kApaHeaderBytes = 1024;
constexpr uint32_t kApaMbrSectors = 0x40000;  // 128 MB: the smallest partition
constexpr int kApaMaxSubs = 64;
constexpr int kApaJournalSlots = 126;

// The image: a PC file, or sectors in memory (fuzzing, tests), where a
// sector never written reads as zeros.
using MemorySectors = std::map<uint64_t, std::array<uint8_t, 512>>;
struct HddImage {
  int fd = -1;
  MemorySectors* memory = nullptr;
  uint64_t sectors = 0;
  bool writable = false;
  // Tests stop a writer as a kill would: writes fail once this many are done
  // (-1: no limit).
  int64_t writesLeft = -1;
  // Tests make one write fail while the writer goes on: the write numbered
  // failWriteAt (counted from 0 in writesDone) fails once.
  int64_t failWriteAt = -1;
  int64_t writesDone = 0;
};
// Whole sectors inside the image; kFioErrIo past its end or on a short read.
int sectorRead(const HddImage& img, uint64_t lba, uint32_t count, void* out);
int sectorWrite(HddImage& img, uint64_t lba, uint32_t count, const void* in);
int sectorSync(HddImage& img);

using ApaRaw = std::array<uint8_t, kApaHeaderBytes>;

struct ApaEntry {
  uint32_t start = 0;
  uint32_t length = 0;  // sectors; for a damaged header the space up to the next known one
  uint16_t type = 0;
  bool sub = false;
  uint32_t main = 0;    // subs: their main partition's start
  std::string name;     // mains; a damaged header without a readable name gets one made up
  bool damaged = false; // unreadable, or its sub table disagrees with the disk
  std::vector<uint32_t> subStarts;  // mains: their subs in table order
  ApaRaw raw{};         // the header as read (not for damaged ones)
};

struct ApaTable {
  bool formatted = false;
  uint64_t sectors = 0;
  std::vector<ApaEntry> entries;  // every known header but free ones, by start
  std::vector<std::string> problems;  // what the scan found wrong, for warnings
  // A killed change the journal could not finish: the table may be half
  // way, so every partition is damaged and nothing changes it until a scan
  // finishes the journal.
  bool unfinished = false;
  int find(const std::string& name) const;  // a main partition by name
  uint64_t mainSectors(const ApaEntry& main) const;  // with its subs
};

// PFS inside a partition (the main and its subs, by start and length).
struct PfsSpan {
  uint32_t start;
  uint32_t length;
};

// The header codec.
uint32_t apaChecksum(const uint8_t* header);
bool apaHeaderValid(const uint8_t* header, uint32_t lba, uint64_t sectors);
// The encrypted form of a password for a partition id (8 bytes each).
void apaPassword(const char* id, const char* password, uint8_t out[8]);

// Reads the table (finishing an update a killed writer left in the journal
// first, when the image is writable; when that cannot be done the table is
// read as it is, marked unfinished).
int apaScan(HddImage& img, ApaTable& table);
// The largest single partition on this disk, in sectors.
uint32_t apaMaxPartition(uint64_t sectors);

// Changes. Each writes its headers through the journal, so that a killed
// process leaves the old table or the new one, and in an order that leaves a
// table other programs can walk after every write (docs/crash-safety.md).
// kFioErr... on failure, with the table on the image unchanged or finished
// by the next scan.
int apaFormat(HddImage& img, int64_t now);
// A main partition of sizeMb (a multiple of 128; bigger than the largest
// partition, it gets sub-partitions) with an empty PFS when type is 0x0100.
int apaCreate(HddImage& img, const std::string& name, uint64_t sizeMb, uint16_t type, int64_t now);
// A main partition with subs at the places given (main first), each free,
// aligned to its length and a power of two of at least 128 MB.
int apaCreateAt(HddImage& img, const std::string& name, const std::vector<PfsSpan>& spans, uint16_t type,
                int64_t now);
// Adds extraMb as sub-partitions; the PFS inside takes them in.
int apaExpand(HddImage& img, const std::string& name, uint64_t extraMb);
int apaRemove(HddImage& img, const std::string& name);
int apaRename(HddImage& img, const std::string& from, const std::string& to, int64_t now);

// The pieces of a main partition: itself, then its subs in table order.
std::vector<PfsSpan> apaSpans(const ApaTable& t, const ApaEntry& main);
int pfsFormat(HddImage& img, const std::vector<PfsSpan>& spans, int64_t now);
// Takes in the subs past the ones the file system knows (after an expand).
int pfsAddSubs(HddImage& img, const std::vector<PfsSpan>& spans);
// The zone size and number of free zones of a valid file system; kFioErrIo
// when the partition holds none.
int pfsFreeZones(const HddImage& img, const std::vector<PfsSpan>& spans, uint32_t& zoneSize,
                 uint64_t& freeZones);

// The HDLoader game header at partition start + 0x101000.
constexpr uint32_t kHdlHeaderSector = 0x808;
int hdlRead(const HddImage& img, uint32_t partStart, HdlGame& game);
// Changes the title only; everything else in the header stays.
int hdlRetitle(HddImage& img, uint32_t partStart, const std::string& title);
// A game the way the PC injector makes one: partition, header and data.
int hdlInject(HddImage& img, const std::string& partition, const HdlGame& game,
              const std::vector<uint8_t>& discData, int64_t now);

// The APA/PFS time stamp of Unix seconds (the console's clock).
void apaTime(int64_t unixSeconds, uint8_t out[8]);

}  // namespace storage
