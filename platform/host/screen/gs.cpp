// A software graphics chip behind the graphics kit's operations: a 4 MiB
// video memory holding the frame buffer (at 0) and the textures, and a
// one-shot queue drawn when the frame is executed. Textured drawing reads
// video memory at draw time, so overlapping uploads overwrite each other as
// they do on the console.
#include "platform/gs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/host/system/console.h"
#include "platform/host/screen/frame_host.h"
#include "platform/host/screen/gs_host.h"

namespace {

enum class OpKind { Clear, Fill, Line, Textured };

struct Op {
  OpKind kind;
  float x1, y1, x2, y2;
  float u1, v1, u2, v2;
  GsColour colour;
  GsTexture texture;  // copied: the program may reuse its record
  // Alpha blending as it was set when the primitive was queued: the console
  // takes it into each primitive, so switching it off afterwards does not
  // change what was queued before.
  bool blend = false;
};

struct Chip {
  std::vector<uint8_t> vram = std::vector<uint8_t>(kGsVramSize);
  GsContext context;
  bool contextMade = false;
  std::vector<Op> queue;
  GsHostRegisters registers;
  // What the display shows: frame buffer geometry of the last executed frame.
  int shownWidth = 640, shownHeight = 448;
  bool shownHalved = false;
};

Chip& chip() {
  static Chip c;
  return c;
}

inline uint32_t* fbWords() { return reinterpret_cast<uint32_t*>(chip().vram.data()); }

bool halved(const GsContext& gs) { return gs.interlace == 0; }
int fbLines(const GsContext& gs) { return halved(gs) ? gs.height / 2 : gs.height; }

inline uint32_t packColour(GsColour c) { return (uint32_t)(c & 0xFFFFFFFFu); }

inline uint32_t blend(uint32_t src, uint32_t dst, unsigned alpha) {
  // Alpha 0x80 is opaque; floor((src - dst) * a / 128) + dst per channel,
  // which equals (src * a + dst * (128 - a)) >> 7: never negative and below
  // 2^16, so red and blue are worked out side by side in one word.
  const uint32_t a = std::min(alpha, 0x80u), b = 0x80u - a;
  const uint32_t rb = (((src & 0x00FF00FFu) * a + (dst & 0x00FF00FFu) * b) >> 7) & 0x00FF00FFu;
  const uint32_t g = (((src & 0x0000FF00u) * a + (dst & 0x0000FF00u) * b) >> 7) & 0x0000FF00u;
  return rb | g | (dst & 0xFF000000u);
}

void drawFill(const GsContext& gs, const Op& op) {
  float y1 = op.y1, y2 = op.y2;
  if (halved(gs)) { y1 /= 2; y2 /= 2; }
  int xa, xb, ya, yb;
  // Integer edges: a rectangle from x1 to x2 covers columns x1 .. x2-1.
  xa = std::max(0, (int)std::floor(std::min(op.x1, op.x2)));
  xb = std::min(gs.width, (int)std::floor(std::max(op.x1, op.x2)));
  ya = std::max(0, (int)std::floor(std::min(y1, y2)));
  yb = std::min(fbLines(gs), (int)std::floor(std::max(y1, y2)));
  uint32_t c = packColour(op.colour);
  uint32_t* fb = fbWords();
  for (int y = ya; y < yb; ++y) {
    uint32_t* row = fb + (size_t)y * gs.width;
    if (op.blend) {
      for (int x = xa; x < xb; ++x) row[x] = blend(c, row[x], c >> 24);
    } else {
      std::fill(row + xa, row + std::max(xa, xb), c);
    }
  }
}

void plot(const GsContext& gs, int x, int y, uint32_t c) {
  if (x < 0 || y < 0 || x >= gs.width || y >= fbLines(gs)) return;
  fbWords()[(size_t)y * gs.width + x] = c;
}

void drawLine(const GsContext& gs, const Op& op) {
  int x0 = (int)std::floor(op.x1), x1 = (int)std::floor(op.x2);
  float fy0 = op.y1, fy1 = op.y2;
  if (halved(gs)) { fy0 /= 2; fy1 /= 2; }
  int y0 = (int)std::floor(fy0), y1 = (int)std::floor(fy1);
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  uint32_t c = packColour(op.colour);
  for (int guard = 0; guard < 1 << 16; ++guard) {
    plot(gs, x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x0 += sx; }
    if (e2 <= dx) { err += dx; y0 += sy; }
  }
}

uint32_t texel(const GsTexture& t, int u, int v) {
  u = std::clamp(u, 0, std::max(0, t.width - 1));
  v = std::clamp(v, 0, std::max(0, t.height - 1));
  size_t addr = (size_t)t.vram + ((size_t)v * t.width + u) * 4;
  if (addr + 4 > kGsVramSize) return 0;
  uint32_t w;
  std::memcpy(&w, chip().vram.data() + addr, 4);
  if (t.psm == kGsPsm24) w = (w & 0x00FFFFFFu) | 0x80000000u;
  return w;
}

uint32_t sample(const GsTexture& t, float u, float v) {
  if (t.filter == 0) return texel(t, (int)std::floor(u), (int)std::floor(v));
  float fu = u - 0.5f, fv = v - 0.5f;
  int iu = (int)std::floor(fu), iv = (int)std::floor(fv);
  float au = fu - iu, av = fv - iv;
  uint32_t a = texel(t, iu, iv), b = texel(t, iu + 1, iv), c = texel(t, iu, iv + 1),
           d = texel(t, iu + 1, iv + 1);
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    float top = ((a >> s) & 0xFF) * (1 - au) + ((b >> s) & 0xFF) * au;
    float bot = ((c >> s) & 0xFF) * (1 - au) + ((d >> s) & 0xFF) * au;
    out |= (uint32_t)std::clamp((int)(top * (1 - av) + bot * av + 0.5f), 0, 255) << s;
  }
  return out;
}

