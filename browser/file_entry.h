// The browser's list item, used for every device: name, game-save title and
// the memory card's 64-byte directory record.
#pragma once
#include "platform/card_types.h"

struct FileEntry {
  char name[256];
  char title[128];
  CardFileInfo info;
};

constexpr uint16_t kAttrFolder = 0x0020;
constexpr uint16_t kAttrFile = 0x0010;
