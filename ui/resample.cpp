// Box-filter resampling of 24-bit RGB pictures in fixed point. Per axis every
// source pixel has the length D and every destination pixel the length S on
// a common line (S, D: source and destination size); a source pixel weighs
// (overlap x 4096) / S in a destination pixel. A destination pixel is the sum
// of value x weightX x weightY over the source pixels it overlaps, shifted
// right by 24.
//
// The sum is separable, so the source rows under each destination row are
// first combined with the vertical weights (sums below 2^20) and that row is
// then reduced to the destination's columns; integer sums are exact in any
// order, so this gives the same bytes as adding every source pixel into its
// destination pixels one by one, at a fraction of the work.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui/display.h"

namespace {

struct Contribution {
  int src;
  int dst;
  uint32_t weight;
};

// Every (source, destination) pair that overlaps on one axis, in increasing
// source and destination order.
std::vector<Contribution> axisContributions(int s, int d) {
  std::vector<Contribution> out;
  out.reserve((size_t)s + d);
  int i = 0, j = 0;
  while (i < s && j < d) {
    // Source i covers [i*d, (i+1)*d), destination j covers [j*s, (j+1)*s).
    int64_t lo = std::max((int64_t)i * d, (int64_t)j * s);
    int64_t hi = std::min((int64_t)(i + 1) * d, (int64_t)(j + 1) * s);
    if (hi > lo) out.push_back({i, j, (uint32_t)((hi - lo) * 4096 / s)});
    // Step whichever pixel ends first (both when they end together).
    int64_t endSrc = (int64_t)(i + 1) * d, endDst = (int64_t)(j + 1) * s;
    if (endSrc <= endDst) ++i;
    if (endDst <= endSrc) ++j;
  }
  return out;
}

// Consecutive sources of one destination pixel with the same weight: every
// source pixel lying wholly inside a destination pixel has the weight
// D x 4096 / S, so such sources are summed first and multiplied once.
struct Run {
  int dst;
  int srcBegin, srcEnd;  // [srcBegin, srcEnd)
  uint32_t weight;
};

std::vector<Run> axisRuns(int s, int d) {
  std::vector<Run> runs;
  for (const Contribution& c : axisContributions(s, d)) {
    if (c.weight == 0) continue;  // adds nothing
    if (!runs.empty() && runs.back().dst == c.dst && runs.back().weight == c.weight &&
        runs.back().srcEnd == c.src)
      ++runs.back().srcEnd;
    else
      runs.push_back({c.dst, c.src, c.src + 1, c.weight});
  }
  return runs;
}

// Loops kept free of branches so that the compiler can vectorise them; on
// the PC they are also built for AVX2, chosen when the processor has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VECTOR_CLONES
#endif

// Rows of one run are summed in 16 bits while that cannot overflow (runs of
// up to 257 rows), which keeps the sums of a whole row in the first-level
// cache; longer runs, from extreme reductions only, sum in 32 bits.
constexpr int kShortRun = 65535 / 255;

VECTOR_CLONES void setRow(uint16_t* to, const uint8_t* row, size_t n) {
  for (size_t v = 0; v < n; ++v) to[v] = row[v];
}
VECTOR_CLONES void addRow(uint16_t* to, const uint8_t* row, size_t n) {
  for (size_t v = 0; v < n; ++v) to[v] = (uint16_t)(to[v] + row[v]);
}
VECTOR_CLONES void setRow(uint32_t* to, const uint8_t* row, size_t n) {
  for (size_t v = 0; v < n; ++v) to[v] = row[v];
}
VECTOR_CLONES void addRow(uint32_t* to, const uint8_t* row, size_t n) {
  for (size_t v = 0; v < n; ++v) to[v] += row[v];
}
VECTOR_CLONES void setScaledBytes(uint32_t* to, const uint8_t* row, size_t n, uint32_t w) {
  for (size_t v = 0; v < n; ++v) to[v] = row[v] * w;
}
VECTOR_CLONES void addScaledBytes(uint32_t* to, const uint8_t* row, size_t n, uint32_t w) {
  for (size_t v = 0; v < n; ++v) to[v] += row[v] * w;
}
VECTOR_CLONES void setScaledSums(uint32_t* to, const uint16_t* from, size_t n, uint32_t w) {
  for (size_t v = 0; v < n; ++v) to[v] = from[v] * w;
}
VECTOR_CLONES void addScaledSums(uint32_t* to, const uint16_t* from, size_t n, uint32_t w) {
  for (size_t v = 0; v < n; ++v) to[v] += from[v] * w;
}
VECTOR_CLONES void setScaledSums(uint32_t* to, const uint32_t* from, size_t n, uint32_t w) {
  for (size_t v = 0; v < n; ++v) to[v] = from[v] * w;
}
VECTOR_CLONES void addScaledSums(uint32_t* to, const uint32_t* from, size_t n, uint32_t w) {
  for (size_t v = 0; v < n; ++v) to[v] += from[v] * w;
}

// Sums the rows of a run and adds them, weighted, into column (or sets it).
template <typename Sum>
bool addRun(ResampleRowFetch fetch, void* context, const Run& run, Sum* pending, uint32_t* column,
            size_t n, bool first) {
  for (int y = run.srcBegin; y < run.srcEnd; ++y) {
    const uint8_t* row = fetch(context, y);
    if (!row) return false;
    if (y == run.srcBegin)
      setRow(pending, row, n);
    else
      addRow(pending, row, n);
  }
  if (first)
    setScaledSums(column, pending, n, run.weight);
  else
    addScaledSums(column, pending, n, run.weight);
  return true;
}

struct Buffer {
  const uint8_t* pixels;
  size_t stride;
};
const uint8_t* bufferRow(void* context, int y) {
  auto* b = static_cast<Buffer*>(context);
  return b->pixels + (size_t)y * b->stride;
}

}  // namespace

