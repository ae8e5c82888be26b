// A file replaced on a memory card keeps its place among its folder's files
// and its creation time (some games check the order of their save's files),
// on a folder card and on a card image, also when its name is too long for
// the replacement's suffix.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/cards/card_image.h"
#include "platform/mcserv.h"
#include "storage/layer_fixture.h"
#include "storage/replace_file.h"

namespace {

constexpr CardDateTime kOldCreated{0, 5, 4, 3, 2, 1, 2004};
constexpr CardDateTime kOldModified{0, 10, 9, 8, 7, 6, 2004};

struct ReplaceOrder : Layer {
  void SetUp() override {
    Layer::SetUp();
    // Slot 2 holds an 8 MB image; the console's clock is fixed.
    storage::CardImage c;
    c.spare = true;
    ASSERT_EQ(storage::imageFormat(c, CardDateTime{0, 0, 0, 12, 1, 3, 2024}), 0);
    std::ofstream(dir + "/card.ps2", std::ios::binary)
        .write(reinterpret_cast<const char*>(c.raw.data()), (std::streamsize)c.raw.size());
    std::ofstream(dir + "/console.cfg") << "mc1 = card.ps2\nclock = 2026-01-05 10:00:00\n";
    HostOptions o;
    o.headless = true;
    o.consoleDir = dir;
    o.residentModules = kModules;
    hostResetConsole(o);
    initHandleTable();
  }
  static int sync() {
    int result = -999;
    return mcSync(&result) == 1 ? result : -998;
  }
  int replace(const std::string& user, const std::string& text) {
    char device[kMaxPath + 1];
    if (resolveDevicePath(user.c_str(), device) < 0) return -999;
    return replaceFileContents(device, text.data(), static_cast<int64_t>(text.size()));
  }
  // The folder's records as the card service lists them, "." and ".." left out.
  std::vector<CardFileInfo> records(const std::string& folder) {
    std::vector<CardFileInfo> t(32);
    mcGetDir(folder[2] - '0', 0, (folder.substr(4) + "/*").c_str(), 32, t.data());
    const int n = sync();
    t.resize(n > 0 ? (size_t)n : 0);
    std::vector<CardFileInfo> out;
    for (const CardFileInfo& r : t)
      if (std::strcmp(reinterpret_cast<const char*>(r.entryName), ".") &&
          std::strcmp(reinterpret_cast<const char*>(r.entryName), ".."))
        out.push_back(r);
    return out;
  }
  static std::string nameOf(const CardFileInfo& r) {
    return std::string(reinterpret_cast<const char*>(r.entryName),
                       strnlen(reinterpret_cast<const char*>(r.entryName), 32));
  }
};

bool same(const CardDateTime& a, const CardDateTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.min == b.min &&
         a.sec == b.sec;
}

TEST_F(ReplaceOrder, TheReplacementTakesTheOldFilesPlaceAndCreationTime) {
  const std::string longName(31, 'L');
  int type = 0, freeBefore = 0, formatted = 0;
  mcGetInfo(1, 0, &type, &freeBefore, &formatted);
  sync();
  for (const char* folder : {"mc0:/BOOT", "mc1:/BOOT"}) {
    for (const std::string& middle : {std::string("KESTRELUX.CNF"), longName}) {
      SCOPED_TRACE(std::string(folder) + "/" + middle);
      const int port = folder[2] - '0';
      mcMkDir(port, 0, "/BOOT");
      sync();
      const std::vector<std::string> order = {"icon.sys", middle, "BOOT.ELF"};
      for (const std::string& n : order) ASSERT_EQ(replace(std::string(folder) + "/" + n, "old " + n), 0);
      CardFileInfo stampIt{};
      stampIt.created = kOldCreated;
      stampIt.modified = kOldModified;
      ASSERT_GE(mcSetFileInfo(port, 0, ("/BOOT/" + middle).c_str(), &stampIt, kMcInfoCreated | kMcInfoModified), 0);
      ASSERT_GE(sync(), 0);

      ASSERT_EQ(replace(std::string(folder) + "/" + middle, "the new text"), 0);

      const std::vector<CardFileInfo> after = records(folder);
      ASSERT_EQ(after.size(), order.size());
      for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(nameOf(after[i]), order[i]) << i;
      EXPECT_EQ(after[1].size, 12u);
      EXPECT_TRUE(same(after[1].created, kOldCreated)) << "the replaced file's creation time";
      // Modified now: 10:00 on the console's clock.
      EXPECT_EQ(after[1].modified.year, 2026);
      EXPECT_EQ(after[1].modified.hour, 10);
      if (port == 0) {
        storage::FolderIndex index = storage::readIndex(dir + "/mc0/BOOT");
        EXPECT_EQ(index.files.size(), order.size());
        for (size_t i = 0; i < order.size(); ++i) {
          const storage::IndexRecord* r = index.find(order[i]);
          ASSERT_TRUE(r) << order[i];
          EXPECT_EQ(r->order, i + 1) << order[i];
        }
      }
      // The old file is gone and its space with it.
      for (const char* gone : {"KESTRELUX.CNF.~KXO", "~KXSWAP.~KXO", "~KXSWAP.~KXT"})
        EXPECT_LT(devOpen((std::string(folder) + "/" + gone).c_str(), kOpenRead), 0) << gone;
      for (const std::string& n : order) {
        char device[kMaxPath + 1];
        resolveDevicePath((std::string(folder) + "/" + n).c_str(), device);
        const int fd = devOpen(device, kOpenRead);
        ASSERT_GE(fd, 0) << n;
        devClose(fd);
        mcDelete(port, 0, ("/BOOT/" + n).c_str());
        EXPECT_GE(sync(), 0) << n;
      }
      mcDelete(port, 0, "/BOOT");
      ASSERT_GE(sync(), 0);
    }
  }
  int freeAfter = 0;
  mcGetInfo(1, 0, &type, &freeAfter, &formatted);
  sync();
  // The root keeps the cluster it grew by for BOOT; nothing else stays taken.
  EXPECT_EQ(freeAfter, freeBefore - 1) << "no cluster of a replaced file left in use on the image";
}

}  // namespace
