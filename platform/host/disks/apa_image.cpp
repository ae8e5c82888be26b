// The APA partition table of a hard-disk image: reading it without trusting
// it, and changing it through the journal in sector 8.
#include "platform/host/disks/apa_image.h"
#include "platform/host/disks/disks.h"
#include "platform/host/files/mutation_point.h"

#include <nettle/des.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

#include "platform/bytes.h"
#include "platform/host/disks/system_partitions.h"
#include "platform/fileio.h"

namespace storage {

namespace {

constexpr uint32_t kApaMagic = 0x00415041;         // "APA\0"
constexpr uint32_t kJournalMagic = 0x4150414C;     // "LAPA" on disk
constexpr uint32_t kJournalSector = 8;
constexpr uint32_t kJournalCopies = 10;
constexpr uint16_t kModVersion = 0x0205;
constexpr const char kMbrMagic[] = "Sony Computer Entertainment Inc.";  // 32 bytes, no NUL on disk

// Header fields.
constexpr size_t kNext = 0x08, kPrev = 0x0C, kId = 0x10, kRpwd = 0x30, kFpwd = 0x38, kStart = 0x40,
                 kLength = 0x44, kType = 0x48, kFlags = 0x4A, kNsub = 0x4C, kCreated = 0x50,
                 kMain = 0x58, kNumber = 0x5C, kModver = 0x60, kMbr = 0x100, kSubs = 0x200;


bool powerOfTwo(uint64_t v) { return v && !(v & (v - 1)); }

void seal(ApaRaw& h) { storeLe32(h.data(), apaChecksum(h.data())); }

std::string idOf(const uint8_t* h) {
  const char* id = reinterpret_cast<const char*>(h + kId);
  return std::string(id, strnlen(id, 32));
}

// A name a path can hold as one partition's: "." and ".." would read as
// the folder or its parent, and a ':' as a device.
bool printableName(const std::string& s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (unsigned char c : s)
    if (c < 0x20 || c >= 0x7F || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

// ---- changes ----

// Headers to write in one journalled step: new contents by LBA.
struct Batch {
  std::vector<std::pair<uint32_t, ApaRaw>> headers;
  void put(uint32_t lba, const ApaRaw& h) {
    for (auto& [at, raw] : headers)
      if (at == lba) {
        raw = h;
        return;
      }
    headers.emplace_back(lba, h);
  }
};

// Every write of the table is a point where a kill may stop the program,
// and one that may fail while it goes on.
int writeTableSectors(HddImage& img, uint64_t lba, uint32_t count, const void* in) {
  if (int fault = mutationPoint(Change::Write)) return fault;
  return sectorWrite(img, lba, count, in);
}

int replayJournal(HddImage& img, std::vector<std::string>& problems);

// The headers the ring reaches now, following next from the disk record.
std::set<uint32_t> ringOnDisk(const HddImage& img) {
  std::set<uint32_t> ring{0};
  ApaRaw raw;
  uint32_t from = 0;
  if (sectorRead(img, 0, 2, raw.data()) < 0) return ring;
  for (uint32_t lba = loadLe32(raw.data() + kNext); lba > from && lba < img.sectors; lba = loadLe32(raw.data() + kNext)) {
    if (sectorRead(img, lba, 2, raw.data()) < 0 || !apaHeaderValid(raw.data(), lba, img.sectors)) break;
    ring.insert(lba);
    from = lba;
  }
  return ring;
}

bool allZero(const ApaRaw& h) {
  return std::all_of(h.begin(), h.end(), [](uint8_t c) { return c == 0; });
}

// The order of the writes in place. The console's driver and the PC tools
// do not replay this journal (the driver's shell never reads it, and its
// next change writes its own over it), so the headers themselves must make
// a table they can walk after every write: headers the ring does not reach
// yet come first (nothing points at them), then the ring's own with the
// disk record last (its prev names the last partition), and a header the
// ring no longer needs is cleared only once nothing points at it. A walk
// along next then only ever meets whole headers in rising order.
std::vector<std::pair<uint32_t, ApaRaw>> inPlaceOrder(const HddImage& img, const Batch& b) {
  const std::set<uint32_t> ring = ringOnDisk(img);
  std::vector<std::pair<uint32_t, ApaRaw>> order;
  auto pick = [&](auto wanted) {
    for (const auto& h : b.headers)
      if (wanted(h)) order.push_back(h);
  };
  pick([&](const auto& h) { return !ring.count(h.first) && !allZero(h.second); });
  pick([&](const auto& h) { return ring.count(h.first) && h.first != 0 && !allZero(h.second); });
  pick([&](const auto& h) { return h.first == 0 && !allZero(h.second); });
  pick([&](const auto& h) { return allZero(h.second); });
  return order;
}

// Copies first, then the journal sector that names them, then the headers in
// place, then the journal emptied: a kill at any point leaves either the old
// headers or a journal whose copies are complete and get written on the next
// scan. The journal's layout is the console driver's own, so a driver that
// replays it at start-up finishes the change the same way.
// Past the copies the journal also keeps each header as it was, named in
// the slots after the count (a driver reads only the first `count`): the
// next scan replays only over a table that still holds, header by header,
// the old or the new one. Another program that changed the table after a
// stop (the PC tools do not read this journal) keeps its change.
int commit(HddImage& img, const Batch& b) {
  if (b.headers.empty()) return 0;
  if (2 * b.headers.size() > (size_t)kApaJournalSlots) return kFioErrNoSpace;
  const std::vector<std::pair<uint32_t, ApaRaw>> order = inPlaceOrder(img, b);
  uint8_t journal[kSectorBytes] = {};
  storeLe32(journal, kJournalMagic);
  for (size_t i = 0; i < order.size(); ++i) {
    int r = writeTableSectors(img, kJournalCopies + 2 * i, 2, order[i].second.data());
    if (r < 0) return r;
    storeLe32(journal + 8 + 4 * i, order[i].first);
    ApaRaw was{};
    if ((r = sectorRead(img, order[i].first, 2, was.data())) < 0 ||
        (r = writeTableSectors(img, kJournalCopies + 2 * (order.size() + i), 2, was.data())) < 0)
      return r;
    storeLe32(journal + 8 + 4 * (order.size() + i), order[i].first);
  }
  int r = sectorSync(img);
  if (r < 0) return r;
  storeLe32(journal + 4, (uint32_t)order.size());
  if ((r = writeTableSectors(img, kJournalSector, 1, journal)) < 0) return r;
  // From here the change is decided: the journal names whole copies, and the
  // next read of the disk finishes it. A write or sync that fails now is met
  // by finishing it at once, as that read would, so that the caller is told
  // of a failure only when the change will not be made.
  r = sectorSync(img);
  for (const auto& [lba, raw] : order)
    if (r >= 0) r = writeTableSectors(img, lba, 2, raw.data());
  if (r >= 0) r = sectorSync(img);
  memset(journal, 0, sizeof journal);
  storeLe32(journal, kJournalMagic);
  if (r >= 0) r = writeTableSectors(img, kJournalSector, 1, journal);
  if (r >= 0) r = sectorSync(img);
  if (r >= 0) return 0;
  // A replay that had to leave the copies out (a header in place torn by the
  // failed write) did not make the change.
  std::vector<std::string> problems;
  if ((r = replayJournal(img, problems)) < 0) return r;
  return problems.empty() ? 0 : kFioErrIo;
}

// Finishes what a killed writer left: copies named by a journal with a count
// are complete (they were written before the count), so they go in place, in
// the order they were meant to. The journal is emptied only once every copy
// is in place and synced: a failed write keeps it for the next scan, and the
// table is not to be trusted until then (0 nothing was pending or it is
// finished; kFioErr... it is still pending).
int replayJournal(HddImage& img, std::vector<std::string>& problems) {
  uint8_t journal[kSectorBytes];
  if (sectorRead(img, kJournalSector, 1, journal) < 0 || loadLe32(journal) != kJournalMagic) return 0;
  uint32_t num = loadLe32(journal + 4);
  if (num == 0) return 0;
  if (!img.writable) {
    problems.push_back("the partition table journal holds an unfinished update (image read-only)");
    return kFioErrReadOnly;
  }
  std::vector<std::pair<uint32_t, ApaRaw>> copies;
  bool whole = num <= (uint32_t)kApaJournalSlots;
  for (uint32_t i = 0; whole && i < num; ++i) {
    ApaRaw raw;
    uint32_t lba = loadLe32(journal + 8 + 4 * i);
    // Never into the journal itself.
    whole = (lba == 0 || lba >= kJournalCopies + 2 * kApaJournalSlots) && lba + 2 <= img.sectors &&
            sectorRead(img, kJournalCopies + 2 * i, 2, raw.data()) >= 0;
    // A copy is a valid header of its own place, or all zeros (a removed one).
    whole = whole && (allZero(raw) || apaHeaderValid(raw.data(), lba, img.sectors));
    copies.emplace_back(lba, raw);
  }
  // Each header in place must still be the one before the change, the one
  // after it, or no whole header (torn by a failed write: another program
  // writes whole headers), when the journal kept the one before (an older
  // journal did not, and is replayed as it stands).
  bool guarded = whole && 2 * num <= (uint32_t)kApaJournalSlots;
  for (uint32_t i = 0; guarded && i < num; ++i) guarded = loadLe32(journal + 8 + 4 * (num + i)) == copies[i].first;
  bool changedSince = false;
  for (uint32_t i = 0; guarded && i < num; ++i) {
    ApaRaw was, now;
    if (sectorRead(img, kJournalCopies + 2 * (num + i), 2, was.data()) < 0 ||
        sectorRead(img, copies[i].first, 2, now.data()) < 0)
      return kFioErrIo;
    if (now != was && now != copies[i].second && apaHeaderValid(now.data(), copies[i].first, img.sectors))
      changedSince = true;
  }
  int r = 0;
  if (changedSince) {
    problems.push_back("the partition table changed after an unfinished update; the update is left undone");
  } else if (whole) {
    for (const auto& [lba, raw] : copies)
      if ((r = writeTableSectors(img, lba, 2, raw.data())) < 0) break;
    if (r >= 0) r = sectorSync(img);
    if (r < 0) {
      problems.push_back("the partition table journal could not be written in place; it is kept for the next start");
      return r;
    }
  } else {
    // Nothing a driver could replay safely: the headers in place stay as
    // they are, and the journal is emptied so that no driver replays it.
    problems.push_back("the partition table journal named copies that are not headers; not replayed");
  }
  memset(journal, 0, sizeof journal);
  storeLe32(journal, kJournalMagic);
  if ((r = writeTableSectors(img, kJournalSector, 1, journal)) < 0 || (r = sectorSync(img)) < 0) {
    problems.push_back("the partition table journal could not be emptied; it is kept for the next start");
    return r;
  }
  return 0;
}

// One piece of space asked for: its place once found.
struct Piece {
  uint32_t start = 0;
  uint32_t length = 0;
};

// Power-of-two pieces for sizeMb: the largest allowed first.
bool splitSize(uint64_t sizeMb, uint32_t maxLength, std::vector<Piece>& out, size_t maxPieces) {
  uint64_t rest = sizeMb * 2048;
  while (rest) {
    uint64_t p = maxLength;
    while (p > rest) p >>= 1;
    if (p < kApaMbrSectors || out.size() >= maxPieces) return false;
    out.push_back(Piece{0, (uint32_t)p});
    rest -= p;
  }
  return !out.empty();
}

// Occupied ranges of the disk, by start.
struct Space {
  std::vector<std::pair<uint64_t, uint64_t>> used;  // [start, end)
  uint64_t limit = 0;
  // The lowest place aligned to its own length that is free. The last
  // sector stays unused: the console's PC tools see one sector less than
  // the file holds and would refuse a partition that ends at the very end.
  bool place(Piece& p) {
    std::sort(used.begin(), used.end());
    uint64_t from = kApaMbrSectors;
    for (size_t i = 0; i <= used.size(); ++i) {
      uint64_t gapEnd = i < used.size() ? used[i].first : limit;
      uint64_t s = (from + p.length - 1) / p.length * p.length;
      if (s + p.length <= gapEnd && s + p.length < limit + (i < used.size() ? 1 : 0)) {
        p.start = (uint32_t)s;
        used.emplace_back(s, s + p.length);
        return true;
      }
      if (i < used.size()) from = std::max(from, used[i].second);
    }
    return false;
  }
};

Space spaceOf(const ApaTable& t) {
  Space s;
  s.limit = std::min<uint64_t>(t.sectors, 0xFFFFFFFFull);
  for (const ApaEntry& e : t.entries) s.used.emplace_back(e.start, (uint64_t)e.start + e.length);
  return s;
}

ApaRaw newHeader(uint32_t start, uint32_t length, uint16_t type, int64_t now) {
  ApaRaw h{};
  storeLe32(h.data() + 4, kApaMagic);
  storeLe32(h.data() + kStart, start);
  storeLe32(h.data() + kLength, length);
  storeLe16(h.data() + kType, type);
  apaTime(now, h.data() + kCreated);
  storeLe32(h.data() + kModver, kModVersion);
  return h;
}

// The ring after a change: every known header by start; the headers whose
// links change are added to the batch. A damaged header that still reads as
// a header (a name taken twice, an overlap, a sub table that disagrees) has
// its links rewritten with the rest, or its neighbours' would name a header
// that is gone; only its links change. One that does not read is never written.
void relink(std::vector<ApaEntry>& entries, uint64_t sectors, Batch& b) {
  std::sort(entries.begin(), entries.end(), [](const ApaEntry& a, const ApaEntry& c) { return a.start < c.start; });
  size_t n = entries.size();
  for (size_t i = 0; i < n; ++i) {
    ApaEntry& e = entries[i];
    if (e.damaged && !apaHeaderValid(e.raw.data(), e.start, sectors)) continue;
    uint32_t next = i + 1 < n ? entries[i + 1].start : 0;
    uint32_t prev = i == 0 ? entries[n - 1].start : entries[i - 1].start;
    if (n == 1) prev = 0;
    bool changed = false;
    for (auto [off, v] : {std::pair{kNext, next}, std::pair{kPrev, prev}})
      if (loadLe32(e.raw.data() + off) != v) {
        storeLe32(e.raw.data() + off, v);
        changed = true;
      }
    bool pending = std::any_of(b.headers.begin(), b.headers.end(), [&](auto& h) { return h.first == e.start; });
    if (changed || pending) {
      seal(e.raw);
      b.put(e.start, e.raw);
    }
  }
}

int writableTable(HddImage& img, ApaTable& t) {
  if (!img.writable) return kFioErrReadOnly;
  int r = apaScan(img, t);
  if (r < 0) return r;
  if (t.unfinished) return kFioErrIo;
  return t.formatted ? 0 : kFioErrNoDevice;
}

bool validNewName(const std::string& name) {
  // The id field holds the name with at least one NUL after it.
  return name.size() <= 31 && printableName(name) && name != "__empty" && name != kDiskRecordName;
}

}  // namespace

// ---- image access ----

int sectorRead(const HddImage& img, uint64_t lba, uint32_t count, void* out) {
  if (lba > img.sectors || count > img.sectors - lba) return kFioErrIo;
  size_t bytes = (size_t)count * kSectorBytes;
  uint64_t offset = lba * kSectorBytes;
  if (img.memory) {
    uint8_t* o = static_cast<uint8_t*>(out);
    for (uint32_t i = 0; i < count; ++i) {
      auto it = img.memory->find(lba + i);
      if (it == img.memory->end())
        memset(o + i * kSectorBytes, 0, kSectorBytes);
      else
        memcpy(o + i * kSectorBytes, it->second.data(), kSectorBytes);
    }
    return 0;
  }
  size_t done = 0;
  while (done < bytes) {
    ssize_t n = ::pread(img.fd, static_cast<uint8_t*>(out) + done, bytes - done, (off_t)(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kFioErrIo;
    done += (size_t)n;
  }
  return 0;
}

int sectorWrite(HddImage& img, uint64_t lba, uint32_t count, const void* in) {
  if (!img.writable) return kFioErrReadOnly;
  if (img.writesLeft == 0) return kFioErrIo;
  if (img.writesLeft > 0) --img.writesLeft;
  if (img.writesDone++ == img.failWriteAt) return kFioErrIo;
  if (lba > img.sectors || count > img.sectors - lba) return kFioErrIo;
  size_t bytes = (size_t)count * kSectorBytes;
  uint64_t offset = lba * kSectorBytes;
  if (img.memory) {
    const uint8_t* p = static_cast<const uint8_t*>(in);
    for (uint32_t i = 0; i < count; ++i) memcpy((*img.memory)[lba + i].data(), p + i * kSectorBytes, kSectorBytes);
    return 0;
  }
  size_t done = 0;
  while (done < bytes) {
    ssize_t n = ::pwrite(img.fd, static_cast<const uint8_t*>(in) + done, bytes - done, (off_t)(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 && errno == ENOSPC ? kFioErrNoSpace : kFioErrIo;
    done += (size_t)n;
  }
  return 0;
}

int sectorSync(HddImage& img) {
  if (int fault = storage::mutationPoint(storage::Change::Sync)) return fault;
  if (img.memory || img.fd < 0) return 0;
  return ::fdatasync(img.fd) == 0 || errno == EINVAL ? 0 : kFioErrIo;
}

// ---- header codec ----

uint32_t apaChecksum(const uint8_t* header) {
  uint32_t sum = 0;
  for (size_t off = 4; off < kApaHeaderBytes; off += 4) sum += loadLe32(header + off);
  return sum;
}

bool apaHeaderValid(const uint8_t* h, uint32_t lba, uint64_t sectors) {
  if (loadLe32(h + 4) != kApaMagic || loadLe32(h) != apaChecksum(h)) return false;
  uint32_t start = loadLe32(h + kStart), length = loadLe32(h + kLength);
  return start == lba && powerOfTwo(length) && length >= 2 && (uint64_t)start + length <= sectors;
}

void apaPassword(const char* id, const char* password, uint8_t out[8]) {
  // The console's routine works on byte-reversed blocks: key, text and result.
  uint8_t key[8] = {}, text[8] = {};
  for (size_t i = 0; i < 8 && password[i]; ++i) key[7 - i] = (uint8_t)password[i];
  for (size_t i = 0; i < 8 && id[i]; ++i) text[7 - i] = (uint8_t)id[i];
  des_ctx ctx;
  des_set_key(&ctx, key);
  uint8_t enc[8];
  des_encrypt(&ctx, 8, enc, text);
  for (int i = 0; i < 8; ++i) out[i] = enc[7 - i];
}

void apaTime(int64_t unixSeconds, uint8_t out[8]) {
  // The console's clock runs on Japan time, as the memory cards show it.
  time_t t = (time_t)(unixSeconds + 9 * 3600);
  std::tm tm{};
  memset(out, 0, 8);
  if (!gmtime_r(&t, &tm)) return;
  out[1] = (uint8_t)tm.tm_sec;
  out[2] = (uint8_t)tm.tm_min;
  out[3] = (uint8_t)tm.tm_hour;
  out[4] = (uint8_t)tm.tm_mday;
  out[5] = (uint8_t)(tm.tm_mon + 1);
  out[6] = (uint8_t)(tm.tm_year + 1900);
  out[7] = (uint8_t)((tm.tm_year + 1900) >> 8);
}

uint32_t apaMaxPartition(uint64_t sectors) {
  uint64_t s = std::max<uint64_t>(sectors, 0x04FFFFFF) / 64;
  uint64_t p = 1;
  while (p < s) p <<= 1;
  return (uint32_t)std::min<uint64_t>(p, 0x80000000u);
}

std::vector<PfsSpan> apaSpans(const ApaTable& t, const ApaEntry& main) {
  std::vector<PfsSpan> spans{PfsSpan{main.start, main.length}};
  for (uint32_t s : main.subStarts)
    for (const ApaEntry& e : t.entries)
      if (e.start == s) spans.push_back(PfsSpan{e.start, e.length});
  return spans;
}

int ApaTable::find(const std::string& name) const {
  for (size_t i = 0; i < entries.size(); ++i)
    if (!entries[i].sub && entries[i].name == name) return (int)i;
  return -1;
}

uint64_t ApaTable::mainSectors(const ApaEntry& main) const {
  uint64_t total = main.length;
  for (const ApaEntry& e : entries)
    if (e.sub && e.main == main.start && !main.damaged &&
        std::find(main.subStarts.begin(), main.subStarts.end(), e.start) != main.subStarts.end())
      total += e.length;
  return total;
}

// ---- reading ----

int apaScan(HddImage& img, ApaTable& t) {
  t = ApaTable{};
  t.sectors = img.sectors;
  if (img.sectors < 2 * kApaMbrSectors) return 0;  // too small to hold a table: unformatted
  t.unfinished = replayJournal(img, t.problems) < 0;
  ApaRaw mbr;
  if (sectorRead(img, 0, 2, mbr.data()) < 0) return kFioErrIo;
  if (!apaHeaderValid(mbr.data(), 0, img.sectors) || memcmp(mbr.data() + kMbr, kMbrMagic, 32) != 0)
    return 0;
  t.formatted = true;
  ApaEntry m;
  m.start = 0;
  m.length = loadLe32(mbr.data() + kLength);
  m.type = loadLe16(mbr.data() + kType);
  m.name = idOf(mbr.data());
  m.raw = mbr;
  t.entries.push_back(m);

  std::set<uint32_t> seen{0};
  std::set<uint32_t> bad;  // LBAs of headers that could not be read
  auto take = [&](uint32_t lba, bool& ok) {
    ok = false;
    ApaRaw raw;
    if (lba >= img.sectors || sectorRead(img, lba, 2, raw.data()) < 0 ||
        !apaHeaderValid(raw.data(), lba, img.sectors)) {
      if (lba < img.sectors) bad.insert(lba);
      t.problems.push_back("damaged partition header at sector " + std::to_string(lba));
      return raw;
    }
    ok = true;
    return raw;
  };
  auto add = [&](uint32_t lba, const ApaRaw& raw) {
    ApaEntry e;
    e.start = lba;
    e.length = loadLe32(raw.data() + kLength);
    e.type = loadLe16(raw.data() + kType);
    e.sub = (loadLe16(raw.data() + kFlags) & 1) != 0;
    e.main = loadLe32(raw.data() + kMain);
    e.name = idOf(raw.data());
    e.raw = raw;
    seen.insert(lba);
    // Free space marked by the console's driver is simply free here.
    if (e.type == 0 && !e.sub) return;
    t.entries.push_back(e);
  };
  // Forward along next, then back from the last along prev: a damaged header
  // hides nothing but itself.
  for (uint32_t lba = loadLe32(mbr.data() + kNext), from = 0; lba != 0;) {
    if (seen.count(lba) || lba <= from) {
      t.problems.push_back("partition links loop at sector " + std::to_string(lba));
      break;
    }
    bool ok;
    ApaRaw raw = take(lba, ok);
    if (!ok) break;
    add(lba, raw);
    from = lba;
    lba = loadLe32(raw.data() + kNext);
  }
  for (uint32_t lba = loadLe32(mbr.data() + kPrev), from = 0xFFFFFFFFu; lba != 0;) {
    if (seen.count(lba) || bad.count(lba) || lba >= from) break;
    bool ok;
    ApaRaw raw = take(lba, ok);
    if (!ok) break;
    add(lba, raw);
    from = lba;
    lba = loadLe32(raw.data() + kPrev);
  }
  std::sort(t.entries.begin(), t.entries.end(), [](const ApaEntry& a, const ApaEntry& b) { return a.start < b.start; });

  // Damaged headers take the space up to the next known one.
  for (uint32_t lba : bad) {
    if (seen.count(lba)) continue;
    ApaEntry d;
    d.start = lba;
    d.damaged = true;
    uint64_t end = t.sectors;
    for (const ApaEntry& e : t.entries)
      if (e.start > lba) {
        end = e.start;
        break;
      }
    d.length = (uint32_t)std::min<uint64_t>(end - lba, 0xFFFFFFFFu);
    ApaRaw raw;
    std::string name;
    if (sectorRead(img, lba, 2, raw.data()) >= 0 && loadLe32(raw.data() + 4) == kApaMagic) {
      name = idOf(raw.data());
      d.type = loadLe16(raw.data() + kType);
      // A length that fits the rules is believed, so that a damaged header
      // at the end of the ring does not take all the space behind it.
      uint32_t claimed = loadLe32(raw.data() + kLength);
      if (loadLe32(raw.data() + kStart) == lba && powerOfTwo(claimed) && claimed >= kApaMbrSectors &&
          lba % claimed == 0 && claimed < d.length)
        d.length = claimed;
    }
    d.name = printableName(name) ? name : "__damaged." + std::to_string(lba);
    d.raw = raw;
    t.entries.push_back(d);
    seen.insert(lba);
  }
  std::sort(t.entries.begin(), t.entries.end(), [](const ApaEntry& a, const ApaEntry& b) { return a.start < b.start; });

  // Overlaps make the later header damaged; the first one keeps its space.
  uint64_t end = 0;
  for (ApaEntry& e : t.entries) {
    if (e.start < end) {
      e.damaged = true;
      t.problems.push_back("partition at sector " + std::to_string(e.start) + " overlaps another");
    }
    end = std::max(end, (uint64_t)e.start + e.length);
  }

  // Every main's sub table must name sub headers that name it back.
  for (ApaEntry& e : t.entries) {
    if (e.sub || e.damaged) continue;
    uint32_t nsub = loadLe32(e.raw.data() + kNsub);
    if (nsub > (uint32_t)kApaMaxSubs) {
      e.damaged = true;
      continue;
    }
    for (uint32_t i = 0; i < nsub && !e.damaged; ++i) {
      uint32_t s = loadLe32(e.raw.data() + kSubs + 8 * i), len = loadLe32(e.raw.data() + kSubs + 8 * i + 4);
      auto it = std::find_if(t.entries.begin(), t.entries.end(), [&](const ApaEntry& x) { return x.start == s; });
      if (it == t.entries.end() || !it->sub || it->damaged || it->main != e.start || it->length != len ||
          loadLe32(it->raw.data() + kNumber) != i + 1 || it->type != e.type)
        e.damaged = true;
      else
        e.subStarts.push_back(s);
    }
    if (e.damaged) {
      e.subStarts.clear();
      t.problems.push_back("partition \"" + e.name + "\" has a sub-partition table that does not match the disk");
    }
    if (!printableName(e.name)) {
      e.damaged = true;
      e.name = "__damaged." + std::to_string(e.start);
    }
  }
  // A name twice: the later one cannot be reached by name.
  std::set<std::string> names;
  for (ApaEntry& e : t.entries)
    if (!e.sub && !names.insert(e.name).second) {
      e.damaged = true;
      e.name = "__damaged." + std::to_string(e.start);
    }
  if (t.unfinished)
    for (ApaEntry& e : t.entries) e.damaged = true;
  return 0;
}

// ---- changes ----

static_assert(kSystemPartitions[0].sizeMb * kSectorsPerMb == kApaMbrSectors);

int apaFormat(HddImage& img, int64_t now) {
  if (!img.writable) return kFioErrReadOnly;
  uint32_t maxLength = apaMaxPartition(img.sectors);
  Space space;
  space.limit = std::min<uint64_t>(img.sectors, 0xFFFFFFFFull);
  space.used.emplace_back(0, kApaMbrSectors);
  std::vector<ApaEntry> entries;
  ApaEntry mbr;
  mbr.start = 0;
  mbr.length = kApaMbrSectors;
  mbr.raw = newHeader(0, kApaMbrSectors, 0x0001, now);
  memcpy(mbr.raw.data() + kId, kDiskRecordName, strlen(kDiskRecordName));
  apaPassword(kDiskRecordName, "sce_mbr", mbr.raw.data() + kRpwd);
  apaPassword(kDiskRecordName, "sce_mbr", mbr.raw.data() + kFpwd);
  storeLe32(mbr.raw.data() + kModver, 0);
  memcpy(mbr.raw.data() + kMbr, kMbrMagic, 32);
  storeLe32(mbr.raw.data() + kMbr + 0x20, 2);
  apaTime(now, mbr.raw.data() + kMbr + 0x28);
  entries.push_back(mbr);
  for (const SystemPartition& s : kSystemPartitions) {
    if (s.type != kHddTypeFileSystem) continue;  // the disk's record is made above
    Piece p{0, std::min(s.sizeMb * kSectorsPerMb, maxLength)};
    if (!space.place(p)) return kFioErrNoSpace;  // nothing written yet
    ApaEntry e;
    e.start = p.start;
    e.length = p.length;
    e.raw = newHeader(p.start, p.length, 0x0100, now);
    memcpy(e.raw.data() + kId, s.name, strlen(s.name));
    entries.push_back(e);
  }
  // First a table of __mbr alone, so that a kill from here on leaves an
  // empty disk rather than old partitions over new file systems.
  std::vector<ApaEntry> alone{entries[0]};
  Batch first;
  first.put(0, alone[0].raw);
  relink(alone, img.sectors, first);
  int r = commit(img, first);
  if (r < 0) return r;
  uint8_t zero[2 * kSectorBytes] = {};
  if ((r = sectorWrite(img, 6, 2, zero)) < 0) return r;
  // File systems of an earlier layout must not be found again.
  for (uint64_t lba = 0x2000; lba + 2 <= img.sectors; lba += kApaMbrSectors)
    if ((r = sectorWrite(img, lba, 2, zero)) < 0) return r;
  for (size_t i = 1; i < entries.size(); ++i)
    if ((r = pfsFormat(img, {PfsSpan{entries[i].start, entries[i].length}}, now)) < 0) return r;
  Batch b;
  for (ApaEntry& e : entries) b.put(e.start, e.raw);
  relink(entries, img.sectors, b);
  return commit(img, b);
}

int apaCreate(HddImage& img, const std::string& name, uint64_t sizeMb, uint16_t type, int64_t now) {
  if (!validNewName(name)) return name.size() > 31 ? kFioErrNameTooLong : kFioErrInvalid;
  if (sizeMb < 128 || sizeMb % 128) return kFioErrInvalid;
  ApaTable t;
  int r = writableTable(img, t);
  if (r < 0) return r;
  if (t.find(name) >= 0) return kFioErrExists;
  std::vector<Piece> pieces;
  if (!splitSize(sizeMb, apaMaxPartition(t.sectors), pieces, 1 + kApaMaxSubs)) return kFioErrNoSpace;
  Space space = spaceOf(t);
  for (Piece& p : pieces)
    if (!space.place(p)) return kFioErrNoSpace;
  std::vector<PfsSpan> spans;
  for (const Piece& p : pieces) spans.push_back(PfsSpan{p.start, p.length});
  r = apaCreateAt(img, name, spans, type, now);
  return r < 0 ? r : (int)sizeMb;
}

int apaCreateAt(HddImage& img, const std::string& name, const std::vector<PfsSpan>& spans, uint16_t type,
                int64_t now) {
  if (!validNewName(name)) return name.size() > 31 ? kFioErrNameTooLong : kFioErrInvalid;
  if (spans.empty() || spans.size() > 1 + kApaMaxSubs) return kFioErrInvalid;
  ApaTable t;
  int r = writableTable(img, t);
  if (r < 0) return r;
  if (t.find(name) >= 0) return kFioErrExists;
  // Places are the caller's: each must be free, aligned to its own length
  // and a power of two of at least 128 MB, as every reader of the table asks.
  Space space = spaceOf(t);
  std::vector<Piece> pieces;
  for (const PfsSpan& s : spans) {
    if (s.length < kApaMbrSectors || !powerOfTwo(s.length) || s.start % s.length) return kFioErrInvalid;
    if ((uint64_t)s.start + s.length >= space.limit) return kFioErrNoSpace;
    for (const auto& [from, to] : space.used)
      if (s.start < to && from < (uint64_t)s.start + s.length) return kFioErrNoSpace;
    space.used.emplace_back(s.start, (uint64_t)s.start + s.length);
    pieces.push_back(Piece{s.start, s.length});
  }
  // The new space is written before any header points at it.
  uint8_t zero[2 * kSectorBytes] = {};
  if ((r = sectorWrite(img, pieces[0].start + 8, 2, zero)) < 0) return r;
  if (type == 0x0100) {
    if ((r = pfsFormat(img, spans, now)) < 0) return r;
  } else if ((r = sectorWrite(img, pieces[0].start + 0x2000, 2, zero)) < 0) {
    return r;
  }
  Batch b;
  ApaEntry main;
  main.start = pieces[0].start;
  main.length = pieces[0].length;
  main.raw = newHeader(main.start, main.length, type, now);
  memcpy(main.raw.data() + kId, name.data(), name.size());
  storeLe32(main.raw.data() + kNsub, (uint32_t)pieces.size() - 1);
  for (size_t i = 1; i < pieces.size(); ++i) {
    storeLe32(main.raw.data() + kSubs + 8 * (i - 1), pieces[i].start);
    storeLe32(main.raw.data() + kSubs + 8 * (i - 1) + 4, pieces[i].length);
    ApaEntry sub;
    sub.start = pieces[i].start;
    sub.length = pieces[i].length;
    sub.sub = true;
    sub.raw = newHeader(sub.start, sub.length, type, now);
    storeLe16(sub.raw.data() + kFlags, 1);
    storeLe32(sub.raw.data() + kMain, main.start);
    storeLe32(sub.raw.data() + kNumber, (uint32_t)i);
    b.put(sub.start, sub.raw);
    t.entries.push_back(sub);
  }
  b.put(main.start, main.raw);
  t.entries.push_back(main);
  relink(t.entries, t.sectors, b);
  return commit(img, b);
}

int apaExpand(HddImage& img, const std::string& name, uint64_t extraMb) {
  if (extraMb < 128 || extraMb % 128) return kFioErrInvalid;
  ApaTable t;
  int r = writableTable(img, t);
  if (r < 0) return r;
  int i = t.find(name);
  if (i < 0) return kFioErrNotFound;
  ApaEntry main = t.entries[(size_t)i];
  if (main.damaged) return kFioErrIo;
  if (main.start == 0) return kFioErrAccess;
  uint32_t nsub = (uint32_t)main.subStarts.size();
  std::vector<Piece> pieces;
  if (!splitSize(extraMb, apaMaxPartition(t.sectors), pieces, kApaMaxSubs - nsub)) return kFioErrNoSpace;
  Space space = spaceOf(t);
  for (Piece& p : pieces)
    if (!space.place(p)) return kFioErrNoSpace;
  std::vector<PfsSpan> spans{PfsSpan{main.start, main.length}};
  for (uint32_t s : main.subStarts)
    for (const ApaEntry& e : t.entries)
      if (e.start == s) spans.push_back(PfsSpan{e.start, e.length});
  Batch b;
  for (size_t k = 0; k < pieces.size(); ++k) {
    ApaEntry sub;
    sub.start = pieces[k].start;
    sub.length = pieces[k].length;
    sub.sub = true;
    sub.raw = newHeader(sub.start, sub.length, main.type, 0);
    memcpy(sub.raw.data() + kCreated, main.raw.data() + kCreated, 8);
    storeLe16(sub.raw.data() + kFlags, 1);
    storeLe32(sub.raw.data() + kMain, main.start);
    storeLe32(sub.raw.data() + kNumber, nsub + 1 + (uint32_t)k);
    storeLe32(main.raw.data() + kSubs + 8 * (nsub + k), sub.start);
    storeLe32(main.raw.data() + kSubs + 8 * (nsub + k) + 4, sub.length);
    b.put(sub.start, sub.raw);
    t.entries.push_back(sub);
    spans.push_back(PfsSpan{sub.start, sub.length});
  }
  storeLe32(main.raw.data() + kNsub, nsub + (uint32_t)pieces.size());
  t.entries[(size_t)i].raw = main.raw;
  b.put(main.start, main.raw);
  relink(t.entries, t.sectors, b);
  if ((r = commit(img, b)) < 0) return r;
  // The file system takes the new subs in after the table names them; a
  // kill before leaves subs the console's driver takes in at its next mount.
  // The table's change is made by now: a take-in that fails once is tried
  // again at once, so that a failure is told only when the file system
  // stays as it was.
  if (main.type == 0x0100 && (r = pfsAddSubs(img, spans)) < 0 && (r = pfsAddSubs(img, spans)) < 0) return r;
  uint64_t total = 0;
  for (const PfsSpan& s : spans) total += s.length;
  return (int)std::min<uint64_t>(total / 2048, 0x7FFFFFFF);
}

int apaRemove(HddImage& img, const std::string& name) {
  ApaTable t;
  int r = writableTable(img, t);
  if (r < 0) return r;
  int i = t.find(name);
  if (i < 0) return kFioErrNotFound;
  const ApaEntry main = t.entries[(size_t)i];
  if (main.start == 0) return kFioErrAccess;
  // Space a damaged header stands for may hold anything: it stays taken.
  if (main.damaged) return kFioErrIo;
  // Each header becomes a free one in its place, as the console's driver
  // frees space: the links stay, so the table is whole after every write
  // (unlinking would change two headers per partition, and a table between
  // those two writes is one the PC tools refuse). The main goes first: from
  // then on the subs are a free partition's leftovers that nothing lists.
  Batch b;
  std::vector<uint32_t> gone{main.start};
  gone.insert(gone.end(), main.subStarts.begin(), main.subStarts.end());
  for (uint32_t lba : gone)
    for (const ApaEntry& e : t.entries)
      if (e.start == lba) {
        ApaRaw h = newHeader(lba, e.length, 0, 0);
        memcpy(h.data() + kNext, e.raw.data() + kNext, 8);
        memcpy(h.data() + kCreated, e.raw.data() + kCreated, 8);
        memcpy(h.data() + kId, "__empty", 7);
        seal(h);
        b.put(lba, h);
      }
  return commit(img, b);
}

int apaRename(HddImage& img, const std::string& from, const std::string& to, int64_t now) {
  if (!validNewName(to)) return to.size() > 31 ? kFioErrNameTooLong : kFioErrInvalid;
  ApaTable t;
  int r = writableTable(img, t);
  if (r < 0) return r;
  int i = t.find(from);
  if (i < 0) return kFioErrNotFound;
  ApaEntry& e = t.entries[(size_t)i];
  if (e.start == 0) return kFioErrAccess;
  if (e.damaged) return kFioErrIo;
  if (from == to) return 0;
  if (t.find(to) >= 0) return kFioErrExists;
  memset(e.raw.data() + kId, 0, 32);
  memcpy(e.raw.data() + kId, to.data(), to.size());
  apaTime(now, e.raw.data() + kCreated);
  seal(e.raw);
  Batch b;
  b.put(e.start, e.raw);
  return commit(img, b);
}

}  // namespace storage
