// Hard-disk images both ways with the PC's own tools: the console driver's
// shell (pfsshell) and the HDLoader installer (hdl_dump) read what we wrote,
// and we read what they wrote.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/witness_tool.h"
#include "console_fixture.h"
#include "platform/filexio.h"
#include "platform/hdd.h"
#include "platform/host/disks/apa_image.h"
#include "platform/host/files/storage_nodes.h"

using namespace storage;

namespace {

struct Part {
  std::string name;
  uint32_t type;
  uint64_t mb;  // with the subs
  int subs;
  bool operator==(const Part&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Part& p) {
  return o << "{" << p.name << " 0x" << std::hex << p.type << std::dec << " " << p.mb << "MB " << p.subs << "}";
}

struct Witnessed : ConsoleFolder {
  std::string pfsshell, hdlDump;
  void SetUp() override {
    ConsoleFolder::SetUp();
    pfsshell = witnessTool("pfsshell-run", "KX_PFSSHELL");
    hdlDump = witnessTool("hdl_dump-run", "KX_HDL_DUMP");
    if (pfsshell.empty() || hdlDump.empty())
      GTEST_SKIP() << "pfsshell-run or hdl_dump-run not found (set KX_PFSSHELL and KX_HDL_DUMP to their paths)";
    makeFolder("work");
    int fd = ::open(path("disk.raw").c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (off_t)(8ull << 30)), 0);
    ::close(fd);
    boot("hdd0 = disk.raw\n");
  }
  static std::string q(const std::string& s) {
    std::string out(1, '\'');
    out.append(s).push_back('\'');
    return out;
  }
  Ran pfs(const std::vector<std::string>& commands) {
    std::string cmd = "cd ";
    cmd.append(q(path("work"))).append(" && ").append(q(pfsshell)).append(" ").append(q(path("disk.raw")));
    for (const std::string& c : commands) cmd.append(" ").append(q(c));
    return runTool(cmd);
  }
  Ran hdl(const std::string& args) {
    return runTool("cd " + q(path("work")) + " && " + q(hdlDump) + " " + args);
  }
  // The disk as the extended file service lists it (mains with their subs).
  std::vector<Part> ours() {
    std::vector<Part> out;
    int fd = xioDopen("hdd0:");
    if (fd < 0) return out;
    XioDirent d;
    while (xioDread(fd, &d) > 0) {
      uint64_t mb = ((uint64_t)d.stat.sizeHigh << 32 | d.stat.size) >> 20;
      if (d.stat.attr == 1 && !out.empty()) {
        out.back().mb += mb;
        continue;
      }
      out.push_back({d.name, d.stat.mode, mb, (int)d.stat.privateData[0]});
    }
    xioDclose(fd);
    return out;
  }
  // pfsshell's "ls -l": start sector, code, slice size, total, time, name;
  // the name ends in "@" for a sub-partition and "%" for free space.
  std::vector<Part> theirs() {
    Ran r = pfs({"ls -l"});
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<Part> out;
    std::stringstream ss(r.output);
    std::string line;
    while (std::getline(ss, line)) {
      std::stringstream ls(line);
      std::vector<std::string> t;
      for (std::string w; ls >> w;) t.push_back(w);
      size_t c = 1;
      auto isCode = [&](size_t i) {
        return i + 2 < t.size() && t[i].size() == 4 && t[i].find_first_not_of("0123456789abcdefABCDEF") == std::string::npos &&
               (t[i + 2] == "MiB" || t[i + 2] == "GiB");
      };
      while (c < t.size() && !isCode(c)) ++c;
      if (t.empty() || c >= t.size() || t[0].find_first_not_of("0123456789abcdefx") != std::string::npos) continue;
      uint64_t mb = std::stoull(t[c + 1]) * (t[c + 2] == "GiB" ? 1024 : 1);
      std::string name = t.back();
      char mark = name.back();
      if (mark == '/' || mark == '*' || mark == '@' || mark == '%') name.pop_back();
      if (mark == '%') continue;
      if (mark == '@') {
        if (!out.empty()) out.back().mb += mb, out.back().subs++;
        continue;
      }
      out.push_back({name, (uint32_t)std::stoul(t[c], nullptr, 16), mb, 0});
    }
    return out;
  }
  // The start sector of a main partition by our scan (0: none).
  uint32_t mainStart(const std::string& name) {
    HddImage img;
    img.fd = ::open(path("disk.raw").c_str(), O_RDONLY);
    img.sectors = std::filesystem::file_size(path("disk.raw")) / 512;
    ApaTable t;
    int r = apaScan(img, t);
    ::close(img.fd);
    int i = r < 0 ? -1 : t.find(name);
    return i < 0 ? 0 : t.entries[(size_t)i].start;
  }
  std::string imageBytes(uint64_t offset, size_t size) {
    std::string out(size, '\0');
    int fd = ::open(path("disk.raw").c_str(), O_RDONLY);
    ssize_t n = pread(fd, out.data(), size, (off_t)offset);
    ::close(fd);
    out.resize(n < 0 ? 0 : (size_t)n);
    return out;
  }
  // A small ISO image of a few files (genisoimage), or "" when missing.
  std::string iso() {
    put("work/isodir/SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\n");
    put("work/isodir/SLUS_123.45", std::string(700000, 'x'));
    Ran r = runTool("cd " + q(path("work")) + " && genisoimage -quiet -o game.iso isodir");
    return r.status == 0 ? get("work/game.iso") : "";
  }
};

}  // namespace

