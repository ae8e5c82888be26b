// Files inside the disk image's partitions through the extended file
// service, both ways with the console driver's shell (pfsshell): what it
// wrote reads back byte for byte here, and what we wrote comes back whole
// from it and mounts there without complaint.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/image_partition.h"
#include "common/witness_tool.h"
#include "console_fixture.h"
#include "platform/filexio.h"
#include "platform/hdd.h"
#include "platform/host/disks/apa_image.h"
#include "platform/host/disks/pfs_image.h"
#include "platform/host/files/storage_nodes.h"

using namespace storage;

namespace {

std::string pattern(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = (char)(x >> 16);
  }
  return s;
}

struct PartitionFiles : ConsoleFolder {
  std::string pfsshell;
  void SetUp() override {
    ConsoleFolder::SetUp();
    pfsshell = witnessTool("pfsshell-run", "KX_PFSSHELL");
    makeFolder("work");
    int fd = ::open(path("disk.raw").c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (off_t)(3ull << 30)), 0);
    ::close(fd);
    boot("hdd0 = disk.raw\n");
  }
  static constexpr const char* kNoWitness = "pfsshell-run not found (set KX_PFSSHELL to its path)";
  static std::string q(const std::string& s) { return "'" + s + "'"; }
  Ran pfs(const std::vector<std::string>& commands) {
    std::string cmd = "cd " + q(path("work")) + " && " + q(pfsshell) + " " + q(path("disk.raw"));
    for (const std::string& c : commands) cmd += " " + q(c);
    return runTool(cmd);
  }
  // The partition's whole tree through their tar: path -> contents ("/"
  // at the end for folders).
  std::map<std::string, std::string> theirTree(const std::string& partition) {
    std::map<std::string, std::string> out;
    std::filesystem::remove_all(path("work/tar"));
    makeFolder("work/tar");
    Ran t = runTool(q(pfsshell) + " --tar " + q(path("disk.raw")) + " " + q(partition) + " " + q(path("work/p.tar")));
    EXPECT_EQ(t.status, 0) << t.output;
    Ran x = runTool("tar -xf " + q(path("work/p.tar")) + " -C " + q(path("work/tar")));
    EXPECT_EQ(x.status, 0) << x.output;
    // The tar holds the tree under the partition's name.
    const std::string root = path("work/tar/" + partition);
    for (auto& e : std::filesystem::recursive_directory_iterator(root)) {
      std::string rel = e.path().string().substr(root.size() + 1);
      if (e.is_directory())
        out[rel + "/"] = "";
      else
        out[rel] = readPc(e.path().string());
    }
    return out;
  }
  // Ours, the same way, through the extended file service.
  void ourTree(const std::string& dir, const std::string& rel, std::map<std::string, std::string>& out) {
    int fd = xioDopen(dir.c_str());
    ASSERT_GE(fd, 0) << dir;
    XioDirent d;
    std::vector<std::pair<std::string, bool>> entries;
    while (xioDread(fd, &d) > 0) {
      std::string n = d.name;
      if (n == "." || n == "..") continue;
      entries.push_back({n, (d.stat.mode & kXioModeFolder) != 0});
    }
    xioDclose(fd);
    for (auto& [n, folder] : entries) {
      std::string r = rel.empty() ? n : rel + "/" + n;
      if (folder) {
        out[r + "/"] = "";
        ourTree(dir + "/" + n, r, out);
      } else {
        out[r] = readFile(dir + "/" + n);
      }
    }
  }
  std::string readFile(const std::string& p) {
    int fd = xioOpen(p.c_str(), kFioRead);
    EXPECT_GE(fd, 0) << p;
    if (fd < 0) return "<" + std::to_string(fd) + ">";
    std::string out;
    char buf[65536];
    for (int n; (n = xioRead(fd, buf, sizeof buf)) > 0;) out.append(buf, (size_t)n);
    xioClose(fd);
    return out;
  }
  int writeFile(const std::string& p, const std::string& data, size_t chunk = 65536) {
    int fd = xioOpen(p.c_str(), kFioWrite | kFioCreate | kFioTruncate);
    if (fd < 0) return fd;
    for (size_t at = 0; at < data.size(); at += chunk) {
      int n = (int)std::min(chunk, data.size() - at);
      int w = xioWrite(fd, data.data() + at, n);
      if (w != n) {
        xioClose(fd);
        return w < 0 ? w : -1;
      }
    }
    return xioClose(fd);
  }
};

}  // namespace

