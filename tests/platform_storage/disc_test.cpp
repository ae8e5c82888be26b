// The disc: type from console.cfg, the two path forms, folder records.
#include <filesystem>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "platform/cdvd.h"
#include "platform/fileio.h"

namespace {
struct Disc : ConsoleFolder {
  void SetUp() override {
    ConsoleFolder::SetUp();
    put("cdrom0/SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_200.01;1\r\nVER = 1.00\r\n");
    put("cdrom0/SLUS_200.01", "elf");
    put("cdrom0/DATA/MOVIE.PSS", "movie");
    boot();
  }
  std::string read(const char* p) {
    int fd = fioOpen(p, kFioRead);
    if (fd < 0) return "<error>";
    char buf[64];
    int n = fioRead(fd, buf, sizeof buf);
    fioClose(fd);
    return std::string(buf, n > 0 ? (size_t)n : 0);
  }
};
}  // namespace

TEST_F(Disc, TypeComesFromTheSettingAndTheFolder) {
  struct Case {
    const char* cfg;
    int type;
  } cases[] = {{"", kCdTypePs2Dvd},
               {"disc = ps2dvd\n", kCdTypePs2Dvd},
               {"disc = ps2cd\n", kCdTypePs2Cd},
               {"disc = ps1cd\n", kCdTypePs1Cd},
               {"disc = none\n", kCdTypeNone}};
  for (const Case& c : cases) {
    boot(c.cfg);
    EXPECT_EQ(cdGetDiscType(), c.type) << c.cfg;
    EXPECT_EQ(cdWaitReady() == 0, c.type != kCdTypeNone);
  }
  EXPECT_EQ(fioOpen("cdrom0:\\SYSTEM.CNF;1", kFioRead), kFioErrNoDevice);  // no disc
  std::filesystem::remove_all(path("cdrom0"));
  boot();
  EXPECT_EQ(cdGetDiscType(), kCdTypeNone);
}

TEST_F(Disc, BothPathFormsReachTheDisc) {
  struct Case {
    const char* path;
    const char* content;
  } cases[] = {
      {"cdrom0:\\SYSTEM.CNF;1", "BOOT2"},      {"cdrom0:\\DATA\\MOVIE.PSS;1", "movie"},
      {"cdfs:/SYSTEM.CNF", "BOOT2"},           {"cdfs:/DATA/MOVIE.PSS", "movie"},
      {"cdrom0:\\system.cnf;1", "BOOT2"},      {"cdrom0:\\SLUS_200.01;1", "elf"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.path).substr(0, 5), std::string(c.content).substr(0, 5)) << c.path;
  EXPECT_EQ(fioOpen("cdfs:/NEW", kFioWrite | kFioCreate), kFioErrReadOnly);
  EXPECT_EQ(fioRemove("cdfs:/SYSTEM.CNF"), kFioErrReadOnly);
  EXPECT_EQ(fioMkdir("cdfs:/D"), kFioErrReadOnly);
}

TEST_F(Disc, FolderReadMarksFoldersInThePropertyByte) {
  EXPECT_EQ(cdFlushCache(), 0);
  std::vector<CdFolderRecord> recs(16);
  int n = cdReadFolder("/", recs.data(), 16);
  ASSERT_EQ(n, 5);
  EXPECT_STREQ(recs[0].name, ".");
  EXPECT_STREQ(recs[2].name, "DATA");
  EXPECT_EQ(recs[2].property & kCdPropertyFolder, kCdPropertyFolder);
  EXPECT_STREQ(recs[4].name, "SYSTEM.CNF");
  EXPECT_EQ(recs[4].property & kCdPropertyFolder, 0);
  EXPECT_EQ(recs[4].size, 43u);
  EXPECT_EQ(cdReadFolder("/DATA", recs.data(), 16), 3);
  EXPECT_EQ(cdReadFolder("/", recs.data(), 2), 2);
  EXPECT_LT(cdReadFolder("/../", recs.data(), 16), 0);
  boot("", "sio2man");
  EXPECT_LT(cdReadFolder("/", recs.data(), 16), 0);
  EXPECT_LT(cdFlushCache(), 0);
  EXPECT_EQ(read("cdrom0:\\SYSTEM.CNF;1").substr(0, 5), "BOOT2");  // the console's own driver
}
