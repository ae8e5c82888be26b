// The names a replacement puts beside the file or save folder it replaces.
// The replace helper writes them and the virtual card recognises the last
// rename of a swap by them, so both take them from here.
#pragma once
#include <cstddef>

constexpr char kReplaceNewSuffix[] = ".~KXN";    // the new content
constexpr char kReplaceAsideSuffix[] = ".~KXO";  // the old one set aside
constexpr char kReplaceNameSuffix[] = ".~KXT";   // whose a card's swap set is
constexpr char kReplaceSwapStem[] = "~KXSWAP";
constexpr size_t kReplaceSuffixLength = sizeof kReplaceNewSuffix - 1;
// A card name holds at most this many bytes: a longer one with its suffix
// uses the folder's swap set instead.
constexpr size_t kReplaceCardNameLength = 32;
