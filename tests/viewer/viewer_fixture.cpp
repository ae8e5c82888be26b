/*
 * Sets up a fresh NTSC virtual console whose USB stick is a `mass` folder under the test
 * directory, and writes test files onto it. The same file builds the JPEG files the viewer tests
 * load: single-colour pictures, gradients, pictures with a patched header size, and CMYK or
 * arithmetic-coded ones.
 */
#include "viewer/viewer_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tools/jpeg_writer/jpeg_writer.h"
#include "ui/input.h"
#include "viewer/viewer_state.h"

void ViewerTest::SetUp() {
  ConsoleTest::SetUp();
  // The console is reset before the stick folder is made and the display started, and the input,
  // viewer and picture globals are cleared so no test sees another's state.
  resetConsole("ntsc", "usb_mass_driver");
  std::filesystem::create_directories(dir_ + "/mass");
  startDisplay();
  gInput = InputState{};
  gViewer = ViewerState{};
  gPicture = PictureState{};
}

void ViewerTest::usePal() {
  resetConsole("pal", "usb_mass_driver");
  std::filesystem::create_directories(dir_ + "/mass");
  // The true argument starts the display for the PAL console just reset.
  startDisplay(true);
}

void ViewerTest::put(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = dir_ + "/mass/" + name;
  // Parent folders are made first, so nested names like "P/SUB/d.jpg" can be written.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

void ViewerTest::put(const std::string& name, const std::string& text) {
  put(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> solidJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b, bool progressive) {
  std::vector<uint8_t> px((size_t)width * height * 3);
  for (size_t i = 0; i < px.size(); i += 3) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
  }
  return writeJpeg(px.data(), width, height, 3, 95, progressive);
}

std::vector<uint8_t> gradient(int width, int height, bool progressive) {
  std::vector<uint8_t> px((size_t)width * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &px[((size_t)y * width + x) * 3];
      // Red runs 0 to 255 across the picture: for width 640, x 639 gives 639*255/639 = 255. A
      // one-pixel width gives 0 instead of dividing by zero.
      p[0] = (uint8_t)(width > 1 ? x * 255 / (width - 1) : 0);
      p[1] = (uint8_t)(height > 1 ? y * 255 / (height - 1) : 0);
      p[2] = 128;
    }
  return writeJpeg(px.data(), width, height, 3, 95, progressive);
}

std::vector<uint8_t> claimingSize(int width, int height) {
  std::vector<uint8_t> j = solidJpeg(16, 16, 10, 20, 30);
  // The frame header (SOF0): FF C0, length, precision, height, width.
  for (size_t i = 0; i + 9 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] == 0xC0) {
      // Sizes are big-endian: height 16000 (0x3E80) becomes the bytes 0x3E and 0x80.
      j[i + 5] = (uint8_t)(height >> 8);
      j[i + 6] = (uint8_t)height;
      j[i + 7] = (uint8_t)(width >> 8);
      j[i + 8] = (uint8_t)width;
      break;
    }
  return j;
}

namespace {
std::vector<uint8_t> encodeWith(int width, int height, bool cmyk, bool arithmetic) {
  const int components = cmyk ? 4 : 3;
  std::vector<uint8_t> pixels((size_t)width * height * components);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c)
        pixels[((size_t)y * width + x) * components + c] = (uint8_t)((x * 40 + c * 60 + y) & 0xFF);
  return arithmetic ? writeArithmeticJpeg(pixels.data(), width, height, components)
                    : writeJpeg(pixels.data(), width, height, components, 75);
}
}  // namespace

std::vector<uint8_t> cmykJpeg(int width, int height) { return encodeWith(width, height, true, false); }
std::vector<uint8_t> arithmeticJpeg(int width, int height) { return encodeWith(width, height, false, true); }
