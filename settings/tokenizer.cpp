// Splits a settings text into name/value pairs, in place.
#include "settings/settings_file.h"

namespace {

// Bytes 1 to 32: blanks, tabs, line ends and other control bytes.
bool isBlank(unsigned char c) { return c >= 1 && c <= 32; }
bool isLineEnd(unsigned char c) { return c == '\r' || c == '\n'; }
// Names start with "A" or above (letters, "[", "]", "_", every byte from
// 0x80); anything from 0x21 to 0x40 starts a comment instead.
bool isNameByte(unsigned char c) { return c >= 'A' || (c >= '0' && c <= '9'); }
bool startsComment(unsigned char c) { return c >= 0x21 && c <= 0x40; }

unsigned char* skipBlanks(unsigned char* p) {
  while (isBlank(*p)) ++p;
  return p;
}

}  // namespace

int nextConfigPair(char** cursor, char** name, char** value) {
  auto* p = reinterpret_cast<unsigned char*>(*cursor);
  for (;;) {
    p = skipBlanks(p);
    if (*p == 0) {
      *cursor = reinterpret_cast<char*>(p);
      return kPairEnd;
    }
    if (!startsComment(*p)) break;
    while (*p != 0 && !isLineEnd(*p)) ++p;
  }

  *name = reinterpret_cast<char*>(p);
  while (isNameByte(*p)) ++p;
  // The byte that ends the name is consumed, so "Key=1" has no "=" left.
  const unsigned char ender = *p;
  *p = 0;
  if (ender == 0) {
    *cursor = reinterpret_cast<char*>(p);
    return kPairEnd;
  }
  p = skipBlanks(p + 1);
  if (*p != '=') {
    *cursor = reinterpret_cast<char*>(p);
    return kPairBroken;
  }
  ++p;
  while (isBlank(*p) && !isLineEnd(*p)) ++p;
  if (*p == 0) {
    *cursor = reinterpret_cast<char*>(p);
    return kPairEnd;
  }

  *value = reinterpret_cast<char*>(p);
  while (*p != 0 && !isLineEnd(*p)) ++p;
  if (*p != 0) {
    *p = 0;
    p = skipBlanks(p + 1);
  }
  *cursor = reinterpret_cast<char*>(p);
  return kPairFound;
}
