// The brush definition record: construction, copying, predicates, names and the attribute table.
#include "engine/brush/definition/brush_attributes.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/definition/brush_names.h"
#include "engine/foundation/diagnostics/alerts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Only dab_type is set here; the callers count on the default constructor having cleared every
// other field, so that pen, stroke, source and flags start at 0 and cannot sway a predicate.
BrushDefinition WithDab(SInt32 dab) {
  BrushDefinition d;
  d.dab_type = dab;
  return d;
}

TEST(BrushDefinitionRecord, StartsAllZeroAndCopiesAsOneBlock) {
  BrushDefinition d;
  const BrushDefinition zero{};  // value-initialised: the padding between fields is zero too
  EXPECT_EQ(d.radius, 0.0f);
  EXPECT_EQ(d.xml_parser, nullptr);
  // The comparison covers the BrushDefinitionPacked base part only, which is why the buffer takes
  // its size from that type and the pointer is cast to it. xml_parser is checked by name instead.
  static const unsigned char kZeros[sizeof(BrushDefinitionPacked)] = {};
  EXPECT_EQ(std::memcmp(static_cast<BrushDefinitionPacked const*>(&zero), kZeros, sizeof kZeros), 0);
  // These two are globals, so the checks hold only while no earlier test in the same process
  // leaves values in them. A test that changes them has to put them back, as BrushEngineTest does
  // in TearDown.
  EXPECT_EQ(bdef.radius, 0.0f);
  EXPECT_EQ(built_bdef.dab_type, 0);

  d.radius = 7.5f;
  d.variant_name[0] = 2;
  d.variant_name[1] = 'a';
  d.variant_name[2] = 'b';
  d.private_data[43] = 0xAB;
  // The address of d serves as a recognisable non-null value. It is not a real parser and must
  // never be dereferenced; the test only compares it after the copy.
  d.xml_parser = reinterpret_cast<XML_ParserStruct*>(&d);
  BrushDefinition copy;
  copy = d;
  // Comparing raw bytes takes in the padding as well as the fields. An assignment that copied
  // field by field could leave different padding in the target and fail here although every field
  // matched.
  EXPECT_EQ(std::memcmp(static_cast<BrushDefinitionPacked*>(&copy), static_cast<BrushDefinitionPacked*>(&d),
                        sizeof(BrushDefinitionPacked)),
            0);
  EXPECT_EQ(copy.xml_parser, d.xml_parser);

  // The reference names the same object as copy, so this is a self-assignment. It must leave the
  // contents intact, which rules out an assignment that clears the target before reading the
  // source.
  BrushDefinition& self = copy;
  copy = self;
  EXPECT_EQ(copy.radius, 7.5f);
  EXPECT_EQ(copy.private_data[43], 0xAB);
}

