// Card images changed by hand, byte by byte, the way a broken writer or a
// hostile image would leave them.
#pragma once
#include <string>

// Points the folder entry named `alias` in `image` (an 8 MB card image with
// or without the spare area) at the clusters of the entry named `target`,
// with its entry count: both folders then hold the same entries. The page's
// check bytes are made to match. False when either name is not found.
bool aliasImageEntry(std::string& image, const std::string& alias, const std::string& target);
