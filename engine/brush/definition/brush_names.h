// The brush definition file's names for the coded fields and flag bits of a brush definition.
//
// Each format_ routine gives the file's text of a code, or of a flag word (the names of its set bits
// joined by "|"). The reader finds a code by formatting the candidates and comparing, so these tables are
// the one place where the names live. Names are exact and case-sensitive.
#pragma once

#include "engine/foundation/types.h"

#include <string>

// Coded fields. A code without a name gives the text stated for each.
std::string format_dab_type(SInt32 code);         // 0..26; other codes: ""
std::string format_pen_type(SInt32 code);         // named codes; others "Plugin-" and code - 100
std::string format_stroke_type(SInt32 code);      // 0..3; others "Plugin-" and code - 10
std::string format_brush_source(SInt32 code);     // 0..5; other codes: ""
std::string format_liquid_ink_type(SInt32 code);  // 1..9; others "InkPlusColor"
std::string format_profile(SInt32 code);          // 1..13; other codes: ""
std::string format_z_drawing_type(SInt32 code);   // 0..5; other codes: ""
std::string format_color_variability_type(SInt32 code);  // 0..3; other codes: ""
std::string format_clone_type(SInt32 code);       // 0..8; other codes: ""
std::string format_animator(SInt32 code);         // 1..11; others "None"

// Flag words: the names of the set bits, lowest bit first, joined by "|"; unnamed bits are left out.
std::string format_dab_flags(UInt32 flags);
std::string format_behavior_flags(UInt32 flags);
std::string format_pen_control_flags(UInt32 flags);
std::string format_z_drawing_mask(UInt32 flags);
std::string format_clone_flags(UInt32 flags);
std::string format_brush_control_flags(UInt32 flags);
std::string format_brush_control_flags2(UInt32 flags);

// Appends `name` to `text` when `flags` has `mask` set, with a "|" first when text is not empty.
void test_append_mask(std::string& text, UInt32 flags, UInt32 mask, char const* name);

// Longest flag name compared; the rest of a longer name does not take part.
inline constexpr int kMaxFlagNameLength = 63;

// Cuts the next flag name out of `text` from `pos`: the run of letters, digits and "-" there (empty when
// none). `name` receives at most kMaxFlagNameLength characters of it; returns the whole run's length.
size_t getid(char const* text, size_t pos, std::string& name);