// Predicates that depend on the dab type alone, as one character per dab type 0 to 26.
TEST(BrushDefinitionRecord, DabTypePredicates) {
  using Predicate = bool (BrushDefinition::*)() const;
  // The position in each string is the dab type. For example, is_liquid_ink_brush has ones at 14
  // to 18 and its bristle form at 14 to 17, so 18 is liquid ink without bristles; 23 stands apart
  // in the same way among the water colour types. Both 18 and 23 are set in
  // uses_airbrush_controls. A new dab type needs one more character in every row, plus new limits
  // in the loop below.
  const std::vector<std::pair<char const*, std::pair<Predicate, char const*>>> table = {
      //                                                 dab 0         1         2
      //                                                     012345678901234567890123456
      {"is_computed_brush", {&BrushDefinition::is_computed_brush, "000001111111111111111111111"}},
      {"is_eraser", {&BrushDefinition::is_eraser, "000010000000000000000000000"}},
      {"uses_hard_media", {&BrushDefinition::uses_hard_media, "100110000000000000000000000"}},
      {"uses_angle_variance", {&BrushDefinition::uses_angle_variance, "100110000000000000000000000"}},
      {"is_liquid_ink_brush", {&BrushDefinition::is_liquid_ink_brush, "000000000000001111100000000"}},
      {"is_liquid_ink_bristle_brush", {&BrushDefinition::is_liquid_ink_bristle_brush, "000000000000001111000000000"}},
      {"is_water_color_brush", {&BrushDefinition::is_water_color_brush, "000000000000000000011111000"}},
      {"is_water_color_bristle_brush",
       {&BrushDefinition::is_water_color_bristle_brush, "000000000000000000011110000"}},
      {"is_digital_oil_brush", {&BrushDefinition::is_digital_oil_brush, "000000000000000000000000111"}},
      {"is_palette_knife", {&BrushDefinition::is_palette_knife, "000000010000000010000100000"}},
      {"is_flat_brush", {&BrushDefinition::is_flat_brush, "000000100000000100001000010"}},
      {"is_bristle_spray_brush", {&BrushDefinition::is_bristle_spray_brush, "000000001000000001000010000"}},
      {"uses_airbrush_controls", {&BrushDefinition::uses_airbrush_controls, "000000001111100000100001000"}},
      {"is_computed_bristle_brush", {&BrushDefinition::is_computed_bristle_brush, "000001111000001111011110110"}},
      {"use_deformable_media", {&BrushDefinition::use_deformable_media, "000001111000001111011110110"}},
      {"uses_head_rotation", {&BrushDefinition::uses_head_rotation, "100111110000001110011100111"}},
      {"uses_feature_size", {&BrushDefinition::uses_feature_size, "000011111100001111111111110"}},
      {"uses_jitter", {&BrushDefinition::uses_jitter, "111111111111001111111111110"}},
  };
  for (auto const& [name, entry] : table) {
    // This has to be an ASSERT, because the loop indexes up to 26 and a shorter string would be
    // read past its end. A failure leaves the test before that happens.
    ASSERT_EQ(std::strlen(entry.second), 27u) << name;
    for (SInt32 dab = 0; dab <= 26; ++dab) {
      const BrushDefinition d = WithDab(dab);
      // The inner parentheses are required: a function call binds tighter than the .* operator, so
      // the member pointer must be applied to d first.
      EXPECT_EQ((d.*entry.first)(), entry.second[dab] == '1') << name << " for dab type " << dab;
    }
  }
}

TEST(BrushDefinitionRecord, PredicatesOfPenStrokeSourceAndFlags) {
  struct Case {
    SInt32 dab;
    SInt16 pen;
    SInt16 stroke;
    SInt16 source;
    bool grain;
    bool wet;
    bool resat;
  };
  // Several rows differ in one field, to show which input decides. Dab 13 with pen 4 has grain for
  // source 5 but not for source 0; with source 5 it loses grain again when the pen is 2. Pen 22 is
  // wet on dab 3 and not on dab 4.
  const Case cases[] = {
      {26, 2, 0, 0, true, false, false},    // the digital oil tool uses grain whatever its pen
      {26, 150, 0, 0, true, false, false},
      {24, 4, 0, 0, false, false, true},    // blend brushes never do
      {25, 4, 0, 0, false, false, true},
      {13, 2, 0, 5, false, false, true},    // rendered with pattern opacity: pen 2 is in the no-grain list
      {13, 4, 0, 5, true, false, true},
      {13, 4, 0, 0, false, false, true},    // rendered with another source is a computed brush
      {0, 2, 0, 0, false, false, true},
      {0, 4, 0, 0, true, false, true},
      {0, 36, 0, 0, false, false, true},
      {5, 4, 0, 0, false, false, true},
      {3, 22, 0, 0, true, true, true},      // wet pens on the engine's dab shapes
      {0, 23, 0, 0, false, true, true},
      {2, 24, 3, 0, true, true, false},     // an image hose stroke uses no resaturation
      {4, 22, 0, 0, true, false, true},     // not on the eraser
      {19, 1, 0, 0, false, true, true},     // every water colour brush is wet
      {11, 4, 0, 0, false, false, false},
  };
  for (Case const& c : cases) {
    // A new definition for each row keeps values of the previous case from leaking into this one.
    BrushDefinition d = WithDab(c.dab);
    d.pen_type = c.pen;
    d.stroke_type = c.stroke;
    d.brush_source = c.source;
    EXPECT_EQ(d.uses_grain(), c.grain) << "dab " << c.dab << " pen " << c.pen << " source " << c.source;
    EXPECT_EQ(d.is_wet_brush(), c.wet) << "dab " << c.dab << " pen " << c.pen;
    EXPECT_EQ(d.uses_resat(), c.resat) << "dab " << c.dab << " stroke " << c.stroke;
  }

  BrushDefinition d;
  // The loop runs past 39 so that both edges of the 35 to 39 range are tested from outside, at 34
  // and 40. The marker pens 38 and 39 lie inside that range, so a marker brush is also a digital
  // wet brush.
  for (SInt16 pen = 1; pen <= 45; ++pen) {
    d.pen_type = pen;
    EXPECT_EQ(d.is_digital_wet_brush(), pen >= 35 && pen <= 39) << pen;
    EXPECT_EQ(d.is_marker_brush(), pen == 38 || pen == 39) << pen;
  }
  // Plug-in codes begin at 100 for pens and 10 for strokes, so 99 and 9 are the last values below
  // them. Either code is enough on its own: pen 150 passes with stroke 9, and stroke 10 passes
  // with pen 2.
  d.pen_type = 99;
  d.stroke_type = 9;
  EXPECT_FALSE(d.plugin_brush_is_used());
  d.pen_type = 150;
  EXPECT_TRUE(d.plugin_brush_is_used());
  d.pen_type = 2;
  d.stroke_type = 10;
  EXPECT_TRUE(d.plugin_brush_is_used());

  // The predicate needs both a suitable dab type and the behavior flag. Camel hair fails until the
  // flag is set, and the airbrush fails although the flag is still set from the step before.
  BrushDefinition deformable = WithDab(kDabCamelHair);
  EXPECT_FALSE(deformable.is_deformable_brush());
  deformable.behavior_flags = static_cast<SInt32>(kBehaviorDeformableBrush);
  EXPECT_TRUE(deformable.is_deformable_brush());
  deformable.dab_type = kDabAirbrush;
  EXPECT_FALSE(deformable.is_deformable_brush());

  BrushDefinition squeeze;
  // The neutral squeeze value is 1, not the 0 a new definition holds, so all four fields must be
  // set first. A single one moved to 0.99 then turns the predicate on.
  squeeze.min_x_squeeze = squeeze.min_y_squeeze = squeeze.max_x_squeeze = squeeze.max_y_squeeze = 1.0f;
  EXPECT_FALSE(squeeze.uses_squeeze());
  squeeze.max_y_squeeze = 0.99f;
  EXPECT_TRUE(squeeze.uses_squeeze());
}

