// JPEG decoding on libjpeg's classic interface, and the skin load.
#include "ui/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/cdvd.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/display.h"

namespace {

// Picture files are read whole; none that fits the decoded limit is larger.
constexpr int64_t kMaxPictureFileBytes = (int64_t)kMaxDecodedPictureBytes;
// The decoder's own working memory (progressive pictures keep every
// coefficient) is bounded too.
constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;

struct ErrorTrap {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void leaveDecoder(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1);
}

// Warnings about damaged data (level -1) end the decode: a truncated or
// corrupt picture is not shown half-grey. Stray bytes between markers are
// common in camera files and harmless.
void judgeMessage(j_common_ptr info, int level) {
  if (level == -1 && info->err->msg_code != JWRN_EXTRANEOUS_DATA) leaveDecoder(info);
}

void silence(j_common_ptr) {}

// Kept apart from C++ objects with destructors: a longjmp out of the decoder
// must skip nothing but plain data.
int decodeInto(const uint8_t* data, size_t size, uint8_t** pixelsOut, int* widthOut,
               int* heightOut) {
  jpeg_decompress_struct info;
  ErrorTrap trap;
  uint8_t* volatile pixels = nullptr;
  uint8_t* volatile row = nullptr;

  info.err = jpeg_std_error(&trap.base);
  trap.base.error_exit = leaveDecoder;
  trap.base.emit_message = judgeMessage;
  trap.base.output_message = silence;
  if (setjmp(trap.jump)) {
    jpeg_destroy_decompress(&info);
    std::free(pixels);
    std::free(row);
    return -1;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_mem_src(&info, const_cast<unsigned char*>(data), (unsigned long)size);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) leaveDecoder((j_common_ptr)&info);
  info.out_color_space = JCS_RGB;

  const int width = (int)(info.image_width & ~3u);
  const int height = (int)info.image_height;
  const uint64_t bytes = (uint64_t)width * (uint64_t)height * 3;
  if (width <= 0 || height <= 0 || bytes > kMaxDecodedPictureBytes)
    leaveDecoder((j_common_ptr)&info);

  jpeg_start_decompress(&info);
  if (info.output_components != 3 || (int)info.output_height != height ||
      (int)(info.output_width & ~3u) != width)
    leaveDecoder((j_common_ptr)&info);
  pixels = static_cast<uint8_t*>(std::malloc((size_t)bytes));
  const bool trimmed = (int)info.output_width != width;
  if (trimmed) row = static_cast<uint8_t*>(std::malloc((size_t)info.output_width * 3));
  if (!pixels || (trimmed && !row)) leaveDecoder((j_common_ptr)&info);

  const size_t stride = (size_t)width * 3;
  while (info.output_scanline < info.output_height) {
    uint8_t* target = pixels + (size_t)info.output_scanline * stride;
    if (trimmed) {
      JSAMPROW rows[1] = {row};
      if (jpeg_read_scanlines(&info, rows, 1) != 1) leaveDecoder((j_common_ptr)&info);
      std::memcpy(target, row, stride);
    } else {
      // Several rows per call when the decoder offers them.
      JSAMPROW rows[16];
      JDIMENSION want = std::min<JDIMENSION>(16, info.output_height - info.output_scanline);
      for (JDIMENSION k = 0; k < want; ++k) rows[k] = target + k * stride;
      if (jpeg_read_scanlines(&info, rows, want) == 0) leaveDecoder((j_common_ptr)&info);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::free(row);
  *pixelsOut = pixels;
  *widthOut = width;
  *heightOut = height;
  return 0;
}

// The whole file through the storage layer; empty on any failure.
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

FileBytes readPictureFile(const char* path) {
  FileBytes out;
  char devicePath[kMaxPath + 1];
  if (!path || !*path || std::strlen(path) > (size_t)kMaxPath) return out;
  if (resolveDevicePath(path, devicePath) < 0) return out;
  int fd = devOpen(devicePath, kOpenRead);
  if (fd < 0) return out;
  int64_t size = devSeek(fd, 0, SEEK_END);
  if (size > 0 && size <= kMaxPictureFileBytes && devSeek(fd, 0, SEEK_SET) == 0) {
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[(size_t)size]);
    int64_t done = 0;
    while (data && done < size) {
      int chunk = (int)std::min<int64_t>(size - done, 1 << 20);
      int got = devRead(fd, data.get() + done, chunk);
      if (got <= 0) break;
      done += got;
    }
    if (data && done == size) {
      out.data = std::move(data);
      out.size = (size_t)size;
    }
  }
  devClose(fd);
  return out;
}

JpegKindLoader gKindLoaders[4] = {};

bool startsWith(const char* text, std::string_view prefix) {
  return std::string_view(text).substr(0, prefix.size()) == prefix;
}

}  // namespace

void JpegPixelsFree::operator()(uint8_t* p) const { std::free(p); }

int decodeJpegMemory(const uint8_t* data, size_t size, JpegPicture* out) {
  if (!out) return -1;
  *out = JpegPicture{};
  if (!data || size == 0) return -1;
  uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  if (decodeInto(data, size, &pixels, &width, &height) < 0) return -1;
  out->pixels.reset(pixels);
  out->width = width;
  out->height = height;
  return 0;
}

int decodeJpegFile(const char* path, JpegPicture* out) {
  if (!out) return -1;
  *out = JpegPicture{};
  FileBytes file = readPictureFile(path);
  if (!file.data) return -1;
  return decodeJpegMemory(file.data.get(), file.size, out);
}

void finishJpegLoad(const char* path) {
  if (!path) return;
  if (startsWith(path, "cdfs")) cdStop();
  if (startsWith(path, "hdd0:/")) releaseMountSlot(0);
}

void setJpegKindLoader(int kind, JpegKindLoader loader) {
  if (kind == 2 || kind == 3) gKindLoaders[kind] = loader;
}

int loadJpegTexture(int kind, const char* path, int thumbIndex) {
  if (kind == 2 || kind == 3) return gKindLoaders[kind] ? gKindLoaders[kind](path, thumbIndex) : 0;
  if (kind != 0 && kind != 1) return 0;

  bool& loaded = kind == 0 ? gDisplay.skinLoaded : gDisplay.previewLoaded;
  GsTexture& texture = kind == 0 ? gDisplay.skin : gDisplay.preview;
  loaded = false;
  char skinPath[kSettingsPathLength + 1];
  std::memcpy(skinPath, gSettings.SKIN_FILE, sizeof skinPath);
  skinPath[kSettingsPathLength] = '\0';
  if (!skinPath[0] || !gDisplay.gs) return 0;

  JpegPicture picture;
  uint8_t* screen = nullptr;
  if (decodeJpegFile(skinPath, &picture) == 0 &&
      resampleImage(picture.pixels.get(), picture.width, picture.height, &screen, gLayout.width,
                    gLayout.height)) {
    texture = GsTexture{};
    texture.width = gLayout.width;
    texture.height = gLayout.height;
    texture.psm = kGsPsm24;
    texture.mem = screen;
    texture.filter = 0;
    gDisplay.gs->vramPointer = kind == 0 ? kVramSkin : kVramPreview;
    texture.vram = gsVramAlloc(gDisplay.gs, gsTextureSize(texture.width, texture.height, kGsPsm24), 1);
    gsTextureUpload(gDisplay.gs, &texture);
    std::free(screen);
    texture.mem = nullptr;
    loaded = true;
  }
  picture = JpegPicture{};
  finishJpegLoad(skinPath);
  return loaded ? 1 : 0;
}