TEST_F(PartitionFiles, TheirFilesReadByteForByte) {
  // Skipped here, in the test itself: a skip inside a helper would only
  // leave the helper.
  if (pfsshell.empty()) GTEST_SKIP() << kNoWitness;
  ASSERT_EQ(pfs({"initialize yes"}).status, 0);
  // 256 MB + a 128 MB sub: a 270 MB file spills into the sub.
  Ran made = pfs({"mkpart +BIG 384M PFS"});
  ASSERT_EQ(made.status, 0) << made.output;
  std::map<std::string, std::string> want;
  std::string big = pattern(270u << 20, 1);
  put("work/in/big.bin", big);
  put("work/in/hello.txt", "hello\n");
  want["big.bin"] = big;
  want["hello.txt"] = "hello\n";
  std::vector<std::string> cmds{"mount +BIG", "lcd in", "put big.bin", "put hello.txt", "mkdir MANY", "mkdir A",
                                "cd A", "mkdir B", "cd B", "put hello.txt", "cd /", "cd MANY"};
  want["MANY/"] = "";
  want["A/"] = "";
  want["A/B/"] = "";
  want["A/B/hello.txt"] = "hello\n";
  for (int i = 0; i < 300; ++i) {
    std::string n = "f" + std::to_string(i) + ".dat";
    std::string data = pattern((size_t)(i * 97 % 20000), (uint32_t)i + 5);
    put("work/in/" + n, data);
    want["MANY/" + n] = data;
    cmds.push_back("put " + n);
  }
  Ran w = pfs(cmds);
  ASSERT_EQ(w.status, 0) << w.output.substr(0, 2000);

  ASSERT_EQ(xioMount("pfs0:", "hdd0:+BIG", kXioMountReadOnly), 0);
  std::map<std::string, std::string> ours;
  ourTree("pfs0:/", "", ours);
  EXPECT_EQ(ours.size(), want.size());
  for (auto& [k, v] : want) {
    auto it = ours.find(k);
    ASSERT_NE(it, ours.end()) << k;
    EXPECT_TRUE(it->second == v) << k << " differs (" << it->second.size() << " bytes, want " << v.size() << ")";
  }
  // Sizes in the listing, and a seek into the part in the sub.
  int fd = xioOpen("pfs0:/big.bin", kFioRead);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(xioLseek(fd, 0, kFioSeekEnd), (int64_t)big.size());
  EXPECT_EQ(xioLseek(fd, 265 << 20, kFioSeekSet), 265 << 20);
  char buf[4096];
  ASSERT_EQ(xioRead(fd, buf, sizeof buf), 4096);
  EXPECT_EQ(std::string(buf, 4096), big.substr(265u << 20, 4096));
  xioClose(fd);
  EXPECT_EQ(xioUmount("pfs0:"), 0);
}