// Texture coordinates per screen column and row, computed once per sprite
// with the same arithmetic a per-pixel walk would use, so the inner loops do
// no division and no clamping.
struct Axis {
  float start, span, from, to;  // screen edge and extent, texture coordinates at both edges
  float at(int i) const { return from + (i + 0.5f - start) * (to - from) / span; }
};

inline int clampIndex(int i, int size) { return std::clamp(i, 0, std::max(0, size - 1)); }

inline uint32_t tinted(uint32_t s, unsigned tr, unsigned tg, unsigned tb, unsigned ta) {
  unsigned r = std::min(255u, ((s & 0xFF) * tr) >> 7);
  unsigned g = std::min(255u, (((s >> 8) & 0xFF) * tg) >> 7);
  unsigned b = std::min(255u, (((s >> 16) & 0xFF) * tb) >> 7);
  unsigned a = std::min(255u, ((s >> 24) * ta) >> 7);
  return r | g << 8 | b << 16 | a << 24;
}

// The tint per channel as tables: (c * t) >> 7, at most 255.
struct TintTables {
  uint32_t channel[4][256];
  explicit TintTables(uint32_t tint) {
    for (int k = 0; k < 4; ++k) {
      const unsigned t = (tint >> (8 * k)) & 0xFF;
      for (unsigned c = 0; c < 256; ++c) channel[k][c] = std::min(255u, (c * t) >> 7) << (8 * k);
    }
  }
  uint32_t apply(uint32_t s) const {
    return channel[0][s & 0xFF] | channel[1][(s >> 8) & 0xFF] | channel[2][(s >> 16) & 0xFF] |
           channel[3][s >> 24];
  }
};

// One row of texels for a nearest-pixel sprite: `cols` holds each column's
// texel index within the texture row.
template <bool kTint, bool kBlend, bool k24>
void spanNearest(uint32_t* row, int xa, int xb, const uint32_t* texRow, const int* cols,
                 const TintTables& tint) {
  for (int x = xa; x < xb; ++x) {
    uint32_t s = texRow[cols[x - xa]];
    if constexpr (k24) s = (s & 0x00FFFFFFu) | 0x80000000u;
    if constexpr (kTint) s = tint.apply(s);
    if constexpr (kBlend) s = blend(s, row[x], s >> 24);
    row[x] = s;
  }
}

using SpanFn = void (*)(uint32_t*, int, int, const uint32_t*, const int*, const TintTables&);
template <bool kTint, bool kBlend>
SpanFn pickSpan(bool psm24) {
  return psm24 ? spanNearest<kTint, kBlend, true> : spanNearest<kTint, kBlend, false>;
}

