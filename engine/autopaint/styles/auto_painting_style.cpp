#include "engine/autopaint/styles/auto_painting_style.h"

#include <cstring>

namespace {

AutoPaintingStyle make_init_style() {
  AutoPaintingStyle s;
  s.kind = kStyleSmartStrokes;
  s.smartStrokesStyle = 0;
  s.spareValue = 0x6666;
  s.strokeNumber = 12;
  s.randomness = 0x6666;
  s.pressure = 0x6666;
  s.scale = 0x6666;
  s.angle = 0x28354;  // about 0.8 pi
  s.radiusScale = 0x6666;
  s.density = 0x6666;
  return s;
}

AutoPaintingStyle make_default_style() {
  AutoPaintingStyle s;
  s.kind = kStyleSmartStrokes;
  s.smartStrokesStyle = 0;
  s.spareValue = 0x10000;
  s.strokeNumber = 0;
  s.randomness = 0xCCCD;  // 0.8
  s.randomPressure = 1;
  s.pressure = 0xD99A;  // 0.85
  s.randomScale = 1;
  s.scale = 0xC000;  // 0.75
  s.randomAngle = 1;
  s.angle = 0x32440;  // 3.1416
  s.radiusScale = 0xC000;
  s.density = 0x10000;
  return s;
}

struct StyleRow {
  const char* variant;
  SInt16 kind;
  SInt16 smartStrokesStyle;
  SInt16 strokeNumber;
  Fixed pressure;
  bool randomPressure;
  Fixed scale;
  bool randomScale;
  bool randomAngle;
  Fixed radiusScale;
  Fixed density;
  SInt16 edgeType;
  SInt16 colorItem;
  SInt16 spareIndex;
};

constexpr const char* kCategory = "AutoPainting Brushes";
constexpr Fixed kSpareValue = 0x8000;  // 0.5
constexpr Fixed kRandomness = 0xCCCD;  // 0.8
constexpr Fixed kAngle = 0x323AC;      // 3.1393, a little under pi

constexpr StyleRow kStyles[] = {
    {"Smeary Round", kStyleSmartStrokes, 6, 14, 0xD99A, true, 0xC000, true, true, 0xC000, 0x8000, 3, 11, 0},
    {"Impressionist Cloner", kStyleSmartStrokes, 7, 1, 0xD99A, true, 0xC000, true, true, 0xC000, 0x8000, 0, 15, 0},
    {"Captured Bristle", kStyleSmartStrokes, 9, 14, 0xD99A, true, 0xC000, true, true, 0xC000, 0x8000, 0, 12, 0},
    {"Opaque Acrylic", kStyleSmartStrokes, 4, 14, 0xD99A, true, 0xC000, true, true, 0xC000, 0x8000, 0, 12, 0},
    {"Simple Watercolor", kStyleSmartStrokes, 10, 14, 0xD99A, true, 0xC000, true, true, 0xC000, 0x8000, 3, 18, 0},
    {"New Simple Water", kStyleSmartStrokes, 3, 14, 0xD99A, true, 0xC000, true, true, 0xC000, 0x8000, 0, 11, 1},
    {"Thick and Thin Pencil", kStyleRandomStrokes, 1, 11, 0x999A, true, 0xC000, true, false, 0xC000, 0x10000, 3, 12,
     4},
    {"Thick and Thin Pencil", kStyleRandomStrokes, 8, 11, 0xE666, false, 0x10000, true, false, 0x10000, 0x10000, 3,
     13, 6},
    {"Grainy Variable Pencil", kStyleSmartStrokes, 2, 14, 0xD99A, true, 0xC000, true, true, 0xC000, 0x8000, 0, 19, 0},
    {"Square Grainy Pastel", kStyleSmartStrokes, 5, 1, 0xD99A, true, 0xC000, true, true, 0xC000, 0x8000, 0, 11, 8},
};

}  // namespace

const AutoPaintingStyle autopainting_init_style = make_init_style();
const AutoPaintingStyle autopainting_default_style = make_default_style();
AutoPaintingStyle custom_style = make_init_style();

AutoPaintingStylesList* AutoPaintingStylesList::instance() {
  static AutoPaintingStylesList* list = new AutoPaintingStylesList();
  return list;
}

void append_compiled_in_auto_painting_styles(AutoPaintingStylesList& list) {
  for (const StyleRow& row : kStyles) {
    AutoPaintingStyle s = autopainting_init_style;
    s.underpaintValue = 0;
    s.edgeType = row.edgeType;
    s.colorItem = row.colorItem;
    s.spareIndex = row.spareIndex;
    copy_brush_key(s.category, kCategory);
    copy_brush_key(s.variant, row.variant);
    s.kind = row.kind;
    s.smartStrokesStyle = row.smartStrokesStyle;
    s.spareValue = kSpareValue;
    s.strokeNumber = row.strokeNumber;
    s.randomness = kRandomness;
    s.randomPressure = row.randomPressure ? 1 : 0;
    s.pressure = row.pressure;
    s.randomScale = row.randomScale ? 1 : 0;
    s.scale = row.scale;
    s.randomAngle = row.randomAngle ? 1 : 0;
    s.angle = kAngle;
    s.radiusScale = row.radiusScale;
    s.density = row.density;
    list.append(s);
  }
}
