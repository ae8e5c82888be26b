// A throw-away console folder under the build folder, and a console started
// on it with the storage drivers resident.
#pragma once
#include <gtest/gtest.h>

#include <string>

extern const char* const kStorageModules;

struct ConsoleFolder : ::testing::Test {
  std::string dir;
  void SetUp() override;
  void TearDown() override;
  // Writes console.cfg and resets the console on this folder.
  void boot(const std::string& cfg = "", const char* modules = kStorageModules);
  std::string path(const std::string& rel) const { return dir + "/" + rel; }
  void put(const std::string& rel, const std::string& content) const;
  std::string get(const std::string& rel) const;
  bool exists(const std::string& rel) const;
  void makeFolder(const std::string& rel) const;
  void link(const std::string& target, const std::string& rel) const;
  // A formatted empty card in mc0/ or mc1/.
  void formatCard(int port) const;
  // A formatted disk (through the hard-disk library); needs boot() first.
  void formatDisk() const;
};