void drawTextured(const GsContext& gs, const Op& op) {
  const GsTexture& t = op.texture;
  if (t.width <= 0 || t.height <= 0) return;
  float y1 = op.y1, y2 = op.y2;
  float scaleY = halved(gs) ? 2.0f : 1.0f;
  y1 /= scaleY; y2 /= scaleY;
  float xl = std::min(op.x1, op.x2), xr = std::max(op.x1, op.x2);
  float yt = std::min(y1, y2), yb = std::max(y1, y2);
  // Texture coordinates follow the corners as given, so swapped corners mirror.
  const Axis across{xl, xr - xl, op.x1 <= op.x2 ? op.u1 : op.u2, op.x1 <= op.x2 ? op.u2 : op.u1};
  const Axis down{yt, yb - yt, y1 <= y2 ? op.v1 : op.v2, y1 <= y2 ? op.v2 : op.v1};
  int xa = std::max(0, (int)std::floor(xl)), xb = std::min(gs.width, (int)std::floor(xr));
  int ya = std::max(0, (int)std::floor(yt)), yb2 = std::min(fbLines(gs), (int)std::floor(yb));
  if (xr <= xl || yb <= yt || xa >= xb || ya >= yb2) return;
  const uint32_t tint = packColour(op.colour);
  uint32_t* fb = fbWords();

  if (t.filter == 0) {
    // The whole texture inside video memory: rows are read directly.
    const uint64_t texBytes = (uint64_t)t.width * t.height * 4;
    if ((uint64_t)t.vram + texBytes <= kGsVramSize) {
      std::vector<int> cols((size_t)(xb - xa));
      for (int x = xa; x < xb; ++x)
        cols[(size_t)(x - xa)] = clampIndex((int)std::floor(across.at(x)), t.width);
      const bool plainTint = tint == 0x80808080u;
      const bool blendOn = op.blend;
      const bool psm24 = t.psm == kGsPsm24;
      SpanFn span = plainTint ? (blendOn ? pickSpan<false, true>(psm24) : pickSpan<false, false>(psm24))
                              : (blendOn ? pickSpan<true, true>(psm24) : pickSpan<true, false>(psm24));
      const uint32_t* tex = reinterpret_cast<const uint32_t*>(chip().vram.data() + t.vram);
      const TintTables tables(tint);
      for (int y = ya; y < yb2; ++y) {
        const int iv = clampIndex((int)std::floor(down.at(y)), t.height);
        span(fb + (size_t)y * gs.width, xa, xb, tex + (size_t)iv * t.width, cols.data(), tables);
      }
      return;
    }
  }
  const unsigned tr = tint & 0xFF, tg = (tint >> 8) & 0xFF, tb = (tint >> 16) & 0xFF, ta = tint >> 24;
  std::vector<float> us((size_t)(xb - xa));
  for (int x = xa; x < xb; ++x) us[(size_t)(x - xa)] = across.at(x);
  for (int y = ya; y < yb2; ++y) {
    const float v = down.at(y);
    uint32_t* row = fb + (size_t)y * gs.width;
    for (int x = xa; x < xb; ++x) {
      const uint32_t c = tinted(sample(t, us[(size_t)(x - xa)], v), tr, tg, tb, ta);
      row[x] = op.blend ? blend(c, row[x], c >> 24) : c;
    }
  }
}

void drawClear(const GsContext& gs, const Op& op) {
  uint32_t c = packColour(op.colour);
  std::fill(fbWords(), fbWords() + (size_t)gs.width * fbLines(gs), c);
}

void push(Op op) {
  op.blend = chip().context.primAlphaEnable != 0;
  chip().queue.push_back(op);
}

}  // namespace

GsContext* gsInitContext(int mode, size_t, size_t) {
  Chip& c = chip();
  c.context = GsContext{};
  c.context.mode = mode;
  c.context.height = mode == kGsModePal ? 512 : 448;
  c.contextMade = true;
  return &c.context;
}

void gsDmaInit(int, const int*, int) {}

void gsInitScreen(GsContext* gs) {
  Chip& c = chip();
  std::fill(c.vram.begin(), c.vram.begin() + 640 * 512 * 4, 0);
  gs->vramPointer = (uint32_t)(gs->width * gs->height * 4);
  c.registers.crtInterlace = gs->interlace;
  c.registers.crtMode = gs->mode;
  c.registers.crtField = gs->field;
  c.shownWidth = gs->width;
  c.shownHeight = gs->height;
  c.shownHalved = halved(*gs);
}