TEST(BrushNames, FormatsTheFilesNames) {
  EXPECT_EQ(format_dab_type(0), "Circular");
  EXPECT_EQ(format_dab_type(26), "DigitalOilTool");
  EXPECT_EQ(format_pen_type(39), "GrainMarkerOpacity");
  // The number after "Plugin-" is the code minus 100, even when that is negative: 5 - 100 = -95
  // produces the double hyphen, and 107 gives 7. Strokes subtract 10 instead, so 17 gives 7.
  EXPECT_EQ(format_pen_type(5), "Plugin--95");
  EXPECT_EQ(format_pen_type(107), "Plugin-7");
  EXPECT_EQ(format_stroke_type(3), "ImageHose");
  EXPECT_EQ(format_stroke_type(17), "Plugin-7");
  EXPECT_EQ(format_liquid_ink_type(0), "InkPlusColor");
  EXPECT_EQ(format_liquid_ink_type(9), "PresoftenedInkPlusColor");
  // A code above the last name gets the same text as code 0. The animators do likewise, with
  // "None" for both 0 and 12.
  EXPECT_EQ(format_liquid_ink_type(10), "InkPlusColor");
  EXPECT_EQ(format_animator(0), "None");
  EXPECT_EQ(format_animator(8), "Rotation");
  EXPECT_EQ(format_animator(12), "None");
  EXPECT_EQ(format_profile(13), "Wedge");
  EXPECT_EQ(format_clone_type(8), "PerspectiveClone4");
  // 0x21 has bits 0 and 5 set, and each contributes one name, joined by a vertical bar. Bits
  // without a name add neither text nor a separator.
  EXPECT_EQ(format_behavior_flags(0x21), "Grain|FullEdge");
  EXPECT_EQ(format_behavior_flags(1u << 20), "");  // bit 20 has no name
  EXPECT_EQ(format_brush_control_flags(0x80000001u), "CopyCloneSel|SpacingSize");
  EXPECT_EQ(format_brush_control_flags2(1u << 9), "AitbrushFlow");
  EXPECT_EQ(format_brush_control_flags2(0xFF), "");
  EXPECT_EQ(format_clone_flags(7), "CloneObeySourceSelection|CloneCopySourceSelection|Clone4PtTiling");
  EXPECT_EQ(format_z_drawing_mask(0xF), "DrawColor|DrawDepth|Invert|Subtract");
  EXPECT_EQ(format_pen_control_flags(0x303), "CurrentVariant|SaveColors|PluginBrush|PluginFloater");
  EXPECT_EQ(format_dab_flags(0x7F),
            "SinglePixel|NewFormat|PenPicture|PenSpeckle|PenStructuredClone|SaveRestoreDamping|SaveRestoreMouseParams");

  std::string name;
  // getid stops at the bar, and the result 13 is the bar's index when scanning starts at 0.
  EXPECT_EQ(getid("4PointCloning|x", 0, name), 13u);
  EXPECT_EQ(name, "4PointCloning");
  const std::string long_name(80, 'A');
  // The stored name is cut to 63 characters, but the result still counts all 80, so a caller that
  // moves on by it does not resume in the middle of the name.
  EXPECT_EQ(getid(long_name.c_str(), 0, name), 80u);
  EXPECT_EQ(name.size(), 63u);
  EXPECT_EQ(getid("|Grain", 0, name), 0u);
}

