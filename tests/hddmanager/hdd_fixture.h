// A console with the hard-disk drivers and the game-information module
// resident, its display up and every drawn text collected.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hddmanager/hdd_info.h"

class HddTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Restarts the console on the same folder with console.cfg text.
  void boot(const std::string& cfg, bool pal = false);
  // Writes the partition table file as is.
  void table(const std::string& text);
  std::string tableText() const;
  std::string path(const std::string& rel) const { return dir + "/" + rel; }
  void put(const std::string& rel, const std::string& content) const;
  std::string get(const std::string& rel) const;
  bool exists(const std::string& rel) const;
  // Pad port 0 follows the script for the frames that come.
  void script(const std::string& text);
  bool traced(const std::string& fragment) const;
  // A game partition with its record.
  void addGame(const std::string& partition, const std::string& game, int discType);
  const HddPartition* entry(const std::string& name) const;

  std::string dir;
  std::vector<std::string> trace;
};
