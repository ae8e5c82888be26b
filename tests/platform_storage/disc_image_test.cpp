// Discs kept as ISO 9660 images: the drive holds the image console.cfg names,
// and the disc services read it as they read a folder disc.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "platform/cdvd.h"
#include "platform/fileio.h"
#include "platform/host/files/storage_host.h"

namespace {

bool haveMaker() { return std::system("command -v genisoimage >/dev/null 2>&1") == 0; }

struct DiscImage : ConsoleFolder {
  std::string big;
  void SetUp() override {
    ConsoleFolder::SetUp();
    if (!haveMaker()) GTEST_SKIP() << "genisoimage is not installed (scripts/deps.sh installs it)";
    for (size_t i = 0; i < 5000; ++i) big += (char)('a' + i % 26 + (i / 2048) % 3);
    put("iso/SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_200.01;1\r\nVER = 1.00\r\n");
    put("iso/SLUS_200.01", "elf");
    put("iso/DATA/MOVIE.PSS", big);
    put("iso/NOEXT", "plain");
    // Dated 4 March at noon: a month read one off shows as February or April.
    ASSERT_EQ(std::system(("TZ=UTC touch -d '2024-03-04 12:00:00' '" + path("iso/NOEXT") + "'").c_str()), 0);
    ASSERT_EQ(std::system(("genisoimage -quiet -o '" + path("disc.iso") + "' '" + path("iso") + "'").c_str()), 0);
    std::filesystem::remove_all(path("iso"));
    boot("cdrom0 = disc.iso\n");
  }
  std::string read(const char* p) {
    int fd = fioOpen(p, kFioRead);
    if (fd < 0) return std::string("<error ") + std::to_string(fd) + ">";
    std::string out;
    char buf[1000];
    for (int n; (n = fioRead(fd, buf, sizeof buf)) > 0;) out.append(buf, (size_t)n);
    fioClose(fd);
    return out;
  }
};

}  // namespace

TEST_F(DiscImage, FilesReadThroughBothPathForms) {
  EXPECT_EQ(cdGetDiscType(), kCdTypePs2Dvd);
  EXPECT_EQ(cdWaitReady(), 0);
  EXPECT_EQ(read("cdrom0:\\SYSTEM.CNF;1").substr(0, 5), "BOOT2");
  EXPECT_EQ(read("cdfs:/system.cnf"), read("cdrom0:\\SYSTEM.CNF;1"));
  EXPECT_TRUE(read("cdrom0:\\DATA\\MOVIE.PSS;1") == big);
  EXPECT_TRUE(read("cdfs:/data/movie.pss") == big);
  EXPECT_EQ(read("cdfs:/NOEXT"), "plain");
  EXPECT_EQ(read("cdfs:/MISSING"), std::string("<error ") + std::to_string(kFioErrNotFound) + ">");
  int fd = fioOpen("cdfs:/DATA/MOVIE.PSS", kFioRead);
  ASSERT_GT(fd, 0);
  EXPECT_EQ(fioLseek(fd, 0, kFioSeekEnd), 5000);
  EXPECT_EQ(fioLseek(fd, 4998, kFioSeekSet), 4998);
  char two[4] = {};
  EXPECT_EQ(fioRead(fd, two, 4), 2);
  EXPECT_EQ(std::string(two, 2), big.substr(4998));
  fioClose(fd);
  // A disc is read-only.
  EXPECT_LT(fioOpen("cdfs:/NEW", kFioWrite | kFioCreate), 0);
  EXPECT_LT(fioOpen("cdfs:/NOEXT", kFioWrite), 0);
  EXPECT_LT(fioRemove("cdfs:/NOEXT"), 0);
  EXPECT_LT(fioMkdir("cdfs:/D"), 0);
  EXPECT_EQ(storageHostDiscImage(), path("disc.iso"));
}

TEST_F(DiscImage, FileTimesKeepTheirMonth) {
  const int fd = fioDopen("cdfs:/");
  ASSERT_GE(fd, 0);
  FioDirent rec{};
  bool seen = false;
  while (fioDread(fd, &rec) == 1) {
    if (std::string(rec.name) != "NOEXT") continue;
    seen = true;
    EXPECT_EQ(rec.stat.modified.year, 2024);
    EXPECT_EQ(rec.stat.modified.month, 3);
    EXPECT_EQ(rec.stat.modified.day, 4);
  }
  fioDclose(fd);
  EXPECT_TRUE(seen);
}

TEST_F(DiscImage, FolderRecordsListTheDisc) {
  std::vector<CdFolderRecord> recs(16);
  int n = cdReadFolder("/", recs.data(), 16);
  ASSERT_EQ(n, 6);
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back(recs[(size_t)i].name);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "DATA", "NOEXT", "SLUS_200.01", "SYSTEM.CNF"}));
  EXPECT_EQ(recs[2].property, kCdPropertyFolder);
  n = cdReadFolder("/data", recs.data(), 16);
  ASSERT_EQ(n, 3);
  EXPECT_STREQ(recs[2].name, "MOVIE.PSS");
  EXPECT_EQ(recs[2].size, 5000u);
}