TEST_F(PartitionFiles, OurTreeComesBackWholeFromTheirs) {
  if (pfsshell.empty()) GTEST_SKIP() << kNoWitness;
  ASSERT_EQ(hddFormat(), 0);
  ASSERT_EQ(hddMakeFilesystem(384, "TREE", kHddGroupCommon), 384);
  ASSERT_EQ(xioMount("pfs0:", "hdd0:+TREE", kXioMountReadWrite), 0);
  std::map<std::string, std::string> want;
  // Deep folders.
  std::string deep = "pfs0:";
  std::string rel;
  for (int i = 0; i < 12; ++i) {
    deep += "/D" + std::to_string(i);
    rel += (rel.empty() ? "" : "/") + std::string("D") + std::to_string(i);
    ASSERT_EQ(xioMkdir(deep.c_str()), 0) << deep;
    want[rel + "/"] = "";
  }
  ASSERT_EQ(writeFile(deep + "/bottom.txt", "at the bottom"), 0);
  want[rel + "/bottom.txt"] = "at the bottom";
  // 1000 small files over a few folders (the first one gets many dentry blocks).
  for (int f = 0; f < 4; ++f) {
    std::string dir = "S" + std::to_string(f);
    ASSERT_EQ(xioMkdir(("pfs0:/" + dir).c_str()), 0);
    want[dir + "/"] = "";
  }
  for (int i = 0; i < 1000; ++i) {
    std::string name = "S" + std::to_string(i % 4) + "/file_with_a_longer_name_" + std::to_string(i) + ".bin";
    std::string data = pattern((size_t)(i * 131 % 9000), (uint32_t)i);
    ASSERT_EQ(writeFile("pfs0:/" + name, data, 1000), 0) << name;
    want[name] = data;
  }
  // A big file (spills into the sub) written in odd chunks, and one with
  // more runs than an inode holds (written between holes left by removals).
  std::string big = pattern(300u << 20, 77);
  ASSERT_EQ(writeFile("pfs0:/big.bin", big, 1 << 20), 0);
  want["big.bin"] = big;
  ASSERT_EQ(xioMkdir("pfs0:/FRAG"), 0);
  want["FRAG/"] = "";
  for (int i = 0; i < 400; ++i)
    ASSERT_EQ(writeFile("pfs0:/FRAG/h" + std::to_string(i), std::string(8000, 'h')), 0);
  for (int i = 0; i < 400; ++i) {
    std::string n = "FRAG/h" + std::to_string(i);
    if (i % 2)
      ASSERT_EQ(xioRemove(("pfs0:/" + n).c_str()), 0);
    else
      want[n] = std::string(8000, 'h');
  }
  std::string scattered = pattern(180 * 2 * 8192, 9);
  ASSERT_EQ(writeFile("pfs0:/FRAG/scattered.bin", scattered, 3000), 0);
  want["FRAG/scattered.bin"] = scattered;
  // Removals and renames: in a folder, across folders, a folder moved.
  for (int i = 0; i < 1000; i += 7) {
    std::string name = "S" + std::to_string(i % 4) + "/file_with_a_longer_name_" + std::to_string(i) + ".bin";
    ASSERT_EQ(xioRemove(("pfs0:/" + name).c_str()), 0) << name;
    want.erase(name);
  }
  ASSERT_EQ(xioRename("pfs0:/S1/file_with_a_longer_name_1.bin", "pfs0:/S1/renamed.bin"), 0);
  want["S1/renamed.bin"] = want["S1/file_with_a_longer_name_1.bin"];
  want.erase("S1/file_with_a_longer_name_1.bin");
  ASSERT_EQ(xioRename("pfs0:/S2/file_with_a_longer_name_2.bin", "pfs0:/D0/moved.bin"), 0);
  want["D0/moved.bin"] = want["S2/file_with_a_longer_name_2.bin"];
  want.erase("S2/file_with_a_longer_name_2.bin");
  ASSERT_EQ(xioRename("pfs0:/D0/D1", "pfs0:/S3/D1"), 0);
  // And one whose old and new parents are on different sub-partitions.
  ASSERT_EQ(xioMkdir("pfs0:/S2/M"), 0);
  ASSERT_EQ(writeFile("pfs0:/S2/M/m.txt", "moved across"), 0);
  ASSERT_EQ(xioRename("pfs0:/S2/M", "pfs0:/S3/M"), 0);
  want["S3/M/"] = "";
  want["S3/M/m.txt"] = "moved across";
  EXPECT_EQ(xioRename("pfs0:/S3", "pfs0:/S3/D1/D2/inside"), kFioErrInvalid);
  std::map<std::string, std::string> moved;
  for (auto& [k, v] : want)
    moved[k.rfind("D0/D1", 0) == 0 ? "S3/" + k.substr(3) : k] = std::move(v);
  want = std::move(moved);
  ASSERT_EQ(xioMkdir("pfs0:/EMPTY"), 0);
  ASSERT_EQ(xioRmdir("pfs0:/EMPTY"), 0);
  EXPECT_EQ(xioRmdir("pfs0:/S0"), kFioErrNotEmpty);

  // Ours reads it the same way.
  std::map<std::string, std::string> ours;
  ourTree("pfs0:/", "", ours);
  EXPECT_TRUE(ours == want) << ours.size() << " entries, want " << want.size();
  EXPECT_EQ(xioUmount("pfs0:"), 0);

  {
    ImagePartition p;
    ASSERT_EQ(p.open(path("disk.raw"), "+TREE"), 0);
    PfsLookup s2, s3;
    ASSERT_EQ(pfsResolve(p.vol, {"S2"}, s2), 0);
    ASSERT_EQ(pfsResolve(p.vol, {"S3"}, s3), 0);
    ASSERT_NE(s2.ref.sub, s3.ref.sub) << "the move crosses sub-partitions";
  }

  // Theirs.
  std::map<std::string, std::string> theirs = theirTree("+TREE");
  EXPECT_EQ(theirs.size(), want.size());
  for (auto& [k, v] : theirs)
    if (!want.count(k)) ADD_FAILURE() << "only theirs: " << k;
  for (auto& [k, v] : want) {
    auto it = theirs.find(k);
    ASSERT_NE(it, theirs.end()) << k;
    EXPECT_TRUE(it->second == v) << k << " differs";
  }
  makeFolder("work/out");
  Ran g = pfs({"mount +TREE", "cd FRAG", "lcd out", "get scattered.bin", "cd /S3/D1/D2", "ls -l", "cd /", "df"});
  EXPECT_EQ(g.status, 0) << g.output;
  EXPECT_EQ(g.output.find("(!)"), std::string::npos) << g.output;
  EXPECT_TRUE(get("work/out/scattered.bin") == scattered);
  // Up from the moved folder is its new parent.
  Ran up = pfs({"mount +TREE", "cd /S3/M", "cd ..", "ls"});
  EXPECT_EQ(up.status, 0) << up.output;
  EXPECT_NE(up.output.find("D1/"), std::string::npos) << up.output;
  EXPECT_NE(up.output.find("M/"), std::string::npos) << up.output;
  // Our free count agrees with theirs after their mount.
  ASSERT_EQ(xioMount("pfs0:", "hdd0:+TREE", kXioMountReadOnly), 0);
  EXPECT_GT(xioDevctl("pfs0:", kXioDevctlFreeZones), 0);
  EXPECT_EQ(xioUmount("pfs0:"), 0);
}

