// No console path, however written, reaches a file outside its device's
// folder; the usual spellings of a path all reach the same file.
#include <algorithm>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "platform/fileio.h"
#include "platform/filexio.h"
#include "platform/mcserv.h"

namespace {

// extended selects the xio calls instead of the fio ones in the fixture helpers.
struct Device {
  const char* prefix;  // console path up to the device's root
  const char* folder;  // its folder in the console folder
  bool extended;
};

const Device kDevices[] = {
    {"mc0:/", "mc0", false},    {"mass:", "mass", false},  {"mass0:/", "mass", false},
    {"host:", "host", false},   {"cdrom0:\\", "cdrom0", false}, {"cdfs:/", "cdrom0", false},
    {"rom0:", "rom0", false},   {"pfs0:/", "hdd0/__common", true},
};

// Tails that climb with either separator, climb through a subfolder, or go through the out link
// (to the console folder) and the outfile link (to secret.txt) made in SetUp.
const char* const kHostileTails[] = {
    "../secret.txt",      "..\\secret.txt",     "/../secret.txt", "a/../../secret.txt",
    "./../secret.txt",    "//..//secret.txt",   "\\..\\secret.txt", "sub/../../secret.txt",
    "..",                 "/..",                "out/secret.txt", "outfile",
    "sub/./../../../secret.txt", "..\\..\\..\\etc\\passwd",
};

struct HostilePaths : ConsoleFolder {
  void SetUp() override {
    ConsoleFolder::SetUp();
    // secret.txt lies one level above every device folder, so "../secret.txt" from any device
    // would reach it.
    put("secret.txt", "secret");
    formatCard(0);
    for (const char* f : {"mass", "host", "cdrom0", "rom0"}) makeFolder(f);
    put("hdd0/.keep", "");
    boot();
    formatDisk();
    // pfs0 is mounted on the common partition here so every test can use the pfs0:/ paths.
    ASSERT_EQ(xioMount("pfs0:", "hdd0:__common", kXioMountReadWrite), 0);
    for (const Device& d : kDevices) {
      makeFolder(std::string(d.folder) + "/sub");
      // The existence checks are needed because devices share folders. When mass0:/ follows mass:,
      // the out and outfile links already exist.
      if (!exists(std::string(d.folder) + "/out")) link(dir, std::string(d.folder) + "/out");
      if (!exists(std::string(d.folder) + "/outfile")) link(path("secret.txt"), std::string(d.folder) + "/outfile");
    }
  }
  // Each helper sends the call to the xio or the fio service according to the device.
  int open(const Device& d, const std::string& p, int flags) {
    return d.extended ? xioOpen(p.c_str(), flags) : fioOpen(p.c_str(), flags);
  }
  int dopen(const Device& d, const std::string& p) {
    return d.extended ? xioDopen(p.c_str()) : fioDopen(p.c_str());
  }
  int mkdir(const Device& d, const std::string& p) {
    return d.extended ? xioMkdir(p.c_str()) : fioMkdir(p.c_str());
  }
  int remove(const Device& d, const std::string& p) {
    return d.extended ? xioRemove(p.c_str()) : fioRemove(p.c_str());
  }
};

}  // namespace

TEST_F(HostilePaths, NeverLeaveTheDeviceFolder) {
  for (const Device& d : kDevices) {
    for (const char* tail : kHostileTails) {
      std::string p = std::string(d.prefix) + tail;
      SCOPED_TRACE(p);
      EXPECT_LT(open(d, p, kFioRead), 0);
      EXPECT_LT(open(d, p, kFioWrite | kFioCreate | kFioTruncate), 0);
      EXPECT_LT(dopen(d, p), 0);
      EXPECT_LT(remove(d, p), 0);
      // "/made" is added so that mkdir's parent is the hostile path itself.
      EXPECT_LT(mkdir(d, std::string(d.prefix) + tail + "/made"), 0);
      // After every tail, the file above the device folders still holds its text.
      EXPECT_EQ(get("secret.txt"), "secret");
    }
    // This create is tested apart from the tails because created.txt does not exist beforehand, so
    // success would create it above the device folder.
    std::string created = std::string(d.prefix) + "../created.txt";
    EXPECT_LT(open(d, created, kFioWrite | kFioCreate), 0);
    EXPECT_FALSE(exists("created.txt")) << d.prefix;
    EXPECT_LT(mkdir(d, std::string(d.prefix) + "../made"), 0);
    EXPECT_FALSE(exists("made")) << d.prefix;
  }
}

TEST_F(HostilePaths, OverlongPathsAndNamesFail) {
  std::string longName(300, 'a');
  std::string longPath;
  while (longPath.size() < 1100) longPath += "abcdefgh/";
  for (const Device& d : kDevices) {
    SCOPED_TRACE(d.prefix);
    EXPECT_LT(open(d, std::string(d.prefix) + longName, kFioWrite | kFioCreate), 0);
    EXPECT_LT(open(d, std::string(d.prefix) + longPath + "x", kFioWrite | kFioCreate), 0);
    EXPECT_LT(mkdir(d, std::string(d.prefix) + longPath), 0);
  }
}