// Every name reads back as its code, and every named flag word as itself.
TEST(BrushNames, ConvertersReadBackWhatTheFormattersWrite) {
  // The sink is global and stays in place after the test unless it is reset at the end. The checks
  // in between are EXPECTs, which do not leave the function on failure, so that reset is reached.
  set_diagnostic_sink([](char const*) {});
  BrushDefinition d;
  using Converter = bool (BrushDefinition::*)(char const*, SInt32&);
  using Formatter = std::string (*)(SInt32);
  struct Codes {
    char const* field;
    Converter convert;
    Formatter format;
    std::vector<std::pair<SInt32, SInt32>> ranges;
  };
  // Ranges include both ends and list the codes that must survive a round trip. Pen 5 is among
  // them although it is written as "Plugin--95": the reader has to accept the negative number and
  // add 100 again. Liquid ink code 0 is left out, since its text is shared with code 10 and a name
  // can read back as one code only.
  const Codes codes[] = {
      {"dab-type", &BrushDefinition::string_to_dab_type, format_dab_type, {{0, 26}}},
      {"pen-type", &BrushDefinition::string_to_pen_type, format_pen_type, {{1, 39}, {100, 200}}},
      {"stroke-type", &BrushDefinition::string_to_stroke_type, format_stroke_type, {{0, 3}, {10, 110}}},
      {"brush-source", &BrushDefinition::string_to_brush_source, format_brush_source, {{0, 5}}},
      {"liquid-ink-type", &BrushDefinition::string_to_liquid_ink_type, format_liquid_ink_type, {{1, 9}}},
      {"profile", &BrushDefinition::string_to_profile, format_profile, {{1, 13}}},
      {"z-drawing-type", &BrushDefinition::string_to_z_drawing_type, format_z_drawing_type, {{0, 5}}},
      {"color-variability-type", &BrushDefinition::string_to_color_variability_type,
       format_color_variability_type, {{0, 3}}},
      {"clone-type", &BrushDefinition::string_to_clone_type, format_clone_type, {{0, 8}}},
      {"animator", &BrushDefinition::string_to_animator, format_animator, {{1, 11}}},
  };
  for (Codes const& c : codes) {
    for (auto [first, last] : c.ranges) {
      for (SInt32 code = first; code <= last; ++code) {
        // No listed code is negative, so a converter that reports success without storing a result
        // leaves -1 and fails the comparison.
        SInt32 out = -1;
        const std::string text = c.format(code);
        EXPECT_TRUE((d.*c.convert)(text.c_str(), out)) << c.field << " " << text;
        EXPECT_EQ(out, code) << c.field << " " << text;
      }
    }
  }

  using FlagFormatter = std::string (*)(UInt32);
  const std::vector<std::pair<Converter, FlagFormatter>> flags = {
      {&BrushDefinition::string_to_dab_flags, format_dab_flags},
      {&BrushDefinition::string_to_behavior_flags, format_behavior_flags},
      {&BrushDefinition::string_to_pen_control_flags, format_pen_control_flags},
      {&BrushDefinition::string_to_z_drawing_mask, format_z_drawing_mask},
      {&BrushDefinition::string_to_clone_flags, format_clone_flags},
      {&BrushDefinition::string_to_brush_control_flags, format_brush_control_flags},
      {&BrushDefinition::string_to_brush_control_flags2, format_brush_control_flags2},
  };
  int named_bits = 0;
  for (auto [convert, format] : flags) {
    UInt32 named = 0;
    for (int bit = 0; bit < 32; ++bit) {
      // Formatting one bit at a time finds out which bits have names, so the test needs no copy of
      // the masks. The unsigned 1u keeps the shift into bit 31 well defined.
      if (!format(1u << bit).empty()) named |= 1u << bit;
    }
    named_bits += __builtin_popcount(named);
    const std::string all = format(0xFFFFFFFFu);
    SInt32 out = 0;
    EXPECT_TRUE((d.*convert)(all.c_str(), out)) << all;
    // With every bit set, the text holds all names of the table, and reading it must return
    // exactly the named bits. The cast is needed because a set bit 31 makes the signed result
    // negative.
    EXPECT_EQ(static_cast<UInt32>(out), named) << all;
  }
  // 32 + 24 + 22 + 4 + 4 + 3 + 7 names in the seven flag tables.
  EXPECT_EQ(named_bits, 96);
  set_diagnostic_sink(nullptr);
}

