// Box-filter resampling of 24-bit RGB pictures in fixed point. Per axis every
// source pixel has the length D and every destination pixel the length S on
// a common line (S, D: source and destination size); a source pixel weighs
// (overlap x 4096) / S in a destination pixel. A destination pixel is the sum
// of value x weightX x weightY over the source pixels it overlaps, shifted
// right by 24.
//
// The sum is separable, so each source row is first reduced to the
// destination's columns (partial sums below 2^20) and the rows are then
// combined with the vertical weights; integer sums are exact whatever the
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

// One source row reduced to the destination's columns: value x weightX.
void sumRow(const uint8_t* row, const std::vector<Contribution>& xs, uint32_t* sums, int dstWidth) {
  std::memset(sums, 0, (size_t)dstWidth * 3 * sizeof(uint32_t));
  for (const Contribution& c : xs) {
    const uint8_t* p = row + (size_t)c.src * 3;
    uint32_t* q = sums + (size_t)c.dst * 3;
    q[0] += p[0] * c.weight;
    q[1] += p[1] * c.weight;
    q[2] += p[2] * c.weight;
  }
}

}  // namespace

int resampleImage(const uint8_t* src, int srcWidth, int srcHeight, uint8_t** dst, int dstWidth,
                  int dstHeight) {
  if (!src || !dst || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return 0;
  if ((dstWidth < srcWidth && dstHeight > srcHeight) ||
      (dstHeight < srcHeight && dstWidth > srcWidth))
    return 0;  // one axis would shrink while the other grows
  // Keeps every stride and size well inside int and size_t arithmetic.
  constexpr int kMaxSide = 1 << 16;
  if (srcWidth > kMaxSide || srcHeight > kMaxSide || dstWidth > kMaxSide || dstHeight > kMaxSide)
    return 0;

  const size_t srcStride = (size_t)rgbRowStride(srcWidth);
  const size_t dstStride = (size_t)rgbRowStride(dstWidth);
  size_t bytes = dstStride * (size_t)dstHeight;
  bytes = (bytes + 127) & ~(size_t)127;  // aligned_alloc wants a multiple of the alignment
  auto* out = static_cast<uint8_t*>(std::aligned_alloc(128, bytes));
  if (!out) return 0;

  const std::vector<Contribution> xs = axisContributions(srcWidth, dstWidth);
  const std::vector<Contribution> ys = axisContributions(srcHeight, dstHeight);
  const size_t rowValues = (size_t)dstWidth * 3;
  std::vector<uint32_t> acc(rowValues);
  // The two most recent reduced source rows: consecutive destination rows
  // share at most one source row.
  std::vector<uint32_t> cache[2] = {std::vector<uint32_t>(rowValues), std::vector<uint32_t>(rowValues)};
  int cachedRow[2] = {-1, -1};
  int nextSlot = 0;

  auto reducedRow = [&](int y) -> const uint32_t* {
    for (int k = 0; k < 2; ++k)
      if (cachedRow[k] == y) return cache[k].data();
    int k = nextSlot;
    nextSlot ^= 1;
    sumRow(src + (size_t)y * srcStride, xs, cache[k].data(), dstWidth);
    cachedRow[k] = y;
    return cache[k].data();
  };

  size_t c = 0;
  for (int j = 0; j < dstHeight; ++j) {
    std::fill(acc.begin(), acc.end(), 0u);
    for (; c < ys.size() && ys[c].dst == j; ++c) {
      const uint32_t* row = reducedRow(ys[c].src);
      const uint32_t w = ys[c].weight;
      for (size_t v = 0; v < rowValues; ++v) acc[v] += row[v] * w;
    }
    uint8_t* line = out + (size_t)j * dstStride;
    for (size_t v = 0; v < rowValues; ++v) line[v] = (uint8_t)(acc[v] >> 24);
    for (size_t v = rowValues; v < dstStride; ++v) line[v] = 0;
  }
  *dst = out;
  return 1;
}
