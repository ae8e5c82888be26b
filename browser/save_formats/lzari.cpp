#include "browser/save_formats/lzari.h"

#include <cstring>

namespace {

constexpr int kRing = 4096;
constexpr int kLongest = 60;
constexpr int kShortest = 3;  // shorter matches go as literals
constexpr int kSymbols = 256 - (kShortest - 1) + kLongest;
constexpr uint32_t kQ1 = 1u << 15, kQ2 = 2 * kQ1, kQ3 = 3 * kQ1, kQ4 = 4 * kQ1;
constexpr uint32_t kMaxCum = kQ1 - 1;
// The ring starts filled with spaces and is written from here on.
constexpr int kRingStart = kRing - kLongest;
// The decoder holds 17 bits of the stream ahead of what it has settled, and
// the packer's last two bits settle the final interval: a whole stream is
// never read more than 15 bits past its end, even with its last byte's
// padding. Reading further means the stream was cut, and the bits made up
// for the missing part would decode as wrong content.
constexpr uint64_t kReadAheadBits = 15;

// The adaptive models both sides keep in step: symbol frequencies sorted
// by rank, and the fixed distribution of match distances.
struct Model {
  int charToSym[kSymbols];
  int symToChar[kSymbols + 1];
  uint32_t symFreq[kSymbols + 1];
  uint32_t symCum[kSymbols + 1];
  uint32_t positionCum[kRing + 1];

  Model() {
    symCum[kSymbols] = 0;
    for (int sym = kSymbols; sym >= 1; --sym) {
      const int ch = sym - 1;
      charToSym[ch] = sym;
      symToChar[sym] = ch;
      symFreq[sym] = 1;
      symCum[sym - 1] = symCum[sym] + symFreq[sym];
    }
    symFreq[0] = 0;  // differs from every real frequency: stops the rank search
    positionCum[kRing] = 0;
    for (int i = kRing; i >= 1; --i) positionCum[i - 1] = positionCum[i] + 10000 / (i + 200);
  }

  void update(int sym) {
    if (symCum[0] >= kMaxCum) {
      uint32_t c = 0;
      for (int i = kSymbols; i > 0; --i) {
        symCum[i] = c;
        c += (symFreq[i] = (symFreq[i] + 1) >> 1);
      }
      symCum[0] = c;
    }
    int i = sym;
    while (symFreq[i] == symFreq[i - 1]) --i;
    if (i < sym) {
      const int chI = symToChar[i], chSym = symToChar[sym];
      symToChar[i] = chSym;
      symToChar[sym] = chI;
      charToSym[chI] = sym;
      charToSym[chSym] = i;
    }
    ++symFreq[i];
    while (--i >= 0) ++symCum[i];
  }

  int findSym(uint32_t x) const {
    int i = 1, j = kSymbols;
    while (i < j) {
      const int k = (i + j) / 2;
      if (symCum[k] > x) i = k + 1;
      else j = k;
    }
    return i;
  }
  int findPosition(uint32_t x) const {
    int i = 1, j = kRing;
    while (i < j) {
      const int k = (i + j) / 2;
      if (positionCum[k] > x) i = k + 1;
      else j = k;
    }
    return i - 1;
  }
};

class Decoder {
 public:
  Decoder(const uint8_t* in, size_t size) : in_(in), size_(size) {
    for (int i = 0; i < 17; ++i) value_ = 2 * value_ + bit();
  }
  bool cut() const { return bitsRead_ > (uint64_t)size_ * 8 + kReadAheadBits; }

  // The next symbol under cumulative counts `cum` (cum[0] the total), or -1
  // when the code value has left the interval: only a damaged stream does.
  // `offset` 1: symbols span cum[sym - 1] .. cum[sym]; 0: positions span
  // cum[p] .. cum[p + 1].
  template <typename Find>
  int decode(const uint32_t* cum, int offset, Find find) {
    if (value_ < low_ || value_ >= high_) return -1;
    const uint64_t range = high_ - low_;
    const uint64_t x = ((value_ - low_ + 1) * cum[0] - 1) / range;
    const int sym = find((uint32_t)x);
    high_ = low_ + (uint32_t)(range * cum[sym - offset] / cum[0]);
    low_ += (uint32_t)(range * cum[sym + 1 - offset] / cum[0]);
    for (;;) {
      if (low_ >= kQ2) {
        value_ -= kQ2;
        low_ -= kQ2;
        high_ -= kQ2;
      } else if (low_ >= kQ1 && high_ <= kQ3) {
        value_ -= kQ1;
        low_ -= kQ1;
        high_ -= kQ1;
      } else if (high_ > kQ2) {
        break;
      }
      low_ += low_;
      high_ += high_;
      value_ = 2 * value_ + bit();
    }
    return sym;
  }

