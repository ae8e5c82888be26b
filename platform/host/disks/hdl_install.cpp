// Installing a disc as an HDLoader game on a hard-disk image, and settling
// what a stopped install left. The order is what keeps a kill harmless: the
// header's place holds an "install under way" record before any partition
// names it, the data and the attribute area are written and synced, and the
// game header, which makes the partition a game to every reader, comes last.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/fileio.h"
#include "platform/host/disks/hdl_install.h"
#include "platform/host/files/mutation_point.h"

namespace storage {

namespace {

constexpr uint32_t kChunk = 0x40000;  // 128 MB in sectors
constexpr uint64_t kMb = 1u << 20;
constexpr uint32_t kMainData = 0x2000, kSubData = 0x800;
constexpr int kMaxPieces = 1 + kApaMaxSubs;
// The record in the header's place while an install is under way: this
// program's mark and the partition's name, which no other writer puts there.
// It sits in the header's first sector (the one written last, with the
// magic) and clear of the title, so that readers list the partition with
// no name rather than with a piece of the mark.
constexpr char kUnderWay[16] = "KX-INSTALLING\0\0";
constexpr size_t kUnderWayAt = 0x1C0, kUnderWayName = kUnderWayAt + 16;
// The disc is copied in steps of this many 2048-byte sectors.
constexpr uint32_t kStepSectors = 512;
// The header's field for a dual-layer DVD's second layer, beside the
// fields the shared codec writes.
constexpr size_t kLayerBreak = 0xE8;

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

uint32_t dataStart(size_t piece) { return piece == 0 ? kMainData : kSubData; }

int writeCounted(HddImage& img, uint64_t lba, uint32_t count, const void* in) {
  if (int fault = mutationPoint(Change::Write)) return fault;
  return sectorWrite(img, lba, count, in);
}

// The table as it is, ready for a change.
int tableForChange(HddImage& img, ApaTable& t) {
  if (!img.writable) return kFioErrReadOnly;
  int r = apaScan(img, t);
  if (r < 0) return r;
  if (t.unfinished) return kFioErrIo;
  return t.formatted ? 0 : kFioErrNoDevice;
}

// The attribute area's resource table with the texts the console's browser
// shows for a game (partition sectors 8..15).
void attributeArea(const HdlGame& game, uint8_t out[4096]) {
  memset(out, 0, 4096);
  memcpy(out, "PS2ICON3D", 9);
  const std::string cnf = "BOOT2 = PATINFO\nVER = 1.20\nVMODE = NTSC\nHDDUNITPOWER = NICHDD\n";
  const std::string icon = "PS2X\ntitle0 = " + game.startup + "\ntitle1 = " + game.title.substr(0, 200) + "\n";
  put32(out + 0x10, 0x200);
  put32(out + 0x14, (uint32_t)cnf.size());
  put32(out + 0x18, 0x400);
  put32(out + 0x1C, (uint32_t)icon.size());
  memcpy(out + 0x200, cnf.data(), cnf.size());
  memcpy(out + 0x400, icon.data(), std::min<size_t>(icon.size(), 0x400));
}

}  // namespace

int hdlPlan(const ApaTable& t, uint64_t discBytes, HdlPlace& out) {
  out = HdlPlace{};
  const uint64_t limit = std::min<uint64_t>(t.sectors, 0xFFFFFFFFull);
  const uint64_t chunks = limit / kChunk;
  std::vector<bool> taken(chunks, false);
  if (chunks) taken[0] = true;
  for (const ApaEntry& e : t.entries)
    for (uint64_t c = e.start / kChunk; c < chunks && c * kChunk < (uint64_t)e.start + e.length; ++c) taken[c] = true;
  std::vector<uint64_t> freeChunks;
  // The last sector stays unused, as for every partition (the driver's PC
  // tools see one sector less than the image holds).
  for (uint64_t c = 0; c < chunks; ++c)
    if (!taken[c] && (c + 1) * kChunk < limit) freeChunks.push_back(c);
  out.freeMb = freeChunks.size() * 128;
  // The largest piece: the PC injector's limit, within the table's own.
  uint64_t maxChunks = std::max<uint64_t>(1, chunks / 32);
  while (maxChunks & (maxChunks - 1)) maxChunks &= maxChunks - 1;
  maxChunks = std::min<uint64_t>(maxChunks, apaMaxPartition(t.sectors) / kChunk);
  if (!maxChunks) maxChunks = 1;
  size_t want = (size_t)std::max<uint64_t>(1, (discBytes + 128 * kMb - 1) / (128 * kMb));
  for (;; ++want) {
    out.needMb = want * 128;
    if (want > freeChunks.size()) return kFioErrNoSpace;
    std::vector<uint64_t> pick(freeChunks.begin(), freeChunks.begin() + (ptrdiff_t)want);
    out.pieces.clear();
    uint64_t held = 0;
    for (size_t i = 0; i < pick.size();) {
      uint64_t c = pick[i], s = maxChunks;
      auto allPicked = [&](uint64_t n) {
        if (c % n || i + n > pick.size()) return false;
        return pick[i + n - 1] == c + n - 1;  // picks are ascending and distinct
      };
      while (s > 1 && !allPicked(s)) s >>= 1;
      out.pieces.push_back(PfsSpan{(uint32_t)(c * kChunk), (uint32_t)(s * kChunk)});
      held += s * 128 * kMb;
      i += s;
    }
    if ((int)out.pieces.size() > kMaxPieces) return kFioErrNoSpace;
    if (held >= discBytes + 3 * kMb + out.pieces.size() * kMb) return 0;
  }
}

int hdlInstall(HddImage& img, discs::SectorSource& disc, const HdlGame& game, uint32_t layerBreak, int64_t now,
               const HdlProgress& progress, std::string& partition) {
  uint8_t h[kHdlHeaderSize];
  HdlGame check;
  check.title = game.title;
  check.startup = game.startup;
  if (game.startup.empty() || !encodeHdlHeader(check, h)) return kFioErrInvalid;
  const uint64_t sectors = disc.sectorCount();
  const uint64_t bytes = sectors * discs::kSectorBytes;
  if (!sectors || bytes > 0xFFFFFFFFull * 2048) return kFioErrInvalid;
  partition = hdlPartitionName(game.startup, game.title);
  ApaTable t;
  int r = tableForChange(img, t);
  if (r < 0) return r;
  if (t.find(partition) >= 0) return kFioErrExists;
  HdlPlace place;
  if ((r = hdlPlan(t, bytes, place)) < 0) return r;

  // The record goes where the header will, before the table names the space:
  // a game header an earlier game left there must never show through.
  uint8_t head[1024] = {};
  memcpy(head + kUnderWayAt, kUnderWay, sizeof kUnderWay);
  memcpy(head + kUnderWayName, partition.data(), partition.size());
  const uint64_t headerLba = (uint64_t)place.pieces[0].start + kHdlHeaderSector;
  if ((r = writeCounted(img, headerLba, 2, head)) < 0 || (r = sectorSync(img)) < 0) return r;
  if ((r = apaCreateAt(img, partition, place.pieces, kApaTypeGame, now)) < 0) return r;

  // From here on a failure takes away what this install made.
  auto undo = [&](int why) {
    if (apaRemove(img, partition) < 0) (void)apaRemove(img, partition);
    return why;
  };
  std::vector<uint8_t> buf((size_t)kStepSectors * discs::kSectorBytes);
  HdlGame whole = game;
  whole.pieces.clear();
  uint64_t done = 0;
  if (progress && !progress(0, bytes)) return undo(kHdlCancelled);
  for (size_t p = 0; p < place.pieces.size() && done < bytes; ++p) {
    const PfsSpan& span = place.pieces[p];
    const uint64_t capacity = (uint64_t)(span.length - dataStart(p)) * kSectorBytes;
    const uint64_t size = std::min(capacity, bytes - done);
    uint64_t lba = (uint64_t)span.start + dataStart(p);
    for (uint64_t off = 0; off < size;) {
      const uint32_t n = (uint32_t)std::min<uint64_t>(kStepSectors, (size - off) / discs::kSectorBytes);
      if ((r = disc.readSectors((done + off) / discs::kSectorBytes, n, buf.data())) < 0) return undo(kFioErrIo);
      if ((r = writeCounted(img, lba, n * 4, buf.data())) < 0) return undo(r);
      off += (uint64_t)n * discs::kSectorBytes;
      lba += (uint64_t)n * 4;
      if (progress && !progress(done + off, bytes)) return undo(kHdlCancelled);
    }
    whole.pieces.push_back({(uint32_t)(done / discs::kSectorBytes), span.start + dataStart(p), (uint32_t)size});
    done += size;
  }
  if (done < bytes || !encodeHdlHeader(whole, h)) return undo(kFioErrNoSpace);
  put32(h + kLayerBreak, layerBreak);
  uint8_t attrs[4096];
  attributeArea(game, attrs);
  if ((r = sectorSync(img)) < 0) return undo(r);
  if ((r = writeCounted(img, (uint64_t)place.pieces[0].start + 8, 8, attrs)) < 0) return undo(r);
  if ((r = sectorSync(img)) < 0) return undo(r);
  // The header's second half first: the half with the magic is the one
  // write that turns the partition into a game.
  if ((r = writeCounted(img, headerLba + 1, 1, h + 512)) < 0 || (r = sectorSync(img)) < 0) return undo(r);
  if ((r = writeCounted(img, headerLba, 1, h)) < 0) return undo(r);
  // The game is whole once that write is in; a sync that fails is tried
  // again, and only a second failure is told (the game may not be kept).
  if ((r = sectorSync(img)) < 0 && (r = sectorSync(img)) < 0) return undo(r);
  return 0;
}

int hdlPieces(const HddImage& img, const ApaTable& t, const ApaEntry& main, std::vector<HdlPiece>& out) {
  out.clear();
  if (main.damaged || main.sub || main.type != kApaTypeGame) return kFioErrIo;
  uint8_t h[kHdlHeaderSize];
  int r = sectorRead(img, (uint64_t)main.start + kHdlHeaderSector, 2, h);
  if (r < 0) return r;
  HdlGame g;
  if (!decodeHdlHeader(h, g) || g.pieces.empty()) return kFioErrIo;
  const std::vector<PfsSpan> spans = apaSpans(t, main);
  uint64_t at = 0;
  for (size_t i = 0; i < g.pieces.size(); ++i) {
    const HdlPiece& p = g.pieces[i];
    // Each piece lies inside one of this game's partitions, past its
    // header, and follows the one before on the disc.
    bool inside = std::any_of(spans.begin(), spans.end(), [&](const PfsSpan& s) {
      return p.lba >= s.start + 2 && (uint64_t)p.lba + (p.bytes + 511) / 512 <= (uint64_t)s.start + s.length;
    });
    if (!inside || (uint64_t)p.discSector * discs::kSectorBytes != at || !p.bytes) return kFioErrIo;
    if (i + 1 < g.pieces.size() && p.bytes % discs::kSectorBytes) return kFioErrIo;
    at += p.bytes;
  }
  out = g.pieces;
  return 0;
}

namespace {

struct GameDisc : discs::SectorSource {
  HddImage img;
  std::vector<HdlPiece> pieces;
  uint64_t bytes = 0;
  ~GameDisc() override {
    if (img.fd >= 0) ::close(img.fd);
  }
  uint64_t sectorCount() const override { return (bytes + discs::kSectorBytes - 1) / discs::kSectorBytes; }
  int readSectors(uint64_t lba, uint32_t count, uint8_t* out) override {
    if (lba > sectorCount() || count > sectorCount() - lba) return kFioErrIo;
    uint64_t pos = lba * discs::kSectorBytes, end = pos + (uint64_t)count * discs::kSectorBytes;
    memset(out, 0, (size_t)count * discs::kSectorBytes);
    for (const HdlPiece& p : pieces) {
      const uint64_t from = (uint64_t)p.discSector * discs::kSectorBytes, to = from + p.bytes;
      if (to <= pos || from >= end) continue;
      const uint64_t a = std::max(from, pos), b = std::min(to, end);
      // Whole disk sectors around the wanted bytes; a piece's bytes start
      // on a sector of the disk.
      const uint64_t first = (a - from) / 512, last = (b - from + 511) / 512;
      std::vector<uint8_t> tmp((size_t)(last - first) * 512);
      int r = sectorRead(img, p.lba + first, (uint32_t)(last - first), tmp.data());
      if (r < 0) return r;
      memcpy(out + (a - pos), tmp.data() + (a - from - first * 512), (size_t)(b - a));
    }
    return 0;
  }
};

}  // namespace

std::unique_ptr<discs::SectorSource> hdlGameDisc(HddImage img, std::vector<HdlPiece> pieces) {
  auto d = std::make_unique<GameDisc>();
  d->img = img;
  d->img.writable = false;
  for (const HdlPiece& p : pieces) d->bytes += p.bytes;
  d->pieces = std::move(pieces);
  return d;
}

int hdlSettle(HddImage& img, std::vector<std::string>& removed) {
  removed.clear();
  if (!img.writable) return 0;
  ApaTable t;
  int r = apaScan(img, t);
  if (r < 0 || !t.formatted || t.unfinished) return r < 0 ? r : 0;
  for (const ApaEntry& e : t.entries) {
    if (e.sub || e.damaged || e.type != kApaTypeGame) continue;
    uint8_t head[1024];
    if (sectorRead(img, (uint64_t)e.start + kHdlHeaderSector, 2, head) < 0) continue;
    if (memcmp(head + kUnderWayAt, kUnderWay, sizeof kUnderWay) != 0) continue;
    // A header with its magic is a whole game, whatever lies past it: the
    // install writes the magic last, over its record, so a record beside a
    // magic was put there by someone else.
    const uint8_t magic[4] = {0xED, 0xFE, 0xAD, 0xDE};
    if (memcmp(head, magic, 4) == 0) continue;
    char name[33] = {};
    memcpy(name, head + kUnderWayName, 32);
    if (e.name != name) continue;
    if ((r = apaRemove(img, e.name)) < 0) return r;
    removed.push_back(e.name);
  }
  return (int)removed.size();
}

}  // namespace storage