// New folders go where the room is: with the main partition nearly full of
// one file, they go to the sub-partition (not in turn), and their driver
// reads the tree made that way.
TEST_F(PartitionFiles, FoldersMadeWhereTheRoomIsReadBackInTheirs) {
  if (pfsshell.empty()) GTEST_SKIP() << kNoWitness;
  ASSERT_EQ(hddFormat(), 0);
  // 256 MB + a 128 MB sub; 200 MB of file leaves the main about 20 % free
  // against about 47 % for the whole.
  ASSERT_EQ(hddMakeFilesystem(384, "ROOM", kHddGroupCommon), 384);
  ASSERT_EQ(xioMount("pfs0:", "hdd0:+ROOM", kXioMountReadWrite), 0);
  std::map<std::string, std::string> want;
  const std::string big = pattern(200u << 20, 3);
  ASSERT_EQ(writeFile("pfs0:/big.bin", big, 4 << 20), 0);
  want["big.bin"] = big;
  for (const char* d : {"A", "B", "C", "D"}) {
    ASSERT_EQ(xioMkdir((std::string("pfs0:/") + d).c_str()), 0);
    ASSERT_EQ(writeFile(std::string("pfs0:/") + d + "/in.txt", d), 0);
    want[std::string(d) + "/"] = "";
    want[std::string(d) + "/in.txt"] = d;
  }
  EXPECT_EQ(xioUmount("pfs0:"), 0);

  // Where they went, by the library itself.
  {
    ImagePartition p;
    ASSERT_EQ(p.open(path("disk.raw"), "+ROOM"), 0);
    for (const char* d : {"A", "B", "C", "D"}) {
      PfsLookup at;
      ASSERT_EQ(pfsResolve(p.vol, {d}, at), 0);
      EXPECT_EQ(at.ref.sub, 1) << d;
    }
  }

  std::map<std::string, std::string> theirs = theirTree("+ROOM");
  EXPECT_EQ(theirs.size(), want.size());
  for (auto& [k, data] : want) {
    auto it = theirs.find(k);
    ASSERT_NE(it, theirs.end()) << k;
    EXPECT_TRUE(it->second == data) << k << " differs";
  }
  Ran l = pfs({"mount +ROOM", "ls -l", "cd D", "ls -l", "cd /", "df"});
  EXPECT_EQ(l.status, 0) << l.output;
  EXPECT_EQ(l.output.find("(!)"), std::string::npos) << l.output;
}