TEST_F(Witnessed, AnImagePartitionedByTheConsolesDriverListsTheSame) {
  ASSERT_EQ(pfs({"initialize yes"}).status, 0);
  Ran made = pfs({"mkpart +OPL 512M PFS", "mkpart +APPS 384M PFS", "mkpart PP.TEST 128M HDL", "mkpart +GONE 128M PFS",
                  "rmpart +GONE"});
  ASSERT_EQ(made.status, 0) << made.output;
  std::vector<Part> want = theirs();
  ASSERT_GE(want.size(), 8u);
  EXPECT_EQ(ours(), want);
  EXPECT_EQ(hddCheckFormatted(), 0);
  // Their empty file system has the free space ours would have.
  ASSERT_EQ(xioMount("pfs0:", "hdd0:+OPL", kXioMountReadOnly), 0);
  EXPECT_EQ(xioDevctl("pfs0:", kXioDevctlFreeZones), 65536 - 532);
  EXPECT_EQ(xioUmount("pfs0:"), 0);
  ASSERT_EQ(xioMount("pfs0:", "hdd0:+APPS", kXioMountReadOnly), 0);
  EXPECT_EQ(xioDevctl("pfs0:", kXioDevctlFreeZones), 32768 - 532 + 16384 - 2);
  EXPECT_EQ(xioUmount("pfs0:"), 0);
  // And we change it the way they would have.
  EXPECT_GT(hddMakeFilesystem(256, "NEW", kHddGroupCommon), 0);
  EXPECT_EQ(xioRemove("hdd0:+OPL"), 0);
  EXPECT_EQ(ours(), theirs());
  Ran diag = hdl("diag " + q(path("disk.raw")));
  EXPECT_EQ(diag.status, 0) << diag.output;
}