int resampleImage(const uint8_t* src, int srcWidth, int srcHeight, uint8_t** dst, int dstWidth,
                  int dstHeight) {
  if (!src || srcWidth <= 0) return 0;
  Buffer buffer{src, (size_t)rgbRowStride(srcWidth)};
  return resampleRows(bufferRow, &buffer, srcWidth, srcHeight, dst, dstWidth, dstHeight);
}

int resampleRows(ResampleRowFetch fetch, void* context, int srcWidth, int srcHeight, uint8_t** dst,
                 int dstWidth, int dstHeight) {
  if (!fetch || !dst || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return 0;
  if ((dstWidth < srcWidth && dstHeight > srcHeight) ||
      (dstHeight < srcHeight && dstWidth > srcWidth))
    return 0;  // one axis would shrink while the other grows
  // Keeps every stride and size well inside int and size_t arithmetic.
  constexpr int kMaxSide = 1 << 16;
  if (srcWidth > kMaxSide || srcHeight > kMaxSide || dstWidth > kMaxSide || dstHeight > kMaxSide)
    return 0;

  const size_t dstStride = (size_t)rgbRowStride(dstWidth);
  size_t bytes = dstStride * (size_t)dstHeight;
  bytes = (bytes + 127) & ~(size_t)127;  // aligned_alloc wants a multiple of the alignment
  auto* out = static_cast<uint8_t*>(std::aligned_alloc(128, bytes));
  if (!out) return 0;

  const std::vector<Run> xs = axisRuns(srcWidth, dstWidth);
  const std::vector<Run> ys = axisRuns(srcHeight, dstHeight);
  const size_t srcValues = (size_t)srcWidth * 3;
  const size_t dstValues = (size_t)dstWidth * 3;
  std::vector<uint32_t> column(srcValues);   // source columns under one destination row
  std::vector<uint16_t> pending16(srcValues);  // rows of one run, not yet weighted
  std::vector<uint32_t> pending32;
  std::vector<uint32_t> sums(dstValues);

  size_t r = 0;
  for (int j = 0; j < dstHeight; ++j) {
    bool first = true;
    for (; r < ys.size() && ys[r].dst == j; ++r, first = false) {
      const Run& run = ys[r];
      const uint8_t* row = fetch(context, run.srcBegin);
      if (!row) {
        std::free(out);
        return 0;
      }
      if (run.srcEnd - run.srcBegin == 1) {
        if (first)
          setScaledBytes(column.data(), row, srcValues, run.weight);
        else
          addScaledBytes(column.data(), row, srcValues, run.weight);
        continue;
      }
      bool ok;
      if (run.srcEnd - run.srcBegin <= kShortRun) {
        ok = addRun(fetch, context, run, pending16.data(), column.data(), srcValues, first);
      } else {
        pending32.resize(srcValues);
        ok = addRun(fetch, context, run, pending32.data(), column.data(), srcValues, first);
      }
      if (!ok) {
        std::free(out);
        return 0;
      }
    }
    if (first) std::fill(column.begin(), column.end(), 0u);  // every source weighed nothing

    // Sums stay below 2^32: a run of equal weight w >= 1 spans at most
    // 4096 / w + 2 columns of at most 255 x 4096 each, and a destination
    // pixel's whole sum is at most 255 x 4096 x 4096.
    std::fill(sums.begin(), sums.end(), 0u);
    for (const Run& run : xs) {
      uint32_t s0 = 0, s1 = 0, s2 = 0;
      for (const uint32_t* p = column.data() + (size_t)run.srcBegin * 3,
                          *e = column.data() + (size_t)run.srcEnd * 3;
           p < e; p += 3) {
        s0 += p[0];
        s1 += p[1];
        s2 += p[2];
      }
      uint32_t* q = sums.data() + (size_t)run.dst * 3;
      q[0] += s0 * run.weight;
      q[1] += s1 * run.weight;
      q[2] += s2 * run.weight;
    }
    uint8_t* line = out + (size_t)j * dstStride;
    for (size_t v = 0; v < dstValues; ++v) line[v] = (uint8_t)(sums[v] >> 24);
    for (size_t v = dstValues; v < dstStride; ++v) line[v] = 0;
  }
  *dst = out;
  return 1;
}