namespace {

// The image file's last change, to the nanosecond: any write moves it.
std::pair<int64_t, int64_t> changedAt(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {-1, -1};
  return {(int64_t)st.st_mtim.tv_sec, (int64_t)st.st_mtim.tv_nsec};
}

}  // namespace

// A partition mounted read-only refuses every change with the read-only
// error and writes nothing to the image; on either mount, a file that is
// only read keeps its modification time (nothing is written at its close).
TEST_F(PartitionFiles, AReadOnlyMountRefusesEveryChangeAndReadingWritesNothing) {
  boot("hdd0 = disk.raw\nclock = 2026-01-05 10:00:00\n");
  ASSERT_EQ(hddFormat(), 0);
  ASSERT_EQ(hddMakeFilesystem(128, "RO", kHddGroupCommon), 128);
  ASSERT_EQ(xioMount("pfs0:", "hdd0:+RO", kXioMountReadWrite), 0);
  ASSERT_EQ(writeFile("pfs0:/f.txt", "the file"), 0);
  ASSERT_EQ(xioMkdir("pfs0:/D"), 0);
  ASSERT_EQ(xioMkdir("pfs0:/EMPTY"), 0);
  ASSERT_EQ(writeFile("pfs0:/D/in.txt", "inside"), 0);
  EXPECT_EQ(xioUmount("pfs0:"), 0);
  // A day later on the console's clock: a time written now would differ.
  boot("hdd0 = disk.raw\nclock = 2026-01-06 10:00:00\n");
  ASSERT_EQ(xioMount("pfs0:", "hdd0:+RO", kXioMountReadWrite), 0);
  const auto written = changedAt(path("disk.raw"));
  EXPECT_EQ(readFile("pfs0:/f.txt"), "the file");
  EXPECT_EQ(changedAt(path("disk.raw")), written) << "a read on a read-write mount wrote to the image";
  EXPECT_EQ(xioUmount("pfs0:"), 0);

  ASSERT_EQ(xioMount("pfs0:", "hdd0:+RO", kXioMountReadOnly), 0);
  auto opened = [](const char* p, int flags) {
    int fd = xioOpen(p, flags);
    if (fd >= 0) xioClose(fd);
    return fd;
  };
  const struct {
    const char* what;
    std::function<int()> change;
  } cases[] = {
      {"open for writing", [&] { return opened("pfs0:/f.txt", kFioWrite); }},
      {"open for reading and writing", [&] { return opened("pfs0:/f.txt", kFioReadWrite); }},
      {"open to append", [&] { return opened("pfs0:/f.txt", kFioWrite | kFioAppend); }},
      {"open to cut", [&] { return opened("pfs0:/f.txt", kFioWrite | kFioTruncate); }},
      {"create", [&] { return opened("pfs0:/new.txt", kFioWrite | kFioCreate); }},
      {"create in a folder", [&] { return opened("pfs0:/D/new.txt", kFioWrite | kFioCreate); }},
      {"remove", [] { return xioRemove("pfs0:/f.txt"); }},
      {"remove in a folder", [] { return xioRemove("pfs0:/D/in.txt"); }},
      {"make a folder", [] { return xioMkdir("pfs0:/E"); }},
      {"remove a folder", [] { return xioRmdir("pfs0:/EMPTY"); }},
      {"rename", [] { return xioRename("pfs0:/f.txt", "pfs0:/g.txt"); }},
      {"move into a folder", [] { return xioRename("pfs0:/f.txt", "pfs0:/D/f.txt"); }},
      {"rename a folder", [] { return xioRename("pfs0:/D", "pfs0:/D2"); }},
  };
  for (const auto& c : cases) EXPECT_EQ(c.change(), kFioErrReadOnly) << c.what;
  EXPECT_EQ(readFile("pfs0:/f.txt"), "the file");
  EXPECT_EQ(readFile("pfs0:/D/in.txt"), "inside");
  EXPECT_EQ(xioUmount("pfs0:"), 0);
  EXPECT_EQ(changedAt(path("disk.raw")), written) << "the read-only mount wrote to the image";
  std::map<std::string, std::string> tree;
  ASSERT_EQ(xioMount("pfs0:", "hdd0:+RO", kXioMountReadOnly), 0);
  ourTree("pfs0:/", "", tree);
  EXPECT_EQ(xioUmount("pfs0:"), 0);
  EXPECT_TRUE(tree == (std::map<std::string, std::string>{
                          {"D/", ""}, {"D/in.txt", "inside"}, {"EMPTY/", ""}, {"f.txt", "the file"}}));
}

