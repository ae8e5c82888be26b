// Loading the skin picture from a device: resampled to the screen, uploaded
// to its fixed place in video memory, and silently left out on any failure.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "console_fixture.h"
#include "jpeg_fixture.h"
#include "ui/jpeg.h"

namespace {

// Each test gets the mass-storage driver and a mass folder in the console folder; putSkin writes
// its files there and names them as mass:/ paths.
class SkinLoad : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    resetConsole("ntsc", "usb_mass_driver");
    std::filesystem::create_directories(dir_ + "/mass");
    startDisplay();
  }
  // Writes bytes as mass:/name and makes it the skin file.
  void putSkin(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ + "/mass/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    setSkinPath("mass:/" + name);
  }
  static void setSkinPath(const std::string& path) {
    // Copies at most size - 1 bytes and zero-fills the rest of that span, so a shorter path
    // replaces all of the longer one before it.
    std::strncpy(gSettings.SKIN_FILE, path.c_str(), sizeof gSettings.SKIN_FILE - 1);
  }
};

// Each size, reduced or enlarged, ends as a 640 x 448 RGB24 texture at kVramSkin. With brightness
// 50 the tint is neutral, so the screen shows the gradient's red rising to the right and green
// rising downwards.
TEST_F(SkinLoad, SmallerAndLargerPicturesFillTheScreen) {
  for (auto [w, h] : {std::pair{320, 224}, {1280, 896}, {640, 448}}) {
    putSkin("skin.jpg", gradientJpeg(w, h));
    ASSERT_EQ(loadJpegTexture(0, nullptr, 0), 1) << w;
    EXPECT_TRUE(skinLoaded());
    EXPECT_EQ(gDisplay.skin.width, 640);
    EXPECT_EQ(gDisplay.skin.height, 448);
    EXPECT_EQ(gDisplay.skin.vram, kVramSkin);
    EXPECT_EQ(gDisplay.skin.psm, kGsPsm24);
    EXPECT_EQ(gDisplay.skin.mem, nullptr);  // pixels are freed after the upload
  }
  gSettings.SKIN_Brightness = 50;
  clearScreen(kBlue);
  showFrame();
  // Red grows to the right and green downwards, as in the picture.
  EXPECT_LT(pixel(5, 200) & 0xFF, 20u);
  EXPECT_GT(pixel(635, 200) & 0xFF, 235u);
  EXPECT_LT(pixel(300, 5) >> 8 & 0xFF, 20u);
  EXPECT_GT(pixel(300, 443) >> 8 & 0xFF, 235u);
}

// The PAL screen is 512 lines, so 320 x 256 is enlarged to 640 x 512.
TEST_F(SkinLoad, PalScreenGetsATallerSkin) {
  resetConsole("pal", "usb_mass_driver");
  startDisplay(true);
  putSkin("skin.jpg", gradientJpeg(320, 256));
  ASSERT_EQ(loadJpegTexture(0, nullptr, 0), 1);
  EXPECT_EQ(gDisplay.skin.height, 512);
}

// Each case first loads a good skin, so a failure must also clear a skin already loaded. substr(6)
// takes the file name after "mass:/".
TEST_F(SkinLoad, FailuresLeaveTheSkinUnloaded) {
  putSkin("good.jpg", gradientJpeg(320, 224));
  const std::vector<uint8_t> good = gradientJpeg(320, 224);
  const std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 3);
  struct Case {
    const char* what;
    std::string path;
    std::vector<uint8_t> bytes;  // written as the file when not empty
  };
  const Case cases[] = {
      {"mixed scaling", "mass:/wide.jpg", gradientJpeg(800, 400)},
      {"truncated", "mass:/cut.jpg", truncated},
      {"not a picture", "mass:/text.jpg", std::vector<uint8_t>(100, 'x')},
      {"missing", "mass:/none.jpg", {}},
      {"empty setting", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setSkinPath("mass:/good.jpg");
    ASSERT_EQ(loadJpegTexture(0, nullptr, 0), 1);
    if (!c.bytes.empty())
      putSkin(c.path.substr(6), c.bytes);
    else
      setSkinPath(c.path);
    std::memset(gSettings.SKIN_FILE + c.path.size(), 0, 8);
    EXPECT_EQ(loadJpegTexture(0, nullptr, 0), 0);
    EXPECT_FALSE(skinLoaded());
  }
  // With no skin left, clearing paints plain red.
  clearScreen(kRed);  // without a skin the colour is the background
  showFrame();
  EXPECT_EQ(pixel(100, 100), 0x0000FFu);
}

// Kind 1 loads the preview: it sets its own flag and not the skin's, and its place starts right
// after a skin area of PAL size, 640 x 512.
TEST_F(SkinLoad, PreviewHasItsOwnPlaceAndFlag) {
  putSkin("skin.jpg", gradientJpeg(320, 224));
  ASSERT_EQ(loadJpegTexture(1, nullptr, 0), 1);
  EXPECT_TRUE(skinPreviewLoaded());
  EXPECT_FALSE(skinLoaded());
  EXPECT_EQ(skinPreviewTexture().vram, kVramPreview);
  // The preview ends where the viewer's memory starts.
  EXPECT_LE(kVramPreview, kVramViewer);
  EXPECT_EQ(kVramSkin + gsTextureSize(640, 512, kGsPsm24), kVramPreview);
}

// Records what the loader was given and reports success.
int gSeenThumb = -1;
std::string gSeenPath;
int fakeThumbLoader(const char* path, int thumbIndex) {
  gSeenPath = path;
  gSeenThumb = thumbIndex;
  return 1;
}

// Kind 3 goes to whatever loader is registered for it, with the path and thumbnail index
// unchanged; before registration it gives 0, and kinds 2 and 7, with no loader, give 0.
TEST_F(SkinLoad, ViewerKindsGoToTheViewersLoader) {
  EXPECT_EQ(loadJpegTexture(3, "mass:/a.jpg", 4), 0);  // nobody registered yet
  setJpegKindLoader(3, fakeThumbLoader);
  EXPECT_EQ(loadJpegTexture(3, "mass:/a.jpg", 4), 1);
  EXPECT_EQ(gSeenPath, "mass:/a.jpg");
  EXPECT_EQ(gSeenThumb, 4);
  EXPECT_EQ(loadJpegTexture(2, "mass:/a.jpg", 0), 0);
  setJpegKindLoader(3, nullptr);
  EXPECT_EQ(loadJpegTexture(7, "mass:/a.jpg", 0), 0);
}

// Reads the file through the mass:/ path; width 22 is cut to 20; a missing file or an empty path
// gives -1.
TEST_F(SkinLoad, DecodesAFileThroughTheStorageLayer) {
  std::vector<uint8_t> file = gradientJpeg(22, 10);
  std::ofstream(dir_ + "/mass/p.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), (std::streamsize)file.size());
  JpegPicture pic;
  ASSERT_EQ(decodeJpegFile("mass:/p.jpg", &pic), 0);
  EXPECT_EQ(pic.width, 20);
  EXPECT_EQ(pic.height, 10);
  EXPECT_EQ(decodeJpegFile("mass:/nothing.jpg", &pic), -1);
  EXPECT_EQ(decodeJpegFile("", &pic), -1);
}

}  // namespace
