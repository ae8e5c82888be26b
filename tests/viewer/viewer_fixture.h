// A fresh virtual console with a USB stick and a display for the viewer's
// tests, and small JPEG files written onto the stick.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui_display/console_fixture.h"

class ViewerTest : public ConsoleTest {
 protected:
  void SetUp() override;
  void usePal();
  // Writes bytes as mass:/name (folders made as needed).
  void put(const std::string& name, const std::vector<uint8_t>& bytes);
  void put(const std::string& name, const std::string& text);
};

// A picture of one colour, or a smooth picture (red across, green down).
std::vector<uint8_t> solidJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b, bool progressive = false);
std::vector<uint8_t> gradient(int width, int height, bool progressive = false);
// A small picture whose header claims width x height.
std::vector<uint8_t> claimingSize(int width, int height);
// Encoded with libjpeg's other options: CMYK, arithmetic coding.
std::vector<uint8_t> cmykJpeg(int width, int height);
std::vector<uint8_t> arithmeticJpeg(int width, int height);
