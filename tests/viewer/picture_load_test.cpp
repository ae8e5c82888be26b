// Pictures and thumbnails from the stick: sizes, turns, video memory, and
// every kind of bad file refused without a texture left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools/jpeg_writer/jpeg_writer.h"
#include "ui/jpeg.h"
#include "viewer/picture_load.h"
#include "viewer/picture_math.h"
#include "viewer/picture_view.h"
#include "viewer/viewer_fixture.h"
#include "viewer/viewer_state.h"

namespace {

class PictureLoad : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    installViewerLoaders();
  }
  int load(const std::string& name, int rotation = 0, bool full = false) {
    std::snprintf(gViewer.picturePath, sizeof gViewer.picturePath, "mass:/%s", name.c_str());
    gViewer.rotation = rotation;
    gViewer.jpgFullScreen = full;
    return loadJpegTexture(2, gViewer.picturePath, 0);
  }
};

TEST_F(PictureLoad, SizesTexturesAndPlacesThemInVideoMemory) {
  put("wide.jpg", gradient(640, 480));
  put("tall.jpg", gradient(480, 640));
  struct Case {
    const char* name;
    int rotation;
    bool full;
    int tw, th, pw, ph;
    uint32_t vram;
  } cases[] = {
      {"wide.jpg", 0, false, 640, 512, 640, 480, kVramViewer},
      {"tall.jpg", 0, false, 512, 640, 480, 640, kVramViewer},
      {"wide.jpg", 1, false, 512, 640, 480, 640, kVramViewer},  // a quarter turn exchanges both
      {"wide.jpg", 3, true, 696, 928, 480, 640, kVramSkin},
      {"wide.jpg", 2, false, 640, 512, 640, 480, kVramViewer},  // a half turn is left to the drawing
      {"tall.jpg", 0, true, 696, 928, 480, 640, kVramSkin},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(load(c.name, c.rotation, c.full), 1) << c.name << " " << c.rotation;
    EXPECT_TRUE(gPicture.loaded);
    EXPECT_EQ(gPicture.texture.width, c.tw) << c.name << " " << c.rotation;
    EXPECT_EQ(gPicture.texture.height, c.th);
    EXPECT_EQ(gPicture.textureWidth, c.tw);
    EXPECT_EQ(gPicture.pictureWidth, c.pw);
    EXPECT_EQ(gPicture.pictureHeight, c.ph);
    EXPECT_NEAR(gPicture.aspect, pictureAspect(c.pw, c.ph, kTvNtsc), 1e-9);
    EXPECT_EQ(gPicture.texture.vram, c.vram);
    EXPECT_EQ(gPicture.texture.psm, kGsPsm24);
    EXPECT_EQ(gPicture.texture.mem, nullptr);
    // Nothing is put past the end of video memory.
    EXPECT_LE((uint64_t)c.vram + (uint64_t)c.tw * c.th * 4, (uint64_t)kGsVramSize);
  }
}

TEST_F(PictureLoad, QuarterTurnShowsTheRightCornerOnTop) {
  // Red grows to the right, green downwards: turned clockwise, the bottom-left
  // (green, no red) comes to the top-left.
  put("wide.jpg", gradient(640, 480));
  PreparedPicture p;
  ASSERT_EQ(preparePicture("mass:/wide.jpg", 1, false, kTvNtsc, &p), 0);
  ASSERT_EQ(p.textureWidth, 512);
  const uint8_t* topLeft = p.pixels.get();
  EXPECT_LT(topLeft[0], 30);
  EXPECT_GT(topLeft[1], 225);
  const uint8_t* topRight = p.pixels.get() + (size_t)(p.textureWidth - 1) * 3;
  EXPECT_LT(topRight[0], 30);
  EXPECT_LT(topRight[1], 30);
}

TEST_F(PictureLoad, BadPicturesAreRefusedAndLeaveNoTexture) {
  const std::vector<uint8_t> good = gradient(320, 240);
  put("good.jpg", good);
  put("truncated.jpg", std::vector<uint8_t>(good.begin(), good.begin() + (long)good.size() / 2));
  put("text.jpg", std::string("this is no picture\n"));
  put("empty.jpg", std::string());
  put("one.jpg", gradient(1, 1));
  put("three.jpg", gradient(3, 50));  // trimmed to no width at all
  put("huge.jpg", claimingSize(16000, 16000));
  put("widest.jpg", claimingSize(65535, 65535));
  put("zero.jpg", claimingSize(0, 100));
  for (const char* bad : {"truncated.jpg", "text.jpg", "empty.jpg", "one.jpg", "three.jpg", "huge.jpg",
                          "widest.jpg", "zero.jpg", "missing.jpg"}) {
    ASSERT_EQ(load("good.jpg"), 1);
    EXPECT_EQ(load(bad), 0) << bad;
    EXPECT_FALSE(gPicture.loaded) << bad;
    EXPECT_EQ(gPicture.pictureWidth, 0) << bad;
  }
}