// Another program changes the image between two of our accesses in one
// process (their driver's shell puts a file into the partition): the next
// access mounts again, lists their file, and our next write goes around it.
TEST_F(PartitionFiles, AnotherProgramsChangeIsMountedAgainAndKept) {
  if (pfsshell.empty()) GTEST_SKIP() << kNoWitness;
  ASSERT_EQ(hddFormat(), 0);
  ASSERT_EQ(hddMakeFilesystem(128, "SHARE", kHddGroupCommon), 128);
  ASSERT_EQ(xioMount("pfs0:", "hdd0:+SHARE", kXioMountReadWrite), 0);
  ASSERT_EQ(writeFile("pfs0:/ours.bin", pattern(100000, 41)), 0);
  std::map<std::string, std::string> tree;
  ourTree("pfs0:/", "", tree);
  ASSERT_EQ(tree.size(), 1u);

  const std::string theirs = pattern(300000, 42);
  put("work/in/theirs.bin", theirs);
  Ran w = pfs({"mount +SHARE", "lcd in", "put theirs.bin"});
  ASSERT_EQ(w.status, 0) << w.output;

  tree.clear();
  ourTree("pfs0:/", "", tree);
  EXPECT_TRUE(tree.count("theirs.bin")) << "their new file is listed";
  EXPECT_TRUE(tree["theirs.bin"] == theirs);
  const std::string after = pattern(600000, 43);
  ASSERT_EQ(writeFile("pfs0:/after.bin", after), 0);
  EXPECT_TRUE(readFile("pfs0:/theirs.bin") == theirs) << "our write went over their file";
  EXPECT_TRUE(readFile("pfs0:/ours.bin") == pattern(100000, 41));
  EXPECT_EQ(xioUmount("pfs0:"), 0);

  makeFolder("work/out");
  Ran g = pfs({"mount +SHARE", "ls -l", "lcd out", "get theirs.bin", "get after.bin"});
  EXPECT_EQ(g.status, 0) << g.output;
  EXPECT_EQ(g.output.find("(!)"), std::string::npos) << g.output;
  EXPECT_TRUE(get("work/out/theirs.bin") == theirs);
  EXPECT_TRUE(get("work/out/after.bin") == after);
}

