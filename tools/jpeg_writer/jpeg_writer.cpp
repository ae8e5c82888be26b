/*
 * Turns raw pixel rows into JPEG bytes in memory through libjpeg. Every public writer goes through
 * compress. compress sets up a compressor that writes into a memory buffer the library allocates.
 * It applies the defaults, then the quality, then any arithmetic coding, progression or scan
 * script. It then feeds the rows one at a time and copies the finished buffer into a vector before
 * freeing it. writeJpegOfScans builds its own scan script for one grey component.
 */
#include "tools/jpeg_writer/jpeg_writer.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// Compresses the picture; `script` (when not empty) replaces the library's
// scan order.
std::vector<uint8_t> compress(const uint8_t* pixels, int width, int height, int components, int quality,
                              bool progressive, const std::vector<jpeg_scan_info>& script,
                              bool arithmetic = false) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = (JDIMENSION)width;
  info.image_height = (JDIMENSION)height;
  info.input_components = components;
  // The colour space comes from the byte count per pixel: 4 gives CMYK, 3 gives RGB, and any other
  // count gives grayscale.
  info.in_color_space = components == 4 ? JCS_CMYK : components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  // libjpeg needs in_color_space set before jpeg_set_defaults, and the defaults must come before
  // the quality and scan settings, or they would be reset.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (arithmetic) info.arith_code = TRUE;
  if (progressive) jpeg_simple_progression(&info);
  if (!script.empty()) {
    // scan_info points into the caller's vector, which lives until compress returns.
    info.scan_info = script.data();
    info.num_scans = (int)script.size();
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Rows are packed with no padding: with width 320 and 3 components, scanline 2 starts at byte
    // 1920.
    JSAMPROW row = const_cast<uint8_t*>(pixels + (size_t)info.next_scanline * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  // The buffer that jpeg_mem_dest allocated is released only after its bytes are copied out.
  std::free(buffer);
  return out;
}

}  // namespace

std::vector<uint8_t> writeJpeg(const uint8_t* pixels, int width, int height, int components,
                               int quality, bool progressive) {
  return compress(pixels, width, height, components, quality, progressive, {});
}

std::vector<uint8_t> writeArithmeticJpeg(const uint8_t* pixels, int width, int height, int components) {
  return compress(pixels, width, height, components, 75, false, {}, true);
}

std::vector<uint8_t> writeJpegOfScans(const uint8_t* grey, int width, int height, int scans) {
  // The DC and its refinement, and the 63 AC coefficients in `bands` bands,
  // each sent as a first half and a refinement: 2 + 2 * bands scans.
  const int bands = scans / 2 - 1 < 1 ? 1 : scans / 2 - 1 > 63 ? 63 : scans / 2 - 1;
  std::vector<jpeg_scan_info> script;
  auto scan = [&](int ss, int se, int ah, int al) {
    jpeg_scan_info i{};
    i.comps_in_scan = 1;
    i.Ss = ss, i.Se = se, i.Ah = ah, i.Al = al;
    script.push_back(i);
  };
  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0 (Ah 0, Al 1) sends the coefficients without their lowest bit. Pass 1 (Ah 1, Al 0)
    // refines that bit.
    scan(0, 0, pass, 1 - pass);
    // With 4 bands the AC ranges are 1-15, 16-31, 32-47 and 48-63, so together they cover 1..63
    // with no gap.
    for (int b = 0; b < bands; ++b) scan(1 + 63 * b / bands, 63 * (b + 1) / bands, pass, 1 - pass);
  }
  // The progressive flag stays false because the script itself defines the progression.
  return compress(grey, width, height, 1, 75, false, script);
}