void gsSetOneShotMode(GsContext*) {}

void gsClear(GsContext*, GsColour colour) {
  push(Op{OpKind::Clear, 0, 0, 0, 0, 0, 0, 0, 0, colour, {}});
}

void gsFillRect(GsContext*, float x1, float y1, float x2, float y2, int, GsColour colour) {
  push(Op{OpKind::Fill, x1, y1, x2, y2, 0, 0, 0, 0, colour, {}});
}

void gsLine(GsContext*, float x1, float y1, float x2, float y2, int, GsColour colour) {
  push(Op{OpKind::Line, x1, y1, x2, y2, 0, 0, 0, 0, colour, {}});
}

void gsTexturedRect(GsContext*, const GsTexture* texture, float x1, float y1, float u1, float v1,
                    float x2, float y2, float u2, float v2, int, GsColour tint) {
  if (!texture) return;
  GsTexture t = *texture;
  t.mem = nullptr;
  push(Op{OpKind::Textured, x1, y1, x2, y2, u1, v1, u2, v2, tint, t});
}

uint32_t gsTextureSize(int width, int height, int) {
  if (width <= 0 || height <= 0) return 0;
  return (uint32_t)width * (uint32_t)height * 4u;  // 24-bit texels take a word each
}

uint32_t gsVramAlloc(GsContext* gs, uint32_t size, int) {
  uint32_t address = gs->vramPointer;
  gs->vramPointer += size;
  return address;
}

void gsTextureUpload(GsContext*, GsTexture* t) {
  if (!t || !t->mem || t->width <= 0 || t->height <= 0) return;
  Chip& c = chip();
  int bpp = t->psm == kGsPsm24 ? 3 : 4;
  for (int y = 0; y < t->height; ++y) {
    const uint8_t* src = t->mem + (size_t)y * t->width * bpp;
    for (int x = 0; x < t->width; ++x) {
      size_t addr = (size_t)t->vram + ((size_t)y * t->width + x) * 4;
      if (addr + 4 > kGsVramSize) return;  // the console would wrap; we stop
      uint8_t* d = c.vram.data() + addr;
      d[0] = src[x * bpp];
      d[1] = src[x * bpp + 1];
      d[2] = src[x * bpp + 2];
      d[3] = bpp == 4 ? src[x * bpp + 3] : 0x80;
    }
  }
}

void gsSyncFlip(GsContext*) {
  hostAdvanceToVblank();
  frameHostVsync();
}

void gsQueueExec(GsContext* gs) {
  Chip& c = chip();
  for (const Op& op : c.queue) {
    switch (op.kind) {
      case OpKind::Clear: drawClear(*gs, op); break;
      case OpKind::Fill: drawFill(*gs, op); break;
      case OpKind::Line: drawLine(*gs, op); break;
      case OpKind::Textured: drawTextured(*gs, op); break;
    }
  }
  c.queue.clear();
  c.shownWidth = gs->width;
  c.shownHeight = gs->height;
  c.shownHalved = halved(*gs);
  frameHostPresented();
}

std::vector<uint32_t> gsHostPicture(int* width, int* height) {
  Chip& c = chip();
  int w = c.shownWidth, h = c.shownHeight;
  std::vector<uint32_t> out((size_t)w * h);
  for (int y = 0; y < h; ++y) {
    int src = c.shownHalved ? y / 2 : y;
    std::memcpy(&out[(size_t)y * w], fbWords() + (size_t)src * w, (size_t)w * 4);
  }
  if (width) *width = w;
  if (height) *height = h;
  return out;
}

uint32_t gsHostPixel(int x, int y) {
  Chip& c = chip();
  if (x < 0 || y < 0 || x >= c.shownWidth || y >= c.shownHeight) return 0;
  int src = c.shownHalved ? y / 2 : y;
  return fbWords()[(size_t)src * c.shownWidth + x];
}

const uint8_t* gsHostVram() { return chip().vram.data(); }

void gsHostReset() {
  Chip& c = chip();
  std::fill(c.vram.begin(), c.vram.end(), 0);
  c.queue.clear();
  c.context = GsContext{};
  c.registers = GsHostRegisters{};
  c.shownWidth = 640;
  c.shownHeight = 448;
  c.shownHalved = false;
}

GsHostRegisters& gsHostRegisters() { return chip().registers; }
