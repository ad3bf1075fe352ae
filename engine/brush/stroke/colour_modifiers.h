// The colour and position modifiers a brush applies to each dab: colour jitter in HSV or RGB, a colour
// from the gradient or the colour set, the colour gradation along an animator, and position jitter.
//
// Every colour procedure answers message 1 (works on HSV words?), 2 (active?) and 3 (modify the colour
// in place; true when it did). Jitter amounts are the definition's "h-jitter", "s-jitter" and "v-jitter";
// random draws come from FixRand, in the order the channels are listed.
#pragma once

#include "engine/foundation/types.h"
#include "engine/picture/raster/raster_colour.h"

struct BrushTrackingState;

inline constexpr SInt16 kColorModifyWorksInHsv = 1;
inline constexpr SInt16 kColorModifyIsActive = 2;
inline constexpr SInt16 kColorModifyApply = 3;

// HSV word: H in bits 24-31, S in 16-23, V in 8-15; H wraps around, S and V clamp; the low byte becomes 0.
bool jitter_hsvcolor(SInt16 message, BrushTrackingState* state, UInt32* colour);
// The pixel word varied through HSV as GetRandomColor varies it with jitter_hsvcolor installed: converted
// to HSV, jittered, converted back (mask byte 0); unchanged when no jitter amount is set. One call instead
// of the procedure's three messages, for the brushes that vary every hair's pickup.
UInt32 jitter_pixel_hsv(UInt32 pixel);

// The HSV jitter with the definition's three amounts read and converted to 16.16 once, for a caller that
// varies many colours while the definition stays put (a step's hair pickups). Draws FixRand as
// jitter_hsvcolor does: once for each positive amount, hue first.
class HsvJitter {
 public:
  HsvJitter();
  // Whether any amount is positive (jitter_hsvcolor is active).
  bool active() const { return draws_[0] || draws_[1] || draws_[2]; }
  // The HSV word jittered as jitter_hsvcolor's message 3 jitters it.
  UInt32 Word(UInt32 hsv) const;
  // jitter_pixel_hsv(pixel).
  UInt32 operator()(UInt32 pixel) const;
  // operator()(pixel) of an active jitter for the pixel whose channels rgb_to_hsl_channels gives as `c`.
  UInt32 OfChannels(HslChannels c) const;

 private:
  bool draws_[3];
  Fixed amounts_[3];
};

// GetRandomColor with the installed procedure looked up once, and the HSV jitter's amounts converted once
// when that procedure is jitter_hsvcolor: for a loop that varies many colours while neither changes.
class RandomColour {
 public:
  RandomColour();
  // GetRandomColor(colour).Get(). Inline: a step varies every hair's pickup.
  UInt32 operator()(UInt32 colour) const { return hsv_ ? jitter_(colour) : General(colour); }

  // operator()(colour) of one colour varied again and again (every hair of a layout): the colour's HSV
  // channels are found once.
  class Repeated {
   public:
    Repeated(const RandomColour& vary, UInt32 colour);
    UInt32 operator()() const;

   private:
    const RandomColour& vary_;
    UInt32 colour_;
    HslChannels channels_;
  };

 private:
  // GetRandomColor(colour).Get() through the installed procedure.
  static UInt32 General(UInt32 colour);

  bool hsv_ = false;
  HsvJitter jitter_;
};
// Pixel word: R, G and B jittered by the three amounts in turn and clamped; the mask byte is kept.
bool jitter_rgbcolor(SInt16 message, BrushTrackingState* state, UInt32* colour);
// A random colour of the gradient ramp.
bool jitter_gradient(SInt16 message, BrushTrackingState* state, UInt32* colour);
// A random colour of the host's colour set; inactive (and no change) when the host has none.
bool jitter_color_set(SInt16 message, BrushTrackingState* state, UInt32* colour);
// The colour moved toward the far gradation colour by the "graduation-animator" fraction: each channel
// = far + (current - far) * f, rounded half up. Active when that animator is not None.
bool gradation_color(SInt16 message, BrushTrackingState* state, UInt32* colour);

// Moves the 16.16 position by a random offset: angle FixRand * 6.25 radians, length FixRand * "jitter" *
// cur_radius * the "jitter-animator" fraction.
void jitter_location(SInt32* position, BrushTrackingState* state);
