#include "engine/autopaint/styles/smart_strokes_style.h"

#include <cctype>
#include <cstring>
#include <span>
#include <string>

#include "engine/core/painting_style_config.h"

SmartStrokesPassColor parse_pass_color(const char* text) {
  SmartStrokesPassColor color;  // clone mode: keep
  if (text == nullptr || *text == '\0') return color;

  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "clone-on") {
    color.colorOrCloneMode = kPassCloneOn;
    return color;
  }
  if (lower == "clone-off") {
    color.colorOrCloneMode = kPassCloneOff;
    return color;
  }

  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) p += 2;
  UInt64 value = 0;
  int digits = 0;
  for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p, ++digits) {
    const int c = std::tolower(static_cast<unsigned char>(*p));
    value = value * 16 + static_cast<UInt64>(c <= '9' ? c - '0' : c - 'a' + 10);
    if (value > 0xFFFFFFFFu) return color;  // does not fit: no colour
  }
  if (digits == 0) return color;
  color.isCloneMode = 0;
  color.colorOrCloneMode = static_cast<UInt32>(value);
  return color;
}

void copy_brush_key(char (&to)[kBrushKeyLength], const char* from) {
  std::strncpy(to, from, kBrushKeyLength - 1);
  to[kBrushKeyLength - 1] = '\0';
}

SmartStrokesStylesList* SmartStrokesStylesList::sInstance = nullptr;

SmartStrokesStylesList* SmartStrokesStylesList::instance() {
  if (sInstance == nullptr) sInstance = new SmartStrokesStylesList();
  return sInstance;
}

void SmartStrokesStylesList::cleanupMemory() {
  delete sInstance;
  sInstance = nullptr;
}