TEST_F(PictureLoad, OtherEncodingsLoadOrAreRefusedCleanly) {
  put("progressive.jpg", gradient(800, 600, true));
  put("arith.jpg", arithmeticJpeg(320, 240));
  put("cmyk.jpg", cmykJpeg(320, 240));
  put("strip.jpg", gradient(10000, 1));
  put("column.jpg", gradient(4, 10000));
  EXPECT_EQ(load("progressive.jpg"), 1);
  EXPECT_EQ(gPicture.pictureWidth, 800);
  // Arithmetic coding is decoded; CMYK has no conversion to RGB in the
  // decoder and is refused whole.
  EXPECT_EQ(load("arith.jpg"), 1);
  EXPECT_EQ(gPicture.pictureWidth, 320);
  EXPECT_EQ(load("cmyk.jpg"), 0);
  EXPECT_FALSE(gPicture.loaded);
  // Extreme shapes are resampled in two steps, one axis at a time.
  EXPECT_EQ(load("strip.jpg"), 1);
  EXPECT_EQ(gPicture.texture.width, 640);
  EXPECT_GT(gPicture.aspect, 0);
  EXPECT_EQ(load("column.jpg"), 1);
  EXPECT_EQ(gPicture.texture.height, 640);
  EXPECT_GT(gPicture.aspect, 0);
  const Margins m = pictureMargins(608, 362, gPicture.aspect);
  EXPECT_GE(m.x, 0);
}

// Each scan of a progressive picture is a pass over the whole picture: one of
// far more scans than encoders write is refused, an ordinary one shown.
TEST_F(PictureLoad, ProgressivePicturesOfTooManyScansAreRefused) {
  std::vector<uint8_t> grey(320 * 240);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = (uint8_t)(i * 13 + i / 320);
  put("scans20.jpg", writeJpegOfScans(grey.data(), 320, 240, 20));
  put("scans128.jpg", writeJpegOfScans(grey.data(), 320, 240, 128));
  EXPECT_EQ(load("scans20.jpg"), 1);
  EXPECT_EQ(gPicture.pictureWidth, 320);
  EXPECT_EQ(load("scans128.jpg"), 0);
  EXPECT_FALSE(gPicture.loaded);
}

TEST_F(PictureLoad, ThumbnailsOnlyWhereOneResampleCanMakeThem) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool made;
  } cases[] = {
      {"big.jpg", gradient(4000, 3000), true},
      {"small.jpg", gradient(64, 32), true},
      {"tiny.jpg", gradient(8, 8), true},         // grows both ways
      {"narrow.jpg", gradient(50, 100), false},   // grows across, shrinks down
      {"low.jpg", gradient(400, 20), false},
      {"one.jpg", gradient(1, 1), false},
      {"strip.jpg", gradient(10000, 1), false},
      {"column.jpg", gradient(1, 10000), false},
      {"progressive.jpg", gradient(1000, 800, true), true},
      {"broken.jpg", std::vector<uint8_t>(100, 0xFF), false},
  };
  for (const Case& c : cases) {
    put(c.name, c.bytes);
    PixelBuffer t = prepareThumbnail((std::string("mass:/") + c.name).c_str());
    EXPECT_EQ(t != nullptr, c.made) << c.name;
  }
}

TEST_F(PictureLoad, ReducedScaleThumbnailMatchesTheFullDecodeClosely) {
  put("big.jpg", gradient(2000, 1500));
  PixelBuffer reduced = prepareThumbnail("mass:/big.jpg");
  ASSERT_TRUE(reduced);
  JpegPicture whole;
  ASSERT_EQ(decodeJpegFile("mass:/big.jpg", &whole), 0);
  uint8_t* exact = nullptr;
  ASSERT_EQ(resampleImage(whole.pixels.get(), whole.width, whole.height, &exact, 64, 32), 1);
  int worst = 0;
  for (size_t i = 0; i < 64 * 32 * 3; ++i) worst = std::max(worst, std::abs(reduced[i] - exact[i]));
  std::free(exact);
  EXPECT_LE(worst, 4);
}

TEST_F(PictureLoad, FailedReloadShowsTheBackgroundOnlyNotTheOldPicture) {
  put("red.jpg", solidJpeg(640, 480, 250, 0, 0));
  ASSERT_EQ(load("red.jpg"), 1);
  gPicture.zoom = 1;
  gPicture.fadeLevel = 100;
  gSettings.GUI_Col_8_ABGR = gsRgba(0, 0, 200, 0);
  drawPicture();
  EXPECT_GT(pixel(320, 230) & 0xFF, 200u);
  // The file goes away and a turn reloads it.
  std::filesystem::remove(dir_ + "/mass/red.jpg");
  EXPECT_EQ(load("red.jpg", 1), 0);
  drawPicture();
  EXPECT_EQ(pixel(320, 230), 0xC80000u);
}

}  // namespace