TEST_F(Witnessed, AnImageWeChangedReadsBackInBothTools) {
  ASSERT_EQ(hddFormat(), 0);
  // As the hard-disk manager makes 4 GB: 2 GB, then expanded by 2 GB.
  ASSERT_EQ(hddMakeFilesystem(2048, "BIG", kHddGroupCommon), 2048);
  HddFsEntry list[kHddMaxFsEntries];
  int n = hddGetFilesystemList(list, kHddMaxFsEntries);
  ASSERT_GT(n, 0);
  ASSERT_STREQ(list[n - 1].filename, "hdd0:+BIG");
  ASSERT_EQ(hddExpandFilesystem(&list[n - 1], 2048), 4096);
  ASSERT_EQ(hddMakeFilesystem(128, "OLD", kHddGroupCommon), 128);
  ASSERT_EQ(hddMakeFilesystem(128, "GONE", kHddGroupCommon), 128);
  ASSERT_EQ(xioRename("hdd0:+OLD", "hdd0:+NAMED"), 0);
  ASSERT_EQ(xioRemove("hdd0:+GONE"), 0);
  EXPECT_EQ(theirs(), ours());

  Ran toc = hdl("toc " + q(path("disk.raw")));
  EXPECT_EQ(toc.status, 0) << toc.output;
  // The removed partition's header is free space in the ring, as the
  // console's driver leaves it; hdl_dump marks its neighbours as ones it
  // would relink when it writes the table itself.
  EXPECT_EQ(toc.output.find("+GONE"), std::string::npos) << toc.output;
  EXPECT_NE(toc.output.find("+NAMED"), std::string::npos) << toc.output;
  Ran diag = hdl("diag " + q(path("disk.raw")));
  EXPECT_EQ(diag.status, 0) << diag.output;
  EXPECT_EQ(diag.output.find_first_not_of(" \r\n"), std::string::npos) << diag.output;

  // The file systems we made mount in the console's driver, take files and
  // give them back.
  std::string data(300000, 'k');
  for (size_t i = 0; i < data.size(); ++i) data[i] = (char)(i * 7);
  put("work/in/f.bin", data);
  Ran w = pfs({"mount +BIG", "mkdir D", "cd D", "lcd in", "put f.bin", "ls -l"});
  EXPECT_EQ(w.status, 0) << w.output;
  EXPECT_NE(w.output.find("300000"), std::string::npos) << w.output;
  makeFolder("work/out");
  Ran g = pfs({"mount +BIG", "cd D", "lcd out", "get f.bin", "df"});
  EXPECT_EQ(g.status, 0) << g.output;
  EXPECT_EQ(get("work/out/f.bin"), data);
  Ran sys = pfs({"mount __common", "ls -l"});
  EXPECT_EQ(sys.status, 0) << sys.output;
  // What their driver wrote keeps our free-space count right.
  ASSERT_EQ(xioMount("pfs0:", "hdd0:+BIG", kXioMountReadOnly), 0);
  int freeZones = xioDevctl("pfs0:", kXioDevctlFreeZones);
  EXPECT_LT(freeZones, 4 * 131072 - 533 - 3 * 3);
  EXPECT_GT(freeZones, 4 * 131072 - 533 - 3 * 3 - 60);
  EXPECT_EQ(xioUmount("pfs0:"), 0);

  // A format leaves the layout both tools know.
  ASSERT_EQ(hddFormat(), 0);
  std::vector<Part> fresh = theirs();
  ASSERT_EQ(fresh.size(), 6u);
  EXPECT_EQ(fresh[4].name, "__common");
  EXPECT_EQ(fresh[5].name, "__boot");
  EXPECT_EQ(hdl("diag " + q(path("disk.raw"))).output.find_first_not_of(" \r\n"), std::string::npos);
}

