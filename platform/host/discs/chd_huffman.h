// CHD's huffman coder: canonical codes given by their lengths, the longest
// codes taking the lowest values, decoded through a table indexed by the
// next maxBits bits. A tree comes in one of two forms: run-length coded
// lengths (the map's), or lengths themselves huffman coded by a small tree
// (the 'huff' codec's).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/host/discs/chd_bits.h"

namespace discs {

struct Huffman {
  int numCodes = 0;
  int maxBits = 0;
  std::vector<uint8_t> lengths;
  std::vector<uint32_t> codes;
  std::vector<uint32_t> table;  // symbol << 8 | length; 0 where no code starts
  bool bad = false;             // a bit pattern no code matches was met

  Huffman(int codes, int bits);
};

int importTreeRle(Huffman& h, BitReader& bits);
int importTreeHuffman(Huffman& h, BitReader& bits);
// Lengths set: codes assigned and the table built; negative when the
// lengths cannot form a code.
int buildHuffman(Huffman& h);
uint32_t decodeOne(Huffman& h, BitReader& bits);

}  // namespace discs