TEST_F(HostilePaths, CardServiceAndPartitionNamesStayInside) {
  int result = 0;
  CardFileInfo table[4];
  for (const char* p : {"/../made", "../made", "/sub/../../made", "\\..\\made"}) {
    SCOPED_TRACE(p);
    mcMkDir(0, 0, p);
    // mcSync must report the call finished (1) before its result is read.
    ASSERT_EQ(mcSync(&result), 1);
    EXPECT_LT(result, 0);
    mcDelete(0, 0, p);
    mcSync(&result);
    EXPECT_LT(result, 0);
    mcGetDir(0, 0, (std::string(p) + "/*").c_str(), 4, table);
    mcSync(&result);
    EXPECT_LT(result, 0);
  }
  EXPECT_FALSE(exists("made"));
  // Partition names that climb, hold a separator, or are "." must be refused by mount, remove and
  // rename.
  for (const char* part : {"hdd0:../mc0", "hdd0:..", "hdd0:a/b", "hdd0:__common/../..", "hdd0:."}) {
    SCOPED_TRACE(part);
    EXPECT_LT(xioMount("pfs1:", part, kXioMountReadWrite), 0);
    EXPECT_LT(xioRemove(part), 0);
    EXPECT_LT(xioRename("hdd0:__common", part), 0);
  }
  // Neither the real partition folder nor the card's superblock was removed along the way.
  EXPECT_TRUE(exists("hdd0/__common"));
  EXPECT_TRUE(exists("mc0/_pcsx2_superblock"));
}

TEST_F(HostilePaths, HostRenameCannotMoveAFileOut) {
  put("host/a.txt", "a");
  int fd = fioOpen("host:a.txt", kFioRead);
  ASSERT_GT(fd, 0);
  // Targets that climb with either separator, move to another device, or pass through the out
  // link.
  for (const char* target : {"host:..\\escaped.txt", "host:../escaped.txt", "mass:escaped.txt",
                             "host:out\\escaped.txt"}) {
    std::string t = target;
    // The length passed includes the terminating NUL.
    EXPECT_LT(fioIoctl(fd, kFioHostRename, t.c_str(), (int)t.size() + 1), 0) << target;
  }
  fioClose(fd);
  EXPECT_FALSE(exists("escaped.txt"));
  EXPECT_TRUE(exists("host/a.txt"));
}

TEST_F(HostilePaths, LinksThatStayInsideWork) {
  put("mass/real/file.txt", "inside");
  // The alias leads to a folder inside the same device folder, so following it is allowed.
  link(path("mass/real"), "mass/alias");
  int fd = fioOpen("mass:alias/file.txt", kFioRead);
  ASSERT_GT(fd, 0);
  char buf[16] = {};
  // Six bytes, the length of "inside", show that the file behind the alias was read.
  EXPECT_EQ(fioRead(fd, buf, sizeof buf), 6);
  fioClose(fd);
}

TEST_F(HostilePaths, SpellingsOfOnePathReachOneFile) {
  put("mass/dir/file.txt", "same");
  // Leading and doubled separators, backslashes, "." parts, the mass0 prefix and a trailing
  // separator must all reach the same file.
  for (const char* p : {"mass:dir/file.txt", "mass:/dir/file.txt", "mass0:/dir//file.txt",
                        "mass:\\dir\\file.txt", "mass:./dir/./file.txt", "mass0:dir/file.txt/"}) {
    int fd = fioOpen(p, kFioRead);
    EXPECT_GT(fd, 0) << p;
    char buf[8] = {};
    EXPECT_EQ(fioRead(fd, buf, sizeof buf), 4) << p;
    fioClose(fd);
  }
}

TEST_F(HostilePaths, SiblingFoldersWhoseNamesStartLikeTheDeviceAreOutside) {
  // "massive" beside "mass", "mc0x" beside "mc0", "__commonx" beside the
  // partition: a check by name prefix would let these through.
  const struct {
    const char* sibling;
    const char* linkIn;
    const char* prefix;
    bool extended;
  } cases[] = {{"massive", "mass/sib", "mass:sib/", false},
               {"mc0x", "mc0/sib", "mc0:/sib/", false},
               {"hdd0/__commonx", "hdd0/__common/sib", "pfs0:/sib/", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sibling);
    makeFolder(c.sibling);
    put(std::string(c.sibling) + "/inside.txt", "sibling");
    // The link inside the device leads to a sibling whose name begins with the device folder's
    // name.
    link(path(c.sibling), c.linkIn);
    // The folder field is left empty because the helpers read only prefix and extended.
    const Device d{c.prefix, "", c.extended};
    const std::string target = std::string(c.prefix) + "inside.txt";
    EXPECT_LT(open(d, target, kFioRead), 0);
    EXPECT_LT(open(d, target, kFioWrite | kFioTruncate), 0);
    EXPECT_LT(dopen(d, c.prefix), 0);
    EXPECT_EQ(get(std::string(c.sibling) + "/inside.txt"), "sibling");
  }
}

TEST_F(HostilePaths, ListingsShowNoLinkThatLeavesTheDevice) {
  makeFolder("mass/real");
  link(path("mass/real"), "mass/alias");
  const int fd = fioDopen("mass:");
  ASSERT_GE(fd, 0);
  std::vector<std::string> names;
  FioDirent e;
  while (fioDread(fd, &e) > 0) names.push_back(e.name);
  fioDclose(fd);
  auto listed = [&](const char* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
  EXPECT_TRUE(listed("alias"));
  EXPECT_TRUE(listed("sub"));
  // out and outfile are the links from SetUp that lead outside mass. alias leads inside and is
  // still listed.
  EXPECT_FALSE(listed("out"));
  EXPECT_FALSE(listed("outfile"));
}