TEST_F(Witnessed, GamesTravelBothWays) {
  ASSERT_EQ(hddFormat(), 0);
  std::string iso = this->iso();
  if (iso.empty()) GTEST_SKIP() << "genisoimage is not installed (scripts/deps.sh installs it)";
  Ran in = hdl("inject_dvd " + q(path("disk.raw")) + " 'Test Game' game.iso SLUS_123.45 +1+3 '*u4'");
  ASSERT_EQ(in.status, 0) << in.output;
  ASSERT_EQ(hdl("inject_cd " + q(path("disk.raw")) + " 'Second CD Game' game.iso SLUS_123.46").status, 0);

  // Their games, as the game-information module answers for them.
  std::vector<Part> parts = ours();
  auto game = std::find_if(parts.begin(), parts.end(), [](const Part& p) { return p.type == 0x1337; });
  ASSERT_NE(game, parts.end());
  EXPECT_EQ(game->name, "PP.SLUS-12345..TEST_GAME");
  std::string title, startup;
  uint32_t dvd = 0;
  ASSERT_EQ(imageGameInfo(game->name, title, startup, dvd), 0);
  EXPECT_EQ(title, "Test Game");
  EXPECT_EQ(startup, "SLUS_123.45");
  EXPECT_EQ(dvd, 1u);
  ASSERT_EQ(imageGameInfo("PP.SLUS-12346..SECOND_CD_GAME", title, startup, dvd), 0);
  EXPECT_EQ(dvd, 0u);

  // Our rename shows in theirs; flags and the rest of the header stay.
  ASSERT_EQ(imageRenameGame("Test Game", "Renamed Game"), 0);
  Ran toc = hdl("hdl_toc " + q(path("disk.raw")));
  EXPECT_EQ(toc.status, 0) << toc.output;
  EXPECT_NE(toc.output.find("Renamed Game"), std::string::npos) << toc.output;
  EXPECT_NE(toc.output.find("1+3"), std::string::npos) << toc.output;
  // Their rename reads back in ours, the flags they set beside the title too.
  Ran modify = hdl("modify " + q(path("disk.raw")) + " 'Second CD Game' 'Their Longer Name For A CD Game' +2");
  EXPECT_EQ(modify.status, 0) << modify.output;
  // (the partition takes a name made from the new title)
  parts = ours();
  auto renamed = std::find_if(parts.begin(), parts.end(),
                              [](const Part& p) { return p.name.find("SLUS-12346") != std::string::npos; });
  ASSERT_NE(renamed, parts.end());
  ASSERT_EQ(imageGameInfo(renamed->name, title, startup, dvd), 0);
  EXPECT_EQ(title, "Their Longer Name For A CD Game");
  EXPECT_EQ(startup, "SLUS_123.46");
  Ran back = hdl("extract " + q(path("disk.raw")) + " 'Renamed Game' back.iso");
  EXPECT_EQ(back.status, 0) << back.output;
  EXPECT_EQ(get("work/back.iso"), iso);

  // A game we install the way they do reads back in theirs.
  ApaTable t;
  {
    HddImage img;
    img.fd = ::open(path("disk.raw").c_str(), O_RDWR);
    img.sectors = (8ull << 30) / 512;
    img.writable = true;
    HdlGame g;
    g.title = "Our Game";
    g.startup = "SLES_500.01";
    g.discType = kHdlCd;
    g.compatFlags = 0x05;
    std::vector<uint8_t> data(iso.begin(), iso.end());
    EXPECT_EQ(hdlInject(img, "PP.SLES-50001..OUR_GAME", g, data, 1765000000), 0);
    ::close(img.fd);
  }
  Ran info = hdl("info " + q(path("disk.raw")) + " 'Our Game'");
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("SLES_500.01"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("CD"), std::string::npos) << info.output;
  // The data starts 4 MB into the partition, where they put it and where
  // the console's loaders look, whatever our own header says.
  const uint32_t ourStart = mainStart("PP.SLES-50001..OUR_GAME");
  ASSERT_NE(ourStart, 0u);
  char first[64];
  snprintf(first, sizeof first, "part  1 is from sector 0x%08x,", ourStart + 0x2000);
  EXPECT_NE(info.output.find(first), std::string::npos) << info.output;
  EXPECT_TRUE(imageBytes((uint64_t)(ourStart + 0x2000) * 512, iso.size()) == iso);
  // Theirs is laid out the same.
  const uint32_t theirStart = mainStart("PP.SLUS-12345..TEST_GAME");
  ASSERT_NE(theirStart, 0u);
  EXPECT_TRUE(imageBytes((uint64_t)(theirStart + 0x2000) * 512, iso.size()) == iso);
  Ran ours_ = hdl("extract " + q(path("disk.raw")) + " 'Our Game' ours.iso");
  EXPECT_EQ(ours_.status, 0) << ours_.output;
  EXPECT_EQ(get("work/ours.iso"), iso);
  Ran diag = hdl("diag " + q(path("disk.raw")));
  EXPECT_EQ(diag.output.find_first_not_of(" \r\n"), std::string::npos) << diag.output;
}