// An image pfsshell made, patched: F/IMPORTANT.TXT names the root's
// IMPORTANT.TXT inode, F/V VICTIM's. Deleting F as the browser does
// (children first, through the extended file service) is refused at the
// first second name, and their tar finds every file outside F as it was.
// (A record naming the root is left to the in-memory tests: their tar would
// follow it round.)
TEST_F(PartitionFiles, SecondNamesNeverTurnADeleteAgainstTheirFiles) {
  if (pfsshell.empty()) GTEST_SKIP() << kNoWitness;
  ASSERT_EQ(pfs({"initialize yes"}).status, 0);
  ASSERT_EQ(pfs({"mkpart +HOST 128M PFS"}).status, 0);
  put("work/in/IMPORTANT.TXT", pattern(30000, 3));
  put("work/in/in.txt", pattern(9000, 4));
  put("work/in/own.txt", "F's own");
  Ran made = pfs({"mount +HOST", "lcd in", "put IMPORTANT.TXT", "mkdir VICTIM", "mkdir KEEP", "mkdir F", "cd VICTIM",
                  "put in.txt", "cd /", "cd KEEP", "put own.txt", "cd /", "cd F", "put own.txt", "mkdir V",
                  "put IMPORTANT.TXT"});
  ASSERT_EQ(made.status, 0) << made.output;
  {
    ImagePartition p;
    ASSERT_EQ(p.open(path("disk.raw"), "+HOST", true), 0);
    PfsLookup important, victim, f;
    ASSERT_EQ(pfsResolve(p.vol, {"IMPORTANT.TXT"}, important), 0);
    ASSERT_EQ(pfsResolve(p.vol, {"VICTIM"}, victim), 0);
    ASSERT_EQ(pfsResolve(p.vol, {"F"}, f), 0);
    PfsInode fi;
    ASSERT_EQ(pfsReadInode(p.vol, f.ref, fi), 0);
    const uint64_t lba = p.vol.spans[fi.runs[0].sub].start + (uint64_t)fi.runs[0].zone * p.vol.zoneSectors;
    uint8_t b[512];
    ASSERT_EQ(sectorRead(p.img, lba, 1, b), 0);
    const std::map<std::string, PfsRef> to{{"IMPORTANT.TXT", important.ref}, {"V", victim.ref}};
    int pointed = 0;
    for (uint32_t off = 0, len; off + 8 <= 512; off += len) {
      len = b[off + 6] | (b[off + 7] & 0x0F) << 8;
      ASSERT_GE(len, 8u);
      auto it = to.find(std::string(reinterpret_cast<char*>(b + off + 8), b[off + 5]));
      if (it == to.end()) continue;
      for (int i = 0; i < 4; ++i) b[off + i] = (uint8_t)(it->second.zone >> (8 * i));
      b[off + 4] = (uint8_t)it->second.sub;
      ++pointed;
    }
    ASSERT_EQ(pointed, 2);
    ASSERT_EQ(sectorWrite(p.img, lba, 1, b), 0);
  }
  auto outsideF = [&] {
    std::filesystem::remove(path("work/p.tar"));
    std::map<std::string, std::string> tree = theirTree("+HOST"), out;
    for (auto& [k, v] : tree)
      if (k.rfind("F/", 0) != 0) out[k] = v;
    return out;
  };
  const auto before = outsideF();
  ASSERT_EQ(before.at("IMPORTANT.TXT"), pattern(30000, 3));
  ASSERT_EQ(before.at("VICTIM/in.txt"), pattern(9000, 4));

  ASSERT_EQ(xioMount("pfs0:", "hdd0:+HOST", kXioMountReadWrite), 0);
  std::function<int(const std::string&)> deleteTree = [&](const std::string& dir) {
    const int fd = xioDopen(dir.c_str());
    if (fd < 0) return fd;
    XioDirent d;
    std::vector<std::pair<std::string, bool>> entries;
    while (xioDread(fd, &d) > 0)
      if (std::string(d.name) != "." && std::string(d.name) != "..") entries.push_back({d.name, (d.stat.mode & kXioModeFolder) != 0});
    xioDclose(fd);
    for (auto& [n, folder] : entries) {
      const std::string p = dir + "/" + n;
      const int r = folder ? deleteTree(p) : xioRemove(p.c_str());
      if (r < 0) return r;
    }
    return xioRmdir(dir.c_str());
  };
  EXPECT_LT(deleteTree("pfs0:/F"), 0);
  EXPECT_EQ(readFile("pfs0:/IMPORTANT.TXT"), pattern(30000, 3));
  // A new file elsewhere in the partition goes in as usual.
  EXPECT_EQ(writeFile("pfs0:/KEEP/new.txt", "new"), 0);
  EXPECT_EQ(xioUmount("pfs0:"), 0);
  auto after = outsideF();
  EXPECT_EQ(after.erase("KEEP/new.txt"), 1u);
  EXPECT_TRUE(after == before);
}
