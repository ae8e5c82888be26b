// Any bytes as a picture file: decoded at every scale and resampled both
// ways a picture or a thumbnail is, or refused; and a quarter turn of what
// was decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ui/display.h"
#include "ui/jpeg.h"
#include "viewer/picture_math.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int w = 0, h = 0;
  readJpegSize(data, size, &w, &h);
  for (int scale : {8, 4, 2, 1}) {
    int sw = 0, sh = 0;
    JpegStream* stream = openJpegStreamAtScale(data, size, scale, &sw, &sh);
    if (!stream) continue;
    // Small targets keep each run quick: a thumbnail, and a stretch across.
    uint8_t* out = nullptr;
    const bool thumb = scale != 1;
    if (resampleJpegStream(stream, thumb ? 64 : 16, thumb ? 32 : sh, &out)) {
      if (!thumb) {
        std::vector<uint8_t> turned((size_t)16 * sh * 3);
        rotateImage(out, 16, sh, turned.data(), 1);
      }
      std::free(out);
    }
    closeJpegStream(stream);
  }
  return 0;
}
