// Colour separation: screen RGB to printing inks through a three-dimensional lookup grid, and inks back to
// RGB through the Neugebauer model, which together give the printable-colour check (printable_color.h);
// the separation set-up and the TIFF reader's CMYK conversion hooks; the current-colour update.
//
// A separated pixel holds cyan in bits 24-31, magenta 16-23, yellow 8-15 and black 0-7 (0 for three
// inks). The tables below are what a separation set-up fills. There is no print device on this platform,
// so the set-up always fails, the tables stay empty and `printable_colors` stays 0; the conversions are
// complete all the same and work on whatever tables are put in place.
#pragma once

#include <string>

#include "engine/foundation/types.h"

class ICMDocument;

// The printable-colour check is active (0 at start; set only by a separation set-up).
extern SInt32 printable_colors;
// Inks: 3 (CMY) or 4 (CMYK).
extern SInt16 n_colors;
// The lookup grid: entries of n_colors signed 16-bit ink amounts in units of 1/16.
extern SInt16* matrix_ptr;
// Per channel value: byte offsets into the grid (the three are added), and the value's position between
// its grid point and the next in units of 1/32768 (0 to 0x7FFF), shared by the channels.
extern SInt32* red_index;
extern SInt32* green_index;
extern SInt32* blue_index;
extern UInt16* mat_frac;
// Byte offsets from a grid point to its neighbour along red, green and blue.
extern SInt32 r_step;
extern SInt32 g_step;
extern SInt32 b_step;
// The one-entry conversion cache of colorconvert: kNoLastRGB while empty.
inline constexpr UInt32 kNoLastRGB = 0xFFFFFFFFu;
extern UInt32 lastRGB;
extern UInt32 lastCMYK;
// With four inks, pure black becomes black ink alone.
extern UInt8 no_undercolor;
// Each ink has its own density table; otherwise cyan_actual serves every ink.
extern UInt8 multicolor_density_tables;
// 256 densities (0x7FFF full coverage) indexed by an ink amount.
extern UInt16* cyan_actual;
extern UInt16* magenta_actual;
extern UInt16* yellow_actual;
extern UInt16* black_actual;
// The Neugebauer primaries: 8 (three inks) or 16 (four inks) entries of red, green, blue, indexed by the
// inks present (bit 0 cyan, bit 1 magenta, bit 2 yellow, bit 3 black).
extern UInt16 (*local_color_match_set)[3];
// 1,024 entries: a 10-bit intensity to an 8-bit channel value.
extern UInt8* gamma_map;
// The running separation's device and matrix; both set means separations are going.
extern Handle print_device_handle;
extern Handle print_matrix_handle;

// Per ink component, out = a + ((fraction * (b - a)) >> 15) in signed 16-bit values; 3 and 4 components.
void cmy_lerp(const SInt16* a, const SInt16* b, SInt32 fraction, SInt16* out);
void cmyk_lerp(const SInt16* a, const SInt16* b, SInt32 fraction, SInt16* out);

// One RGB value (low 24 bits) to a separated pixel: trilinear interpolation in the grid, each ink then
// divided by 16 and limited to 0..255.
UInt32 RGB_to_CMY(UInt32 rgb);
UInt32 RGB_to_CMYK(UInt32 rgb);

// RGB pixels (low 24 bits) to separated pixels through the one-entry cache; with four inks and
// no_undercolor, black (0) becomes 0x000000FF without a lookup.
void colorconvert(const UInt32* in, UInt32* out, SInt32 count);
// Separated pixels to RGB pixels (mask byte 0): each ink through its density table, then Neugebauer.
void colorunconvert(const UInt32* in, UInt32* out, SInt32 count);

// Densities (0 to 0x7FFF) to an RGB pixel: the primaries weighted by the Demichel fractions of the inks,
// in 15-bit fixed point, each channel's sum s then read from gamma_map at (s * 255) >> 10 (at most 1023).
UInt32 Neugebauer3(SInt32 c, SInt32 m, SInt32 y);
UInt32 Neugebauer4(SInt32 c, SInt32 m, SInt32 y, SInt32 k);

// Sets up separations for the named print set-up (a Pascal string), dot gain off. There is no print device
// here: always false.
bool separation_setup(const unsigned char* name);
bool separation_setup_dot_gain(const unsigned char* name, bool dot_gain);
void separation_terminate();
bool seps_going();

// A canvas's colour-management document: none on this platform.
ICMDocument* createNewCMDocument();

// The TIFF reader's CMYK converter. No colour management exists here: prepare refuses (so CMYK files are
// read only into an existing document) and performConvert leaves its output as it is.
class CMConvertFromCMYK {
 public:
  explicit CMConvertFromCMYK(std::wstring file_name);
  ~CMConvertFromCMYK();
  CMConvertFromCMYK(const CMConvertFromCMYK&) = delete;
  CMConvertFromCMYK& operator=(const CMConvertFromCMYK&) = delete;

  // Whether CMYK rows may be converted with the document's profile and the file's ICC data.
  bool prepare(ICMDocument* document, const UInt8* icc, SInt32 icc_length, bool flag3, bool flag4);
  // Converts count CMYK words (cyan in the low byte) into RGB pixels.
  void performConvert(const UInt32* in, UInt32* out, SInt32 count);

  const std::wstring& file_name() const { return file_name_; }

 private:
  std::wstring file_name_;
  ICMDocument* source_ = nullptr;  // the two colour-management references prepare would set
  ICMDocument* target_ = nullptr;
};

// The colour pair being edited: the foreground pair (fore_hsv_color, fore_rgb_color) or the background
// pair. Null until the host points them somewhere; the current-colour update (UpdateCurrentColor,
// engine/autopaint/startup/brush_engine_startup.h) then does nothing.
extern UInt32* cur_hsv_color;
extern UInt32* cur_rgb_color;

