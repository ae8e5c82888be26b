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
#include "platform/starts_with.h"

// libjpeg reports errors by calling back into us; the callback jumps back to
// the setjmp of the call in progress. Every function that calls into the
// decoder sets that point itself and holds no C++ object with a destructor
// across the call, so a jump skips nothing but plain data.
struct ErrorTrap {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

struct JpegStream {
  jpeg_decompress_struct info;
  ErrorTrap trap;
  jpeg_progress_mgr progress;
  int width = 0;  // trimmed to a multiple of 4
  int height = 0;
  bool failed = false;
};

namespace {

// The decoder's own working memory (progressive pictures keep every
// coefficient) is bounded too.
constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;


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

// Every scan of a progressive picture passes over all of its coefficients,
// and the format allows files of thousands of tiny scans. Encoders write a
// dozen or so; a picture with more than this many is refused.
constexpr int kMaxScans = 64;

void checkScans(j_common_ptr info) {
  if (info->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
    leaveDecoder(info);
}

JpegKindLoader gKindLoaders[4] = {};

// Rows of the skin picture for the resampler, decoded as it asks for them.
// It asks in order and may ask again for the row before, so two are kept.
struct StreamRows {
  JpegStream* stream = nullptr;
  std::vector<uint8_t> rows[2];
  int rowIndex[2] = {-1, -1};
  int decoded = 0;
};

const uint8_t* fetchStreamRow(void* context, int y) {
  auto* s = static_cast<StreamRows*>(context);
  for (int k = 0; k < 2; ++k)
    if (s->rowIndex[k] == y) return s->rows[k].data();
  while (s->decoded <= y) {
    const int slot = s->decoded & 1;
    if (readJpegRow(s->stream, s->rows[slot].data()) < 0) return nullptr;
    s->rowIndex[slot] = s->decoded++;
  }
  return s->rowIndex[y & 1] == y ? s->rows[y & 1].data() : nullptr;
}

}  // namespace

JpegStream* openJpegStream(const uint8_t* data, size_t size, int* width, int* height) {
  return openJpegStreamAtScale(data, size, 1, width, height);
}

JpegStream* openJpegStreamAtScale(const uint8_t* data, size_t size, int scaleDenom, int* width,
                                  int* height) {
  if (!data || size == 0) return nullptr;
  if (scaleDenom != 1 && scaleDenom != 2 && scaleDenom != 4 && scaleDenom != 8) return nullptr;
  auto* s = new (std::nothrow) JpegStream;
  if (!s) return nullptr;
  jpeg_decompress_struct& info = s->info;
  info.err = jpeg_std_error(&s->trap.base);
  s->trap.base.error_exit = leaveDecoder;
  s->trap.base.emit_message = judgeMessage;
  s->trap.base.output_message = silence;
  if (setjmp(s->trap.jump)) {
    jpeg_destroy_decompress(&info);
    delete s;
    return nullptr;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaxDecoderMemory;
  s->progress.progress_monitor = checkScans;
  info.progress = &s->progress;
  jpeg_mem_src(&info, const_cast<unsigned char*>(data), (unsigned long)size);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) leaveDecoder((j_common_ptr)&info);
  info.out_color_space = JCS_RGB;
  // The whole picture's limits hold at any scale.
  const uint64_t fullWidth = info.image_width & ~3u;
  const uint64_t bytes = fullWidth * (uint64_t)info.image_height * 3;
  if (fullWidth == 0 || info.image_height == 0 || bytes > kMaxDecodedPictureBytes)
    leaveDecoder((j_common_ptr)&info);
  info.scale_num = 1;
  info.scale_denom = (unsigned)scaleDenom;
  jpeg_calc_output_dimensions(&info);
  s->width = (int)(info.output_width & ~3u);
  s->height = (int)info.output_height;
  if (s->width <= 0 || s->height <= 0) leaveDecoder((j_common_ptr)&info);
  jpeg_start_decompress(&info);
  if (info.output_components != 3 || (int)info.output_height != s->height ||
      (int)(info.output_width & ~3u) != s->width)
    leaveDecoder((j_common_ptr)&info);
  if (width) *width = s->width;
  if (height) *height = s->height;
  return s;
}

int readJpegSize(const uint8_t* data, size_t size, int* width, int* height) {
  if (!data || size == 0) return -1;
  // Only the header is read: no picture memory is taken.
  struct Probe {
    jpeg_decompress_struct info;
    ErrorTrap trap;
  };
  auto* p = new (std::nothrow) Probe;
  if (!p) return -1;
  p->info.err = jpeg_std_error(&p->trap.base);
  p->trap.base.error_exit = leaveDecoder;
  p->trap.base.emit_message = judgeMessage;
  p->trap.base.output_message = silence;
  int result = -1;
  if (setjmp(p->trap.jump) == 0) {
    jpeg_create_decompress(&p->info);
    jpeg_mem_src(&p->info, const_cast<unsigned char*>(data), (unsigned long)size);
    if (jpeg_read_header(&p->info, TRUE) == JPEG_HEADER_OK) {
      if (width) *width = (int)p->info.image_width;
      if (height) *height = (int)p->info.image_height;
      result = 0;
    }
  }
  jpeg_destroy_decompress(&p->info);
  delete p;
  return result;
}

int readJpegRow(JpegStream* s, uint8_t* row) {
  if (!s || !row || s->failed || s->info.output_scanline >= s->info.output_height) return -1;
  if (setjmp(s->trap.jump)) {
    s->failed = true;
    return -1;
  }
  JSAMPROW rows[1] = {row};
  if (jpeg_read_scanlines(&s->info, rows, 1) != 1) {
    s->failed = true;
    return -1;
  }
  return 0;
}

size_t jpegStreamRowBytes(const JpegStream* s) { return s ? (size_t)s->info.output_width * 3 : 0; }

int finishJpegStream(JpegStream* s) {
  if (!s || s->failed || s->info.output_scanline < s->info.output_height) return -1;
  if (setjmp(s->trap.jump)) {
    s->failed = true;
    return -1;
  }
  jpeg_finish_decompress(&s->info);
  return 0;
}

void closeJpegStream(JpegStream* s) {
  if (!s) return;
  jpeg_destroy_decompress(&s->info);
  delete s;
}

int resampleJpegStream(JpegStream* stream, int dstWidth, int dstHeight, uint8_t** dst) {
  if (!stream || !dst) return 0;
  *dst = nullptr;
  StreamRows rows;
  rows.stream = stream;
  for (auto& r : rows.rows) r.resize(jpegStreamRowBytes(stream));
  uint8_t* out = nullptr;
  if (!resampleRows(fetchStreamRow, &rows, stream->width, stream->height, &out, dstWidth, dstHeight))
    return 0;
  if (finishJpegStream(stream) < 0) {
    std::free(out);
    return 0;
  }
  *dst = out;
  return 1;
}

void JpegPixelsFree::operator()(uint8_t* p) const { std::free(p); }

int decodeJpegMemory(const uint8_t* data, size_t size, JpegPicture* out) {
  if (!out) return -1;
  *out = JpegPicture{};
  int width = 0, height = 0;
  JpegStream* s = openJpegStream(data, size, &width, &height);
  if (!s) return -1;
  const size_t stride = (size_t)width * 3;
  JpegPicture pic;
  pic.pixels.reset(static_cast<uint8_t*>(std::malloc(stride * height)));
  // Rows wider than the trimmed width are decoded aside and cut.
  std::vector<uint8_t> wide(jpegStreamRowBytes(s) > stride ? jpegStreamRowBytes(s) : 0);
  bool ok = pic.pixels != nullptr;
  for (int y = 0; ok && y < height; ++y) {
    uint8_t* target = pic.pixels.get() + stride * y;
    if (wide.empty()) {
      ok = readJpegRow(s, target) == 0;
    } else {
      ok = readJpegRow(s, wide.data()) == 0;
      if (ok) std::memcpy(target, wide.data(), stride);
    }
  }
  // Damage after the last row counts too.
  if (ok) ok = finishJpegStream(s) == 0;
  closeJpegStream(s);
  if (!ok) return -1;
  pic.width = width;
  pic.height = height;
  *out = std::move(pic);
  return 0;
}

std::vector<uint8_t> readPictureFile(const char* path) {
  std::vector<uint8_t> out;
  char devicePath[kMaxPath + 1];
  if (!path || !*path || std::strlen(path) > (size_t)kMaxPath) return out;
  if (resolveDevicePath(path, devicePath) < 0) return out;
  int fd = devOpen(devicePath, kOpenRead);
  if (fd < 0) return out;
  // No picture within the decoded limit has a larger file.
  int64_t size = devSeek(fd, 0, SEEK_END);
  if (size > 0 && (uint64_t)size <= kMaxDecodedPictureBytes && devSeek(fd, 0, SEEK_SET) == 0) {
    std::vector<uint8_t> data((size_t)size);
    int64_t done = 0;
    while (done < size) {
      int chunk = (int)std::min<int64_t>(size - done, 1 << 20);
      int got = devRead(fd, data.data() + done, chunk);
      if (got <= 0) break;
      done += got;
    }
    if (done == size) out = std::move(data);
  }
  devClose(fd);
  return out;
}

int decodeJpegFile(const char* path, JpegPicture* out) {
  if (!out) return -1;
  *out = JpegPicture{};
  std::vector<uint8_t> file = readPictureFile(path);
  if (file.empty()) return -1;
  return decodeJpegMemory(file.data(), file.size(), out);
}

void finishJpegLoad(const char* path) {
  if (!path) return;
  if (startsWith(path, "cdfs")) cdStop();
  if (startsWith(path, "hdd0:/")) releaseMountSlot(0);
}

void setJpegKindLoader(int kind, JpegKindLoader loader) {
  if (kind == 2 || kind == 3) gKindLoaders[kind] = loader;
}

namespace {

// The skin picture resampled to the screen, decoded row by row as the
// resampler consumes it (the same bytes as decoding it whole first, without
// holding the whole picture). Null on any failure.
uint8_t* decodeSkinToScreen(const char* path) {
  std::vector<uint8_t> file = readPictureFile(path);
  JpegStream* stream = openJpegStream(file.data(), file.size(), nullptr, nullptr);
  if (!stream) return nullptr;
  uint8_t* screen = nullptr;
  if (!resampleJpegStream(stream, gLayout.width, gLayout.height, &screen)) screen = nullptr;
  closeJpegStream(stream);
  return screen;
}

}  // namespace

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

  if (uint8_t* screen = decodeSkinToScreen(skinPath)) {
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
  finishJpegLoad(skinPath);
  return loaded ? 1 : 0;
}