 private:
  int bit() {
    if (mask_ == 0) {
      byte_ = at_ < size_ ? in_[at_] : 0;
      ++at_;
      mask_ = 0x80;
    }
    const int b = (byte_ & mask_) != 0;
    mask_ >>= 1;
    ++bitsRead_;
    return b;
  }
  const uint8_t* in_;
  size_t size_;
  size_t at_ = 0;
  int byte_ = 0, mask_ = 0;
  uint64_t bitsRead_ = 0;
  uint64_t low_ = 0, high_ = kQ4, value_ = 0;
};

class Encoder {
 public:
  void encode(uint32_t lowCum, uint32_t highCum, uint32_t total) {
    const uint64_t range = high_ - low_;
    high_ = low_ + (uint32_t)(range * highCum / total);
    low_ += (uint32_t)(range * lowCum / total);
    for (;;) {
      if (high_ <= kQ2) {
        emit(0);
      } else if (low_ >= kQ2) {
        emit(1);
        low_ -= kQ2;
        high_ -= kQ2;
      } else if (low_ >= kQ1 && high_ <= kQ3) {
        ++pending_;
        low_ -= kQ1;
        high_ -= kQ1;
      } else {
        break;
      }
      low_ += low_;
      high_ += high_;
    }
  }
  std::vector<uint8_t> finish() {
    ++pending_;
    emit(low_ < kQ1 ? 0 : 1);
    if (mask_ != 0x80) out_.push_back((uint8_t)byte_);
    return std::move(out_);
  }

 private:
  void put(int b) {
    if (b) byte_ |= mask_;
    if ((mask_ >>= 1) == 0) {
      out_.push_back((uint8_t)byte_);
      byte_ = 0;
      mask_ = 0x80;
    }
  }
  void emit(int b) {
    put(b);
    for (; pending_ > 0; --pending_) put(!b);
  }
  std::vector<uint8_t> out_;
  int byte_ = 0, mask_ = 0x80, pending_ = 0;
  uint32_t low_ = 0, high_ = kQ4;
};

}  // namespace

int unpackLzari(const uint8_t* in, size_t inSize, size_t outSize, std::vector<uint8_t>& out) {
  out.clear();
  out.reserve(outSize);
  Model model;
  Decoder decoder(in, inSize);
  uint8_t ring[kRing];
  std::memset(ring, ' ', kRingStart);
  std::memset(ring + kRingStart, 0, kRing - kRingStart);
  int r = kRingStart;
  while (out.size() < outSize) {
    const int sym = decoder.decode(model.symCum, 1, [&](uint32_t x) { return model.findSym(x); });
    if (sym < 0 || decoder.cut()) return -1;
    const int c = model.symToChar[sym];
    model.update(sym);
    if (c < 256) {
      out.push_back((uint8_t)c);
      ring[r] = (uint8_t)c;
      r = (r + 1) & (kRing - 1);
      continue;
    }
    const int position = decoder.decode(model.positionCum, 0, [&](uint32_t x) { return model.findPosition(x); });
    if (position < 0 || decoder.cut()) return -1;
    const int from = (r - position - 1) & (kRing - 1);
    const int length = c - 255 + (kShortest - 1);
    // A match may not run past the size the header promised.
    if ((size_t)length > outSize - out.size()) return -1;
    for (int k = 0; k < length; ++k) {
      const uint8_t b = ring[(from + k) & (kRing - 1)];
      out.push_back(b);
      ring[r] = b;
      r = (r + 1) & (kRing - 1);
    }
  }
  return 0;
}

std::vector<uint8_t> packLzari(const uint8_t* in, size_t size) {
  // The history as one line: the ring's initial spaces, then the input.
  std::vector<uint8_t> text(kRingStart, ' ');
  text.insert(text.end(), in, in + size);
  constexpr int kHashSize = 1 << 14, kChainLimit = 64;
  std::vector<int> head(kHashSize, -1), prev(text.size(), -1);
  auto hash = [&](size_t i) { return ((text[i] << 8) ^ (text[i + 1] << 4) ^ text[i + 2]) & (kHashSize - 1); };
  auto insert = [&](size_t i) {
    if (i + 2 >= text.size()) return;
    const int h = hash(i);
    prev[i] = head[h];
    head[h] = (int)i;
  };
  for (size_t i = 0; i < (size_t)kRingStart; ++i) insert(i);
  Model model;
  Encoder enc;
  auto encodeChar = [&](int ch) {
    const int sym = model.charToSym[ch];
    enc.encode(model.symCum[sym], model.symCum[sym - 1], model.symCum[0]);
    model.update(sym);
  };
  size_t at = kRingStart;
  while (at < text.size()) {
    const size_t left = text.size() - at;
    int best = 0, bestDistance = 0;
    if (left >= (size_t)kShortest) {
      int candidate = head[hash(at)];
      for (int n = 0; candidate >= 0 && n < kChainLimit; ++n, candidate = prev[(size_t)candidate]) {
        const int distance = (int)(at - (size_t)candidate);
        if (distance >= kRing) break;
        int len = 0;
        const int most = left < (size_t)kLongest ? (int)left : kLongest;
        while (len < most && text[(size_t)candidate + (size_t)len] == text[at + (size_t)len]) ++len;
        if (len > best) {
          best = len;
          bestDistance = distance;
        }
      }
    }
    if (best < kShortest) {
      encodeChar(text[at]);
      insert(at);
      ++at;
      continue;
    }
    encodeChar(255 - (kShortest - 1) + best);
    const int p = bestDistance - 1;
    enc.encode(model.positionCum[p + 1], model.positionCum[p], model.positionCum[0]);
    for (int k = 0; k < best; ++k) insert(at + (size_t)k);
    at += (size_t)best;
  }
  return enc.finish();
}