namespace {

// A loop count: a compiled-in value, or the painting-style block's field it is copied from.
struct LoopSource {
  Fixed value;
  Fixed PaintingStyleConfig::*field;
};
constexpr LoopSource N(int loops) { return {loops << 16, nullptr}; }
constexpr LoopSource C(Fixed PaintingStyleConfig::*field) { return {0, field}; }

struct PassRow {
  const char* category;
  const char* variant;
  const char* colour;
  LoopSource loops;
  Fixed radius;
  Fixed length;
  Fixed min;
  Fixed max;
  Fixed jitter;
  Fixed search;
};

struct StyleRow {
  Fixed lowPassRadius;
  std::span<const PassRow> passes;
  bool lineDrawing = false;
};

constexpr Fixed F(int n) { return n << 16; }
constexpr Fixed kQuarter = 0x4000;
constexpr Fixed kOne = 0x10000;
constexpr Fixed kPlaybackFraction = kQuarter;
constexpr Fixed kGradientThreshold = F(15);
constexpr const char* kAutoPaintingBrushes = "AutoPainting Brushes";

// A pass with neither brush nor colour of its own.
constexpr PassRow P(LoopSource loops, Fixed radius, int length, int min, int max, Fixed jitter, Fixed search) {
  return {"", "", "", loops, radius, F(length), F(min), F(max), jitter, search};
}

using S = PaintingStyleConfig;

// Style 1: auto-painting style 7.
constexpr PassRow kStyle1[] = {
    P(N(10), -65535, 5, 2, 8, kQuarter, kOne),
};
// Style 2: auto-painting style 9.
constexpr PassRow kStyle2[] = {
    {"", "", "000000", C(&S::penAndInkPaintingLoop0), F(4), F(20), F(8), F(32), kQuarter, 6554},
    {"", "", "000000", C(&S::penAndInkPaintingLoop1), F(4), F(10), F(4), F(16), kQuarter, 9830},
    {"", "", "000000", C(&S::penAndInkPaintingLoop2), F(4), F(10), F(4), F(16), kQuarter, 13107},
};
// Style 3: auto-painting style 6.
constexpr PassRow kStyle3[] = {
    P(N(1), 0, 2, 2, 8, kQuarter, kOne),  P(N(1), 0, 3, 2, 8, kQuarter, kOne),
    P(N(1), 0, 4, 2, 8, kQuarter, 0xC000), P(N(2), 0, 5, 2, 8, kQuarter, 42598),
    P(N(4), 0, 5, 2, 8, kQuarter, 39322), P(N(7), 0, 5, 2, 8, kQuarter, 36045),
    P(N(1), 0, 5, 2, 8, kQuarter, 6554),  P(N(1), 0, 5, 2, 8, kQuarter, 6554),
    P(N(1), 0, 5, 2, 8, kQuarter, 6554),  P(N(1), 0, 5, 2, 8, kQuarter, 6554),
    P(N(1), 0, 5, 2, 8, kQuarter, 6554),
    {kAutoPaintingBrushes, "Soft Charcoal", "7f7f7f", N(100), 0, F(20), F(8), F(32), kOne, 6554},
};
// Style 4: auto-painting style 4.
constexpr PassRow kStyle4[] = {
    P(C(&S::illustrationPaintingLoop0), 0, 2, 2, 8, kQuarter, kOne),
    P(C(&S::illustrationPaintingLoop1), 0, 3, 2, 8, kQuarter, kOne),
    P(C(&S::illustrationPaintingLoop2), 0, 4, 2, 8, kQuarter, 0xC000),
    P(C(&S::illustrationPaintingLoop3), 0, 5, 2, 8, kQuarter, 42598),
    P(C(&S::illustrationPaintingLoop4), 0, 5, 2, 8, kQuarter, 39322),
    P(C(&S::illustrationPaintingLoop5), 0, 5, 2, 8, kQuarter, 36045),
    P(C(&S::illustrationPaintingLoop6), 0, 5, 2, 8, kQuarter, 34406),
    P(C(&S::illustrationPaintingLoop7), 0, 5, 2, 8, kQuarter, 0x8000),
};
// Style 5: auto-painting style 10.
constexpr PassRow kStyle5[] = {
    P(N(1), 0, 2, 2, 8, kQuarter, kOne),   P(N(1), 0, 3, 2, 8, kQuarter, kOne),
    P(N(1), 0, 4, 2, 8, kQuarter, 0xC000), P(N(2), 0, 5, 2, 8, kQuarter, 42598),
    P(N(4), 0, 5, 2, 8, kQuarter, 39322),  P(N(7), 0, 5, 2, 8, kQuarter, 36045),
    P(N(11), 0, 5, 2, 8, kQuarter, 34406), P(N(16), 0, 5, 2, 8, kQuarter, 0x8000),
};
// Style 6: auto-painting style 1.
constexpr PassRow kStyle6[] = {
    P(C(&S::oilPaintingLoop0), 0, 2, 2, 8, kQuarter, kOne),
    P(C(&S::oilPaintingLoop1), 0, 3, 2, 8, kQuarter, kOne),
    P(C(&S::oilPaintingLoop2), 0, 4, 2, 8, kQuarter, 0xC000),
    P(C(&S::oilPaintingLoop3), 0, 5, 2, 8, kQuarter, 42598),
    P(C(&S::oilPaintingLoop4), 0, 5, 2, 8, kQuarter, 39322),
    P(C(&S::oilPaintingLoop5), 0, 5, 2, 8, kQuarter, 36045),
    P(C(&S::oilPaintingLoop6), 0, 5, 2, 8, kQuarter, 34406),
    {kAutoPaintingBrushes, "Camel Oil Cloner", "", C(&S::oilPaintingLoop7), 0, F(5), F(2), F(8), kQuarter, 0x8000},
};
// Style 7: auto-painting style 2.
constexpr PassRow kStyle7[] = {
    P(C(&S::impressionistPaintingLoop0), 0, 2, 2, 8, kQuarter, kOne),
    P(C(&S::impressionistPaintingLoop1), 0, 3, 2, 8, kQuarter, kOne),
    P(C(&S::impressionistPaintingLoop2), 0, 4, 2, 8, kQuarter, 0xC000),
    P(C(&S::impressionistPaintingLoop3), 0, 5, 2, 8, kQuarter, 42598),
    P(C(&S::impressionistPaintingLoop4), 0, 5, 2, 8, kQuarter, 39322),
    P(C(&S::impressionistPaintingLoop5), 0, 5, 2, 8, kQuarter, 36045),
};
// Style 8: auto-painting style 8.
constexpr PassRow kStyle8[] = {
    P(N(6), 0, 2, 2, 8, kQuarter, kOne),   P(N(4), 0, 3, 2, 8, kQuarter, kOne),
    P(N(1), 0, 4, 2, 8, kQuarter, 0xC000), P(N(2), 0, 5, 2, 8, kQuarter, 42598),
    P(N(4), 0, 5, 2, 8, kQuarter, 39322),  P(N(7), 0, 5, 2, 8, kQuarter, 36045),
    P(N(11), 0, 5, 2, 8, kQuarter, 34406), P(N(16), 0, 5, 2, 8, kQuarter, kOne),
};
// Style 9: auto-painting style 3.
constexpr PassRow kStyle9[] = {
    P(C(&S::modernPaintingLoop0), 0, 2, 2, 8, kQuarter, kOne),
    P(C(&S::modernPaintingLoop1), 0, 3, 2, 8, kQuarter, kOne),
    P(C(&S::modernPaintingLoop2), 0, 4, 2, 8, kQuarter, 0xC000),
    P(C(&S::modernPaintingLoop3), 0, 5, 2, 8, kQuarter, 42598),
    P(C(&S::modernPaintingLoop4), 0, 5, 2, 8, kQuarter, 39322),
    P(C(&S::modernPaintingLoop5), 0, 5, 2, 8, kQuarter, 36045),
};
// Style 10: auto-painting style 5.
constexpr PassRow kStyle10[] = {
    P(N(1), 0, 2, 2, 8, kQuarter, kOne),   P(N(1), 0, 3, 2, 8, kQuarter, kOne),
    P(N(1), 0, 4, 2, 8, kQuarter, 0xC000), P(N(2), 0, 5, 2, 8, kQuarter, 42598),
    P(N(4), 0, 5, 2, 8, kQuarter, 39322),  P(N(7), 0, 5, 2, 8, kQuarter, 36045),
    P(N(11), 0, 5, 2, 8, kQuarter, 34406), P(N(16), 0, 5, 2, 8, kQuarter, 0x8000),
    P(N(16), 0, 5, 2, 8, kQuarter, 31130), P(N(16), 0, 5, 2, 8, kQuarter, 29491),
    P(N(16), 0, 5, 2, 8, kQuarter, 27853), P(N(16), 0, 5, 2, 8, kQuarter, 26214),
};

constexpr StyleRow kStyles[] = {
    {F(4), kStyle1}, {F(1), kStyle2, true}, {F(1), kStyle3}, {F(1), kStyle4}, {F(4), kStyle5},
    {F(4), kStyle6}, {F(4), kStyle7}, {F(4), kStyle8}, {F(4), kStyle9}, {F(4), kStyle10},
};

// A loop count of the block below 1.0 would round to 0 passes' worth or to "repeat until stopped", and the
// painting would never end: such values count as 1.
Fixed loop_count(const LoopSource& loops) {
  if (loops.field == nullptr) return loops.value;
  const Fixed value = smartStrokeStyleAppConfig.*loops.field;
  return value < kOne ? kOne : value;
}

}  // namespace

void append_compiled_in_smart_strokes_styles(SmartStrokesStylesList& list) {
  for (const StyleRow& row : kStyles) {
    SmartStrokesStyle style;
    style.lineDrawing = row.lineDrawing;
    for (const PassRow& pass : row.passes) {
      const int i = style.passCount;
      style.lowPassRadius[i] = row.lowPassRadius;
      style.strokeLength[i] = pass.length;
      style.minStrokeLength[i] = pass.min;
      style.maxStrokeLength[i] = pass.max;
      style.lengthJitter[i] = pass.jitter;
      style.playbackFraction[i] = kPlaybackFraction;
      style.gradientThreshold[i] = kGradientThreshold;
      style.searchFraction[i] = pass.search;
      style.loops[i] = loop_count(pass.loops);
      copy_brush_key(style.brushCategory[i], pass.category);
      copy_brush_key(style.brushVariant[i], pass.variant);
      style.brushRadius[i] = pass.radius;
      style.passColor[i] = parse_pass_color(pass.colour);
      ++style.passCount;
    }
    list.append(style);
  }
}
