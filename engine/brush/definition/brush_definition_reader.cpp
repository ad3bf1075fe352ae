// Reading a brush definition file into a BrushDefinition, over expat.
#include "engine/brush/definition/brush_attributes.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/definition/brush_names.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/foundation/toolbox/numeric_conversion.h"
#include "engine/foundation/xml/xml_document.h"

#include <expat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

// Loads a brush from XML: expat calls the start handler for each element, which looks up each
// attribute's row in kBrushAttributes, and the row's form decides how the text is converted and
// where in the packed brush it lands. open_from_XML runs the sequence: set up the state, feed the
// stream, then validate, which fills in defaults for rows the file did not mention. Problems go
// through error(), which finds the parse state through expat's user data, keeps the details of the
// first problem and counts the rest. A bad value does not stop the parse; the count fails the file
// at the end, when some fields may already have been overwritten.
Fixed pdw_max_radius_log = 0;

namespace {

constexpr char kRootElement[] = "tinvolo-brush-definition";
// pi / 180 in single precision.
constexpr float kDegreesToRadians = 0.017453292f;
// Bounds the scaling loop in string_to_float to 35 multiplications; a larger exponent is reported
// instead of applied.
constexpr int kMaxExponent = 35;

constexpr int kAlertBrushFile = 540;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Writes v into a field of 1, 2 or 4 bytes.
void StoreInteger(void* field, size_t size, SInt32 v) {
  // Narrowing keeps the low bits, so 300 stored in one byte becomes 44. Any size other than 1 or 2
  // writes four bytes, so the table's size must match the real field or its neighbours are
  // overwritten.
  switch (size) {
    case 1: {
      const UInt8 b = static_cast<UInt8>(v);
      std::memcpy(field, &b, 1);
      break;
    }
    case 2: {
      const SInt16 s = static_cast<SInt16>(v);
      std::memcpy(field, &s, 2);
      break;
    }
    default:
      std::memcpy(field, &v, 4);
      break;
  }
}

// The code in [first, last] whose text is `text`; false when none matches.
bool FindCode(char const* text, SInt32 first, SInt32 last, std::string (*format)(SInt32), SInt32& out) {
  // Both ends are included and the comparison is exact, case included. If two codes formatted to
  // the same text the lower one would be returned. On failure out keeps its value, which the
  // callers rely on.
  for (SInt32 code = first; code <= last; ++code) {
    if (format(code) == text) {
      out = code;
      return true;
    }
  }
  return false;
}

// The single bit whose name is `name`, or 0.
UInt32 FindBit(std::string const& name, std::string (*format)(UInt32)) {
  // Tries each bit alone, lowest first, so the format function must give a single-bit mask the
  // same text that a file uses for that flag.
  for (int bit = 0; bit < 32; ++bit) {
    const UInt32 mask = 1u << bit;
    if (format(mask) == name) return mask;
  }
  return 0;
}

// "Plugin-" followed by a number n from 0 to 100. 0: read; 1: a character other than a digit (or no
// digit); 2: the number is above 100; -1: the text does not begin with "Plugin-".
int ReadPluginNumber(char const* text, SInt32& n) {
  static constexpr char kPrefix[] = "Plugin-";
  static constexpr size_t kPrefixLength = sizeof kPrefix - 1;
  if (std::strncmp(text, kPrefix, kPrefixLength) != 0) return -1;
  char const* p = text + kPrefixLength;
  if (*p == '\0') return 1;
  SInt32 value = 0;
  for (; *p != '\0'; ++p) {
    if (!IsDigit(*p)) return 1;
    // Growth stops once the value passes 100, so it can reach 1009 at most and cannot overflow.
    // The loop still visits the remaining characters, so "Plugin-999x" gives 1 for the bad
    // character, not 2 for the range.
    if (value <= 100) value = value * 10 + (*p - '0');
  }
  if (value > 100) return 2;
  n = value;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// State and errors

TBrushDefinitionParserState* BrushDefinition::parser_state() const {
  // The parser exists only between initialize_XML and the end of open_from_XML; outside that span
  // callers get null and must cope with it.
  if (xml_parser == nullptr) return nullptr;
  return static_cast<TBrushDefinitionParserState*>(XML_GetUserData(xml_parser));
}

// Every call raises the alert and adds to the count, but only the first fills first_error, since
// later problems may just follow from it. Element and attribute names come from the state's
// current indices, so callers set or clear those before calling.
void BrushDefinition::error(SInt16 code) {
  if (TBrushDefinitionParserState* state = parser_state(); state != nullptr) {
    // This flag is temporary: the next recognised element sets it to true again. The lasting
    // record of failure is error_count.
    state->status = false;
    if (state->error_count++ == 0) {
      BrushDefinitionError& e = state->first_error;
      e.code = code;
      e.element.clear();
      e.attribute.clear();
      e.detail.clear();
      if (state->current_element >= 0 && state->current_element < kBrushParameterElementCount)
        e.element = kBrushParameterElements[state->current_element];
      if (state->current_attribute >= 0 && state->current_attribute < kBrushAttributeRows)
        e.attribute = kBrushAttributes[state->current_attribute].name;
      e.line = static_cast<long>(XML_GetCurrentLineNumber(xml_parser));
    }
  }
  dbg_printf("brush definition error %d\n", static_cast<int>(code));
  stop_alrt(kAlertBrushFile);
}

// ---------------------------------------------------------------------------------------------------
// Value converters

bool BrushDefinition::string_to_short(char const* text, SInt16& out) {
  char const* p = text;
  // Only a minus sign is accepted. "+5", an empty string and a lone "-" are all reported as
  // kErrInteger.
  const bool negative = *p == '-';
  if (negative) ++p;
  if (*p == '\0') {
    error(kErrInteger);
    return false;
  }
  SInt32 value = 0;
  for (; *p != '\0'; ++p) {
    if (!IsDigit(*p)) {
      error(kErrInteger);
      return false;
    }
    // Digits stop accumulating above 32768, so the value stays at or below 327689 and cannot
    // overflow, while later characters are still checked. "99999" ends as 99999 and fails the
    // range test below.
    if (value <= 32768) value = value * 10 + (*p - '0');
  }
  if (negative) value = -value;
  // The sign is applied before the test because the range is lopsided: "-32768" is accepted and
  // "32768" is refused.
  if (value < -32768 || value > 32767) {
    error(kErrIntegerRange);
    return false;
  }
  out = static_cast<SInt16>(value);
  return true;
}

// Converts in one pass, then scales by the exponent. For "2.5e-1" the value goes 2, then 2.5 with
// place at 0.1, the exponent is 1 and negative, and one multiplication by 0.1 gives about 0.25.
// The decimal separator is a point whatever the locale. out is written only on success.
bool BrushDefinition::string_to_float(char const* text, float& out, bool degrees) {
  char const* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;

  float value = 0.0f;
  float place = 1.0f;
  bool point = false;
  int digits = 0;
  bool exponent_seen = false;
  bool exponent_negative = false;
  int exponent = 0;
  int exponent_digits = 0;

  for (; *p != '\0'; ++p) {
    const char c = *p;
    if (IsDigit(c)) {
      const int d = c - '0';
      if (exponent_seen) {
        // The cap keeps a long run of exponent digits from overflowing: the largest value
        // reachable is 359, which is still above the limit and so is refused later.
        if (exponent <= kMaxExponent) exponent = exponent * 10 + d;
        ++exponent_digits;
      } else if (point) {
        place *= 0.1f;
        value += static_cast<float>(d) * place;
        ++digits;
      } else {
        value = value * 10.0f + static_cast<float>(d);
        ++digits;
      }
    } else if (c == '.' && !point && !exponent_seen) {
      point = true;
    } else if ((c == 'e' || c == 'E') && !exponent_seen && digits != 0) {
      exponent_seen = true;
      // Only a minus may follow the e. In "1e+3" the plus reaches the last branch on the next turn
      // and is reported as kErrReal.
      if (p[1] == '-') {
        exponent_negative = true;
        ++p;
      }
    } else {
      error(kErrReal);
      return false;
    }
  }
  // Refuses text without mantissa digits, such as "" or ".", and an exponent without digits, such
  // as "5e". Both "5." and ".5" pass.
  if (digits == 0 || (exponent_seen && exponent_digits == 0)) {
    error(kErrReal);
    return false;
  }
  if (exponent > kMaxExponent) {
    error(kErrExponent);
    return false;
  }
  if (negative) value = -value;
  const float step = exponent_negative ? 0.1f : 10.0f;
  for (int i = 0; i < exponent; ++i) value *= step;
  if (degrees) value *= kDegreesToRadians;
  out = value;
  return true;
}

// Exactly "True" or "False"; other spellings such as "true" or "1" are errors.
bool BrushDefinition::string_to_bool(char const* text, UInt8& out) {
  if (std::strcmp(text, "True") == 0) {
    out = 1;
    return true;
  }
  if (std::strcmp(text, "False") == 0) {
    out = 0;
    return true;
  }
  error(kErrBoolean);
  return false;
}

bool BrushDefinition::string_to_bool(char const* text, bool& out) {
  UInt8 b = 0;
  if (!string_to_bool(text, b)) return false;
  out = b != 0;
  return true;
}

// Expects "(r,g,b)" in decimal with no spaces. "(255,128,0)" becomes 0xFF8000, red in the high
// byte. A failed component ends the loop through ok, so one error is reported however many parts
// are wrong.
bool BrushDefinition::string_to_color(char const* text, UInt32& out) {
  char const* p = text;
  UInt32 components[3] = {};
  bool ok = *p == '(';
  if (ok) ++p;
  for (int i = 0; ok && i < 3; ++i) {
    int digits = 0;
    UInt32 v = 0;
    while (IsDigit(*p)) {
      // Stops growing above 255, so a long digit run tops out at 2559 and still fails the check
      // below.
      if (v <= 255) v = v * 10 + static_cast<UInt32>(*p - '0');
      ++digits;
      ++p;
    }
    ok = digits != 0 && v <= 255 && *p == (i < 2 ? ',' : ')');
    if (ok) ++p;
    components[i] = v;
  }
  if (!ok || *p != '\0') {
    error(kErrColor);
    return false;
  }
  out = (components[0] << 16) | (components[1] << 8) | components[2];
  return true;
}

// Packs four printable ASCII characters with the first in the highest byte: "abcd" becomes
// 0x61626364.
bool BrushDefinition::string_to_res_type(char const* text, UInt32& out) {
  UInt32 v = 0;
  for (int i = 0; i < 4; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c > 126) {  // the terminating zero included
      error(kErrResTypeShort);
      return false;
    }
    v = (v << 8) | c;
  }
  // Reading the fifth character stays inside the string because the loop returned early if any of
  // the first four was the terminator.
  if (text[4] != '\0') {
    error(kErrResTypeLong);
    return false;
  }
  out = v;
  return true;
}

// Needs exactly two digits per byte, upper case only: "1F" gives 31, "1f" is an error. Too few
// digits are reported as kErrHexDigit, since the terminator is not a digit.
bool BrushDefinition::string_to_hex_data(char const* text, UInt8* out, int count) {
  auto nibble = [](char c) -> int {
    if (IsDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Decoding goes to a local buffer so that a bad digit halfway leaves the brush field untouched.
  // A count beyond the buffer returns false without reporting an error.
  UInt8 bytes[256];
  if (count < 0 || count > static_cast<int>(sizeof bytes)) return false;
  char const* p = text;
  for (int i = 0; i < count; ++i) {
    const int hi = nibble(p[0]);
    // The second character is looked at only if the first was a digit, which keeps the read from
    // passing the terminator.
    const int lo = hi < 0 ? -1 : nibble(p[1]);
    if (hi < 0 || lo < 0) {
      error(kErrHexDigit);
      return false;
    }
    bytes[i] = static_cast<UInt8>((hi << 4) | lo);
    p += 2;
  }
  if (*p != '\0') {
    error(kErrHexTooLong);
    return false;
  }
  std::memcpy(out, bytes, static_cast<size_t>(count));
  return true;
}

// Name converters: the code whose formatted text equals the text.

bool BrushDefinition::string_to_dab_type(char const* text, SInt32& out) {
  // An empty value is a valid dab type here, unlike in the other name converters, and selects
  // kDabBlendCamelHair.
  if (text[0] == '\0') {
    out = kDabBlendCamelHair;
    return true;
  }
  if (FindCode(text, kDabCircular, kDabDigitalOilTool, format_dab_type, out)) return true;
  error(kErrDabType);
  return false;
}

// Built-in names are tried first, then "Plugin-n": "Plugin-5" gives kPenFirstPlugin + 5. Each way
// the plugin form can fail has its own error code.
bool BrushDefinition::string_to_pen_type(char const* text, SInt32& out) {
  if (FindCode(text, kPenFlatOverwrite, kPenGrainMarkerOpacity, format_pen_type, out)) return true;
  SInt32 n = 0;
  switch (ReadPluginNumber(text, n)) {
    case 0:
      out = n + kPenFirstPlugin;
      return true;
    case 1:
      error(kErrPenPluginDigit);
      return false;
    case 2:
      error(kErrPenPluginRange);
      return false;
    default:
      error(kErrPenName);
      return false;
  }
}

// Works like string_to_pen_type, with plugin numbers 0 to 100 mapped onto the codes from
// kStrokeFirstPlugin upward.
bool BrushDefinition::string_to_stroke_type(char const* text, SInt32& out) {
  if (FindCode(text, kStrokeSingle, kStrokeImageHose, format_stroke_type, out)) return true;
  SInt32 n = 0;
  switch (ReadPluginNumber(text, n)) {
    case 0:
      out = n + kStrokeFirstPlugin;
      return true;
    case 1:
      error(kErrStrokePluginDigit);
      return false;
    case 2:
      error(kErrStrokePluginRange);
      return false;
    default:
      error(kErrStrokeName);
      return false;
  }
}

// Generates converters for names that have no plugin form. On failure out is left alone, so
// set_attribute stores nothing.
#define NAME_CONVERTER(fn, first, last, format, code)        \
  bool BrushDefinition::fn(char const* text, SInt32& out) {  \
    if (FindCode(text, first, last, format, out)) return true; \
    error(code);                                             \
    return false;                                            \
  }

// The first and last codes are inclusive bounds; a code added outside them will not be recognised
// in files.
NAME_CONVERTER(string_to_brush_source, kSourceColor, kSourcePatternOpacity, format_brush_source, kErrBrushSource)
NAME_CONVERTER(string_to_liquid_ink_type, kInkPlusColor, kInkPresoftenedInkPlusColor, format_liquid_ink_type,
               kErrLiquidInk)
NAME_CONVERTER(string_to_profile, kProfileCusp, kProfileWedge, format_profile, kErrProfile)
NAME_CONVERTER(string_to_z_drawing_type, kZDrawDefault, kZDrawPenWeaving, format_z_drawing_type, kErrZDrawingType)
NAME_CONVERTER(string_to_color_variability_type, kColorVariabilityHSV, kColorVariabilityColorSet,
               format_color_variability_type, kErrColorVariability)
NAME_CONVERTER(string_to_clone_type, kCloneNoOffset0, kClonePerspective4, format_clone_type, kErrCloneType)
NAME_CONVERTER(string_to_animator, kAnimatorNone, kAnimatorSequential, format_animator, kErrAnimator)

#undef NAME_CONVERTER

// Flag-list converters: each name sets its bit; a name not in the table is reported and the list goes
// on; the list must end after a name or after a trailing "|".

namespace {

// Keeps the two kinds of failure apart so that the converter can report each with its own code,
// alongside whatever bits were read.
struct FlagListResult {
  UInt32 flags = 0;
  bool unknown_name = false;
  bool text_left = false;
};

FlagListResult ReadFlagList(char const* text, std::string (*format)(UInt32)) {
  FlagListResult r;
  std::string name;
  size_t pos = 0;
  for (;;) {
    // getid puts the next name in name and returns how far to advance; zero means no name is left
    // at this position.
    const size_t length = getid(text, pos, name);
    if (length == 0) break;
    const UInt32 bit = FindBit(name, format);
    if (bit == 0) r.unknown_name = true;
    // An unknown name yields 0, so combining it changes nothing and the known names around it
    // still count. A repeated name is harmless too.
    r.flags |= bit;
    pos += length;
    if (text[pos] != '|') break;
    ++pos;
  }
  // Anything the loop did not consume, such as text after a name without a "|" between them,
  // counts as left over.
  r.text_left = text[pos] != '\0';
  return r;
}

}  // namespace

// Unlike the name converters, these write out before checking for errors, so the caller receives
// the recognised bits even when the result is false. One list can raise both errors.
#define FLAG_CONVERTER(fn, format, name_code, left_code)    \
  bool BrushDefinition::fn(char const* text, SInt32& out) { \
    const FlagListResult r = ReadFlagList(text, format);    \
    out = static_cast<SInt32>(r.flags);                     \
    if (r.unknown_name) error(name_code);                   \
    if (r.text_left) error(left_code);                      \
    return !r.unknown_name && !r.text_left;                 \
  }

FLAG_CONVERTER(string_to_dab_flags, format_dab_flags, kErrDabFlagName, kErrDabFlagsLeft)
FLAG_CONVERTER(string_to_behavior_flags, format_behavior_flags, kErrBehaviorFlagName, kErrBehaviorFlagsLeft)
FLAG_CONVERTER(string_to_pen_control_flags, format_pen_control_flags, kErrPenControlFlagName,
               kErrPenControlFlagsLeft)
FLAG_CONVERTER(string_to_z_drawing_mask, format_z_drawing_mask, kErrZDrawingMaskName, kErrZDrawingMaskLeft)
FLAG_CONVERTER(string_to_clone_flags, format_clone_flags, kErrCloneFlagName, kErrCloneFlagsLeft)
FLAG_CONVERTER(string_to_brush_control_flags, format_brush_control_flags, kErrBrushControlFlagName,
               kErrBrushControlFlagsLeft)
FLAG_CONVERTER(string_to_brush_control_flags2, format_brush_control_flags2, kErrBrushControlFlag2Name,
               kErrBrushControlFlags2Left)

#undef FLAG_CONVERTER

void BrushDefinition::store_text(char const* text, UInt8* field, int capacity) {
  // The field holds a length byte followed by the text, with no terminator. capacity includes the
  // length byte, so it must be from 1 to 256 for the length to fit. Bytes beyond the new text keep
  // their old content.
  size_t n = std::strlen(text);
  const size_t max = static_cast<size_t>(capacity - 1);
  if (n > max) {
    // text[n] is the first byte to be dropped. With capacity 4 and "ab" followed by a two-byte
    // character, n starts at 3 on the continuation byte, steps back to 2 on the lead byte, and
    // "ab" is stored.
    n = max;
    // Never split a UTF-8 character: drop the continuation bytes of the one that does not fit.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(field + 1, text, n);
  field[0] = static_cast<UInt8>(n);
}

// ---------------------------------------------------------------------------------------------------
// Attributes

bool BrushDefinition::value_in_range(BrushAttribute const& attribute, float value, char const* text) {
  // Both limits are allowed values, and the comparison is written so that a NaN would fail it.
  if (value >= attribute.least && value <= attribute.most) return true;
  error(kErrValueRange);
  TBrushDefinitionParserState* state = parser_state();
  // The detail is added only when the error just raised is the first one; otherwise it would be
  // attached to a different problem.
  if (state != nullptr && state->error_count == 1 && state->first_error.code == kErrValueRange) {
    char range[80];
    std::snprintf(range, sizeof range, "%g to %g", attribute.least, attribute.most);
    state->first_error.detail = std::string(text) + " is outside " + range;
  }
  return false;
}

// The index found is the element number used by the attribute table and by error(). A miss is not
// reported here, which lets the start handler ignore unknown elements.
bool BrushDefinition::string_to_sub_element_number(char const* name, SInt16& element) {
  for (int i = 0; i < kBrushParameterElementCount; ++i) {
    if (std::strcmp(name, kBrushParameterElements[i]) == 0) {
      element = static_cast<SInt16>(i);
      return true;
    }
  }
  return false;
}

// The search is limited to the element being read, so the same attribute name can mean different
// rows in different elements.
bool BrushDefinition::string_to_attribute_number(char const* name, SInt16& attribute) {
  TBrushDefinitionParserState* state = parser_state();
  const int element = state != nullptr ? state->current_element : -1;
  const int row = find_brush_attribute(element, name);
  if (row < 0) {
    // Clears the index so that error() does not name an earlier attribute; the unknown name from
    // the file is then recorded if this is the first error.
    if (state != nullptr) state->current_attribute = -1;
    error(kErrAttributeName);
    if (state != nullptr && state->error_count == 1 && state->first_error.code == kErrAttributeName)
      state->first_error.attribute = name;
    return false;
  }
  attribute = static_cast<SInt16>(row);
  return true;
}

// Converts the text according to the row's form and stores it. Apart from flag lists, a value that
// fails leaves its field unchanged.
bool BrushDefinition::set_attribute(SInt16 attribute, char const* text) {
  if (attribute < 0 || attribute >= kBrushAttributeRows) return false;
  BrushAttribute const& a = kBrushAttributes[attribute];
  // Offsets count from the BrushDefinitionPacked base, so the cast to it must come first. Fields
  // are written with memcpy because a packed layout need not align them.
  UInt8* field = reinterpret_cast<UInt8*>(static_cast<BrushDefinitionPacked*>(this)) + a.offset;

  switch (a.form) {
    case BrushValueForm::kInteger: {
      SInt16 v = 0;
      if (!string_to_short(text, v)) return false;
      std::memcpy(field, &v, sizeof v);
      return true;
    }
    case BrushValueForm::kReal:
    case BrushValueForm::kRealDegrees: {
      float v = 0.0f;
      // Read with degrees off so that the range check sees the number as written in the file.
      // Conversion comes afterwards: 180 is checked as 180 and stored as about 3.14159.
      if (!string_to_float(text, v, false) || !value_in_range(a, v, text)) return false;
      if (a.form == BrushValueForm::kRealDegrees) v *= kDegreesToRadians;
      std::memcpy(field, &v, sizeof v);
      return true;
    }
    case BrushValueForm::kRadius: {
      float r = 0.0f;
      if (!string_to_float(text, r, false)) return false;
      // A radius has a logarithm only above 0.
      if (!(r > 0.0f)) {
        error(kErrReal);
        return false;
      }
      if (!value_in_range(a, r, text)) return false;
      // The natural logarithm in 16.16 fixed point, with half a unit added for rounding: a radius
      // of 2 gives 0.693147 * 65536 + 0.5, which truncates to 45426.
      const Fixed log_radius = toolbox_detail::TruncToInt32(std::log(static_cast<double>(r)) * 65536.0 + 0.5);
      // Going back through FixExp makes the stored radius the one this logarithm stands for, so
      // the two agree even where fixed point loses precision.
      const Fixed rounded = FixExp(log_radius);
      // A radius too small for 16.16 rounds to 0 and is refused like one of 0.
      if (rounded <= 0) {
        error(kErrReal);
        return false;
      }
      // Written after all the checks, so a refused radius changes neither value. The logarithm is
      // a global shared by all brushes and reflects the last radius read; radius is set by name,
      // not through the row's offset.
      pdw_max_radius_log = log_radius;
      radius = static_cast<float>(static_cast<double>(rounded) / 65536.0);
      return true;
    }
    case BrushValueForm::kBoolean: {
      UInt8 v = 0;
      if (!string_to_bool(text, v)) return false;
      *field = v;
      return true;
    }
    case BrushValueForm::kColor:
    case BrushValueForm::kResType: {
      UInt32 v = 0;
      const bool ok = a.form == BrushValueForm::kColor ? string_to_color(text, v) : string_to_res_type(text, v);
      if (!ok) return false;
      std::memcpy(field, &v, sizeof v);
      return true;
    }
    case BrushValueForm::kHexBlock:
      return string_to_hex_data(text, field, a.size);
    case BrushValueForm::kText:
      store_text(text, field, a.size);
      return true;
    case BrushValueForm::kName:
    case BrushValueForm::kFlagList: {
      SInt32 v = 0;
      // Name and flag rows carry a pointer to their converter, so such a row must have convert
      // set.
      const bool ok = (this->*a.convert)(text, v);
      // A flag list stores the bits it could read even when a name was not known.
      if (ok || a.form == BrushValueForm::kFlagList) StoreInteger(field, a.size, v);
      return ok;
    }
    case BrushValueForm::kIgnored:
    case BrushValueForm::kSkipped:
      return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------
// Element handlers

void brush_definition_start(void* user_data, char const* name, char const** attributes) {
  auto* state = static_cast<TBrushDefinitionParserState*>(user_data);
  // The depth before this tag: 0 for the root, 1 for its direct children, which are the elements
  // that carry settings.
  const SInt32 level = state->level;
  // Every start tag opens a level, so the end handler's count always matches.
  if (state->level < INT32_MAX) ++state->level;

  if (level == 0) {
    // Under a different root every child is ignored, so status stays false and validate_XML
    // refuses the file.
    state->in_root = std::strcmp(name, kRootElement) == 0;
    return;
  }
  if (level != 1 || !state->in_root) return;  // unknown and nested elements are ignored

  SInt16 element = -1;
  if (!BrushDefinition::string_to_sub_element_number(name, element)) return;
  state->current_element = element;
  // Shows that at least one known element was found. An error in its attributes clears it again.
  state->status = true;

  BrushDefinition* def = state->definition;
  // expat passes names and values alternately, ended by a null pointer.
  for (int i = 0; attributes != nullptr && attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
    state->current_attribute = -1;
    SInt16 attribute = -1;
    if (!def->string_to_attribute_number(attributes[i], attribute)) continue;
    BrushAttribute const& a = kBrushAttributes[attribute];
    // Skipped rows are not marked as seen, and validate_XML passes over them as well.
    if (a.form == BrushValueForm::kSkipped) continue;
    state->current_attribute = attribute;
    // The result can be dropped because the converters report bad text through error(), and
    // open_from_XML checks the count.
    def->set_attribute(attribute, attributes[i + 1]);
    // Marked even when the value was bad, so validation neither reports it as missing nor puts a
    // default over it. If an attribute's element occurs twice, the later value wins.
    state->seen.set(static_cast<size_t>(attribute));
  }
  state->current_attribute = -1;
}

void brush_definition_end(void* user_data, char const* /*name*/) {
  auto* state = static_cast<TBrushDefinitionParserState*>(user_data);
  if (state->level > 0) --state->level;
  // Tested after the decrement, so level 1 means a direct child of the root has closed. Closing a
  // deeper element leaves the current one in place.
  if (state->level == 1) state->current_element = -1;
  if (state->level == 0) state->in_root = false;
}

// ---------------------------------------------------------------------------------------------------
// Reading a file

bool BrushDefinition::initialize_XML(TBrushDefinitionParserState& state, char const* name, XML_ParserStruct* parser) {
  // Ties the state, the parser and this brush together. expat keeps a plain pointer to state, so
  // state must outlive the parse. A parser supplied by the caller must already have its element
  // handlers, since they are installed only on one created here.
  state.definition = this;
  std::memset(state.file_name, 0, sizeof state.file_name);
  // Copies at most one byte less than the buffer, so the zeroed last byte ends a long name.
  if (name != nullptr) std::strncpy(state.file_name, name, sizeof state.file_name - 1);
  if (parser == nullptr) {
    // The encoding given here overrides the one the document declares. expat still hands text to
    // the handlers as UTF-8, which is why store_text cuts on character boundaries.
    parser = XML_ParserCreate("ISO-8859-1");
    if (parser == nullptr) return false;
    XML_SetElementHandler(parser, brush_definition_start, brush_definition_end);
  }
  XML_SetUserData(parser, &state);
  xml_parser = parser;
  state.seen.reset();
  state.level = 0;
  state.status = false;
  state.in_root = false;
  state.current_element = -1;
  state.current_attribute = -1;
  state.error_count = 0;
  state.first_error = BrushDefinitionError{};
  return true;
}

// Runs after a complete parse, while the parser still exists, because error() reaches the state
// through it.
bool BrushDefinition::validate_XML() {
  TBrushDefinitionParserState* state = parser_state();
  if (state == nullptr) return false;
  state->current_element = -1;
  state->current_attribute = -1;
  // False when no known element was found, or when the last one read had an error.
  if (!state->status) {
    error(kErrStatus);
    return false;
  }
  for (int row = 0; row < kBrushAttributeRows; ++row) {
    if (state->seen.test(static_cast<size_t>(row))) continue;
    BrushAttribute const& a = kBrushAttributes[row];
    if (a.form == BrushValueForm::kSkipped || a.form == BrushValueForm::kIgnored) continue;
    if (a.required) {
      // Set just for the call, so that error() can name the missing setting; then cleared. The
      // first missing required row ends validation.
      state->current_element = a.element;
      state->current_attribute = static_cast<SInt16>(row);
      error(kErrMissing);
      state->current_element = -1;
      state->current_attribute = -1;
      return false;
    }
    UInt8* field = reinterpret_cast<UInt8*>(static_cast<BrushDefinitionPacked*>(this)) + a.offset;
    switch (a.form) {
      case BrushValueForm::kReal:
      case BrushValueForm::kRealDegrees:
      case BrushValueForm::kRadius: {
        const float v = static_cast<float>(a.default_value);
        std::memcpy(field, &v, sizeof v);
        break;
      }
      default:
        StoreInteger(field, a.size, static_cast<SInt32>(a.default_value));
        break;
    }
  }
  // Flat brushes of format version 7 and below had no angle expression of their own: they take code 7.
  if (version_number <= 7 && is_flat_brush() && angle_animator == kAnimatorNone) angle_animator = 7;
  return true;
}

bool BrushDefinition::open_from_XML(std::istream& stream, char const* name, TBrushDefinitionParserState* state_out) {
  TBrushDefinitionParserState state;
  if (!initialize_XML(state, name)) return false;
  // Owns the parser so that it is freed on every way out; xml_parser is a plain pointer to the
  // same object.
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(xml_parser, &XML_ParserFree);

  // External entities are refused by the feed.
  namespace XML = Ombrix::Tinvolo::Utility::XML;
  const XML::XMLFeedResult fed = XML::feedXML(xml_parser, stream, kMaxBrushDocumentBytes);
  const bool parsed = fed == XML::XMLFeedResult::kParsed;
  if (!parsed) {
    // Taken before error() raises the count, so the detail below is added only when the feed
    // failure is itself the first error.
    const bool first = state.error_count == 0;
    // The failure belongs to the document as a whole, so it must not be reported against the
    // element or attribute last being read.
    state.current_element = -1;
    state.current_attribute = -1;
    error(kErrParser);
    if (first) {
      switch (fed) {
        case XML::XMLFeedResult::kTooLarge:
          state.first_error.detail = "the document is larger than brush files may be";
          break;
        case XML::XMLFeedResult::kParseFailed:
          state.first_error.detail = XML_ErrorString(XML_GetErrorCode(xml_parser));
          break;
        default:
          state.first_error.detail = "the document could not be read";
          break;
      }
    }
  }

  // Validation is skipped after a failed parse, where absent settings would only produce
  // misleading errors.
  bool valid = parsed && validate_XML();
  // Any setting that did not read fails the file, wherever it stood.
  valid = valid && state.error_count == 0;

  parser.reset();
  // From here parser_state() returns null, so nothing reaches the freed parser or the local state.
  xml_parser = nullptr;
  // Cleared before the copy so the caller's state holds no pointer to this brush. The copy is made
  // for failures too, which is how a caller gets first_error.
  state.definition = nullptr;
  if (state_out != nullptr) *state_out = state;
  return valid;
}
