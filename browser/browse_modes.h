// The browse modes: what each caller of the browser picks, its title on the
// hint line and the extension filter the list starts with.
#pragma once

constexpr int kBrowseModeCount = 13;
constexpr int kBrowseFree = 0;
constexpr int kBrowseElf = 1;
constexpr int kBrowseFolder = 8;

struct BrowseMode {
  const char* title;
  const char* filter;
};
extern const BrowseMode kBrowseModes[kBrowseModeCount];
