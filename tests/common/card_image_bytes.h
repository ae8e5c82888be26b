// Card images changed by hand, byte by byte, the way a broken writer or a
// hostile image would leave them.
#pragma once
#include <string>

// Points the folder entry named `alias` in `image` (an 8 MB card image with
// or without the spare area) at the clusters of the entry named `target`,
// with its entry count: both folders then hold the same entries. The page's
// check bytes are made to match. False when either name is not found.
bool aliasImageEntry(std::string& image, const std::string& alias, const std::string& target);

#include <vector>

#include "platform/card_types.h"

// A file for cardImageWith: its path on the card ("BOOT/KESTRELUX.CNF"; the
// folders on the way are made) and its creation time.
struct CardImageFile {
  std::string path;
  std::string data;
  CardDateTime created{};
};
// A formatted 8 MB card image (with the spare area) holding `files` in that
// order, made through the card's own file system; "" when one cannot be made.
std::string cardImageWith(const std::vector<CardImageFile>& files, const CardDateTime& made);