TEST_F(DiscImage, UnusableImagesLeaveTheDriveEmpty) {
  std::string iso;
  {
    std::ifstream in(path("disc.iso"), std::ios::binary);
    iso.assign(std::istreambuf_iterator<char>(in), {});
  }
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut short", iso.substr(0, 2048 * 10)},
      {"not a disc", std::string(iso.size(), 'x')},
      {"odd size", iso + "x"},
  };
  for (const Case& c : cases) {
    std::ofstream(path("bad.iso"), std::ios::binary) << c.bytes;
    boot("cdrom0 = bad.iso\n");
    EXPECT_EQ(cdGetDiscType(), kCdTypeNone) << c.what;
    EXPECT_EQ(fioOpen("cdfs:/SYSTEM.CNF", kFioRead), kFioErrNoDevice) << c.what;
  }
  boot("cdrom0 = missing.iso\n");
  EXPECT_EQ(cdGetDiscType(), kCdTypeNone);
  EXPECT_EQ(storageHostDiscImage(), "");
}

TEST_F(DiscImage, FolderRecordClaimingGigabytesIsADamagedFolder) {
  // The DATA folder's record in the root folder claims 4 GB: the library
  // would read the folder into that much memory.
  std::string iso;
  {
    std::ifstream in(path("disc.iso"), std::ios::binary);
    iso.assign(std::istreambuf_iterator<char>(in), {});
  }
  size_t name = iso.find(std::string("\x04" "DATA", 5));
  ASSERT_NE(name, std::string::npos);
  const size_t record = name - 32;  // the name's length byte sits at 32
  const uint32_t size = 0xF0000000;
  for (int i = 0; i < 4; ++i) {
    iso[record + 10 + (size_t)i] = (char)(size >> (8 * i));       // little-endian
    iso[record + 14 + 3 - (size_t)i] = (char)(size >> (8 * i));   // big-endian
  }
  std::ofstream(path("big.iso"), std::ios::binary) << iso;
  boot("cdrom0 = big.iso\n");
  std::vector<CdFolderRecord> recs(16);
  EXPECT_LT(cdReadFolder("/DATA", recs.data(), 16), 0);
  EXPECT_EQ(read("cdfs:/DATA/MOVIE.PSS").substr(0, 6), "<error");
  // The rest of the disc reads.
  EXPECT_EQ(read("cdfs:/NOEXT"), "plain");
  EXPECT_EQ(cdReadFolder("/", recs.data(), 16), 6);
}

// A folder record naming the root's own extent is a loop: reading through it
// is a damaged folder, never a descent (a copy through it would not end).
TEST_F(DiscImage, FolderLoopingBackToTheRootIsADamagedFolder) {
  std::string iso;
  {
    std::ifstream in(path("disc.iso"), std::ios::binary);
    iso.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The root folder's record in the volume descriptor (sector 16, offset 156).
  const size_t rootRecord = 16 * 2048 + 156;
  size_t name = iso.find(std::string("\x04" "DATA", 5));
  ASSERT_NE(name, std::string::npos);
  const size_t record = name - 32;
  for (int i = 0; i < 8; ++i) iso[record + 2 + (size_t)i] = iso[rootRecord + 2 + (size_t)i];  // both extents
  for (int i = 0; i < 8; ++i) iso[record + 10 + (size_t)i] = iso[rootRecord + 10 + (size_t)i];  // both sizes
  std::ofstream(path("loop.iso"), std::ios::binary) << iso;
  boot("cdrom0 = loop.iso\n");
  std::vector<CdFolderRecord> recs(16);
  EXPECT_LT(cdReadFolder("/DATA", recs.data(), 16), 0);
  EXPECT_LT(cdReadFolder("/DATA/DATA", recs.data(), 16), 0);
  EXPECT_LT(fioDopen("cdfs:/DATA"), 0);
  EXPECT_EQ(read("cdfs:/DATA/NOEXT").substr(0, 6), "<error");
  EXPECT_EQ(read("cdfs:/NOEXT"), "plain");
  EXPECT_EQ(cdReadFolder("/", recs.data(), 16), 6);
}

TEST_F(DiscImage, RecordsReachingPastTheirSectorAreADamagedFolder) {
  // The last record of the root folder claims a name running past its sector.
  std::string iso;
  {
    std::ifstream in(path("disc.iso"), std::ios::binary);
    iso.assign(std::istreambuf_iterator<char>(in), {});
  }
  size_t name = iso.find("SYSTEM.CNF;1");
  ASSERT_NE(name, std::string::npos);
  iso[name - 1] = (char)250;
  std::ofstream(path("long.iso"), std::ios::binary) << iso;
  boot("cdrom0 = long.iso\n");
  std::vector<CdFolderRecord> recs(16);
  EXPECT_LT(cdReadFolder("/", recs.data(), 16), 0);
  EXPECT_EQ(read("cdfs:/SYSTEM.CNF").substr(0, 6), "<error");
}

// A disc made with Rock Ridge names (genisoimage -R) lists them, as the
// ISO 9660 library did, rather than their short ISO 9660 forms.
TEST_F(DiscImage, RockRidgeNamesAreTheNamesShown) {
  put("rr/a_long_file_name.txt", "long");
  put("rr/Sub Folder/inner.dat", "inner");
  ASSERT_EQ(std::system(("genisoimage -quiet -R -o '" + path("rr.iso") + "' '" + path("rr") + "'").c_str()), 0);
  boot("cdrom0 = rr.iso\n");
  std::vector<CdFolderRecord> recs(16);
  const int n = cdReadFolder("/", recs.data(), 16);
  ASSERT_EQ(n, 4);
  EXPECT_STREQ(recs[2].name, "a_long_file_name.txt");  // in the disc's order
  EXPECT_STREQ(recs[3].name, "Sub Folder");
  EXPECT_EQ(read("cdfs:/a_long_file_name.txt"), "long");
  EXPECT_EQ(read("cdfs:/sub folder/INNER.DAT"), "inner");
}