// The time a partition was made, as their listing shows it: a partition we
// create and its sub-partition, at a known moment of the console's clock
// (Japan time: 2025-12-06 14:46:40).
TEST_F(Witnessed, PartitionTimesReadTheSameInTheirs) {
  ASSERT_EQ(hddFormat(), 0);
  {
    HddImage img;
    img.fd = ::open(path("disk.raw").c_str(), O_RDWR);
    img.sectors = (8ull << 30) / 512;
    img.writable = true;
    EXPECT_EQ(apaCreate(img, "+WHEN", 128, 0x0100, 1765000000), 128);
    EXPECT_EQ(apaExpand(img, "+WHEN", 128), 256);
    ::close(img.fd);
  }
  Ran l = pfs({"ls -l"});
  ASSERT_EQ(l.status, 0) << l.output;
  std::stringstream ss(l.output);
  int lines = 0;
  for (std::string line; std::getline(ss, line);)
    if (line.find("+WHEN") != std::string::npos) {
      EXPECT_NE(line.find("2025-12-06 14:46"), std::string::npos) << line;
      ++lines;
    }
  EXPECT_EQ(lines, 2) << "the main and its sub: " << l.output;
}

// A partition removed beside one our scan marks damaged (its name taken
// twice, or its space inside its neighbour's), then one created: the damaged
// header's links are rewritten with the others', so hdl_dump still walks the
// ring to its end.
TEST_F(Witnessed, RemovingBesideADamagedPartitionKeepsTheRingWhole) {
  const struct {
    const char* damage;
    const char* removed;
  } cases[] = {{"duplicate name", "hdd0:+DATA"}, {"overlap", "hdd0:+NEXT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    ASSERT_EQ(hddFormat(), 0);
    for (const char* name : {"KEEP", "DATA", "NEXT", "LAST"}) ASSERT_EQ(hddMakeFilesystem(128, name, kHddGroupCommon), 128);
    // Duplicate: +NEXT renamed +KEEP. Overlap: +KEEP (aligned on twice its
    // size) claims twice its length, over +DATA.
    const bool duplicate = std::string(c.damage) == "duplicate name";
    const uint32_t at = mainStart(duplicate ? "+NEXT" : "+KEEP");
    ASSERT_NE(at, 0u);
    {
      int fd = ::open(path("disk.raw").c_str(), O_RDWR);
      uint8_t h[1024];
      ASSERT_EQ(pread(fd, h, sizeof h, (off_t)at * 512), (ssize_t)sizeof h);
      if (duplicate) {
        memset(h + 0x10, 0, 32);
        memcpy(h + 0x10, "+KEEP", 5);
      } else {
        uint32_t length;
        memcpy(&length, h + 0x44, 4);
        length *= 2;
        ASSERT_EQ(at % length, 0u);
        memcpy(h + 0x44, &length, 4);
      }
      const uint32_t sum = apaChecksum(h);
      memcpy(h, &sum, 4);
      ASSERT_EQ(pwrite(fd, h, sizeof h, (off_t)at * 512), (ssize_t)sizeof h);
      ::close(fd);
    }
    boot("hdd0 = disk.raw\n");
    Ran before = hdl("toc " + q(path("disk.raw")));
    ASSERT_EQ(before.status, 0) << before.output;
    ASSERT_EQ(xioRemove(c.removed), 0);
    ASSERT_EQ(hddMakeFilesystem(256, "NEW", kHddGroupCommon), 256);
    Ran after = hdl("toc " + q(path("disk.raw")));
    EXPECT_EQ(after.status, 0) << after.output;
    for (const char* name : {"+KEEP", "+LAST", "+NEW"}) EXPECT_NE(after.output.find(name), std::string::npos) << name << "\n" << after.output;
    EXPECT_EQ(after.output.find(c.removed + 5), std::string::npos) << after.output;
  }
}
