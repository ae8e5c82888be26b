// The browser console with what the paste tests need: a clipboard filled
// from a listing, a paste run driven by a pad script, card records stamped
// and read back, and file contents read through the console's services.
#pragma once
#include <initializer_list>

#include "browser/paste.h"
#include "browser/save_transfer.h"
#include "browser_console.h"
#include "ui/clock.h"

class PasteConsoleTest : public BrowserConsoleTest {
 protected:
  void SetUp() override {
    BrowserConsoleTest::SetUp();
    ASSERT_GE(storage::cardFormat(dir_ + "/mc1", 1700000000), 0);
    startConsole();
    gPasteFailAllocations = 0;
    startMillisecondClock();
  }
  void TearDown() override {
    stopMillisecondClock();
    BrowserConsoleTest::TearDown();
  }

  // A console restarted with this console.cfg (and its clock with it).
  void restart(const std::string& cfg) {
    stopMillisecondClock();
    restartWithConfig(cfg);
    startMillisecondClock();
  }

  FileEntry entryIn(const std::string& folder, const std::string& name) {
    std::vector<FileEntry> list(kFolderListMax);
    const int n = readDirectory(folder.c_str(), list.data(), kFolderListMax);
    for (int i = 0; i < n; ++i)
      if (name == list[(size_t)i].name) return list[(size_t)i];
    ADD_FAILURE() << "no " << name << " in " << folder;
    return FileEntry{};
  }

  void clip(const std::string& folder, std::initializer_list<std::string> names, bool cut = false) {
    std::snprintf(gBrowser.clipboardFolder, sizeof gBrowser.clipboardFolder, "%s", folder.c_str());
    gBrowser.clipboardCount = 0;
    for (const std::string& n : names) gBrowser.clipboard[gBrowser.clipboardCount++] = entryIn(folder, n);
    gBrowser.cutFlag = cut;
  }

  // One paste run; `script` answers the dialogs it raises.
  int paste(const std::string& to, int mode, const std::string& script = "wait 1") {
    answerScreens(script);
    message_[0] = 0;
    return pasteClipboard(message_, sizeof message_, to.c_str(), mode);
  }

  // The file's bytes through the console, or "<none>".
  std::string get(const std::string& path) {
    char device[kMaxPath + 1];
    if (resolveDevicePath(path.c_str(), device) < 0) return "<none>";
    std::string d = device;
    if (d.rfind("host:/", 0) == 0) d = "host:" + d.substr(6);
    const int fd = devOpen(d.c_str(), kOpenRead);
    if (fd < 0) return "<none>";
    std::string out;
    char buf[65536];
    for (int n; (n = devRead(fd, buf, sizeof buf)) > 0;) out.append(buf, (size_t)n);
    devClose(fd);
    return out;
  }
  bool has(const std::string& path) { return get(path) != "<none>"; }

  static CardDateTime at(int y, int mo, int d, int h, int mi, int s) {
    CardDateTime t{};
    t.year = (uint16_t)y;
    t.month = (uint8_t)mo;
    t.day = (uint8_t)d;
    t.hour = (uint8_t)h;
    t.min = (uint8_t)mi;
    t.sec = (uint8_t)s;
    return t;
  }
  void stamp(const std::string& cardPath, CardDateTime created, CardDateTime modified, uint16_t attributes) {
    CardFileInfo info{};
    info.created = created;
    info.modified = modified;
    info.attributes = attributes;
    int r = 0;
    ASSERT_GE(mcSetFileInfo(cardPath[2] - '0', 0, cardPath.c_str() + 4, &info,
                            kMcInfoCreated | kMcInfoModified | kMcInfoAttributes), 0);
    mcSync(&r);
    ASSERT_GE(r, 0) << cardPath;
  }
  CardFileInfo record(const std::string& cardPath) {
    CardFileInfo rec{};
    int r = 0;
    if (mcGetDir(cardPath[2] - '0', 0, cardPath.c_str() + 4, 1, &rec) >= 0) mcSync(&r);
    EXPECT_EQ(r, 1) << cardPath;
    return rec;
  }
  static bool sameTime(const CardDateTime& a, const CardDateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.min == b.min &&
           a.sec == b.sec;
  }

  // A save folder on a card: icon.sys (964 bytes) and DATA (2048 bytes)
  // with their own times and attribute words.
  void makeSave(const std::string& folder) {
    put(folder + "/icon.sys", std::string(964, 'i'));
    put(folder + "/DATA", std::string(2048, 'd'));
    stamp(folder + "/icon.sys", at(2004, 1, 2, 3, 4, 5), at(2004, 6, 7, 8, 9, 10), 0x8497);
    stamp(folder + "/DATA", at(2003, 11, 12, 13, 14, 15), at(2005, 1, 1, 1, 1, 1), 0x8417);
    stamp(folder, at(2002, 2, 2, 2, 2, 2), at(2005, 3, 7, 9, 5, 1), 0x8427);
  }

  char message_[256] = "";
};