TEST(BrushAttributeTable, CoversEveryFieldOnce) {
  int numbered = 0;
  int required = 0;
  std::set<std::string> names;
  std::map<int, int> fields;  // offset -> size
  for (int row = 0; row < kBrushAttributeRows; ++row) {
    BrushAttribute const& a = kBrushAttributes[row];
    // The name goes into a set of std::string next, and building a string from a null pointer is
    // undefined, so a null must end the test here.
    ASSERT_NE(a.name, nullptr) << "row " << row;
    EXPECT_TRUE(names.insert(a.name).second) << a.name;
    EXPECT_GE(a.element, 0);
    EXPECT_LT(a.element, kBrushParameterElementCount);
    // Skipped rows take up a place in the table but not in kBrushAttributeCount, so adding a row
    // means updating one or both constants depending on its form.
    if (a.form != BrushValueForm::kSkipped) ++numbered;
    if (a.required) ++required;
    const bool coded = a.form == BrushValueForm::kName || a.form == BrushValueForm::kFlagList;
    // The check works in both directions: names and flag lists must have a converter, and a row of
    // another form must not have one.
    EXPECT_EQ(coded, a.convert != nullptr) << a.name;
    // A row of size 0 has no field in the record and stays out of the overlap check. For the
    // others, emplace fails when two rows share an offset.
    if (a.size != 0) {
      EXPECT_TRUE(fields.emplace(a.offset, a.size).second) << a.name;
    }
    EXPECT_EQ(find_brush_attribute(a.element, a.name), row) << a.name;
  }
  EXPECT_EQ(numbered, kBrushAttributeCount);
  EXPECT_EQ(required, 99);
  // 165 fields, none overlapping another, all inside the record.
  EXPECT_EQ(fields.size(), 165u);
  int end = 0;
  // The map iterates in ascending offset order, so comparing each field with the end of the one
  // before is enough to find any overlap. Gaps are allowed, as alignment padding may lie between
  // fields.
  for (auto [offset, size] : fields) {
    EXPECT_GE(offset, end);
    end = offset + size;
  }
  EXPECT_LE(end, static_cast<int>(sizeof(BrushDefinitionPacked)));

  EXPECT_EQ(find_brush_attribute(3, "radius"), -1);  // "radius" belongs to the physical brush element
  SInt16 element = -1;
  EXPECT_TRUE(BrushDefinition::string_to_sub_element_number("tinvolo-classic", element));
  EXPECT_EQ(element, 11);
  EXPECT_TRUE(BrushDefinition::string_to_sub_element_number("format-control-parameters", element));
  EXPECT_EQ(element, 0);
  // Element names are matched with regard to case, so the capitalised form of a name accepted just
  // above is refused.
  EXPECT_FALSE(BrushDefinition::string_to_sub_element_number("Format-Control-Parameters", element));
}

}  // namespace
