// Colour matching of the underpainting: the photograph's Y, Cb and Cr statistics are moved towards those of
// a compiled-in scheme, in a work database, and the result is written back. The rounding steps (single
// precision where stated, truncation toward zero after adding 0.5) are part of the result.
#include <cmath>
#include <memory>
#include <new>

#include "engine/autopaint/smart/copy_result.h"
#include "engine/autopaint/underpainting.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/toolbox/rounding.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"

namespace {

constexpr SInt16 kAlertNoMemory = 11;
// Below this a channel counts as flat, and MatchChannels divides by 1 instead of a deviation at or
// near zero.
constexpr double kNoDeviation = 0.00001;

// The pixel count of each row of r, or 0 for a missing or empty rectangle.
SInt16 row_width(const Rect* r) {
  // The 0 doubles as the callers' signal to do nothing, so a null, empty or inverted rectangle is
  // turned away before any row is allocated or read.
  if (r == nullptr || r->bottom <= r->top || r->right <= r->left) return 0;
  return static_cast<SInt16>(r->right - r->left);
}

// A failed allocation gives a null pointer instead of an exception, so each caller tests the
// result before using it. The pixels start uninitialised.
std::unique_ptr<UInt32[]> take_row(SInt16 width) { return std::unique_ptr<UInt32[]>(new (std::nothrow) UInt32[width]); }

// Byte of channel k (1 = bits 24-31 … 4 = bits 0-7).
inline int channel_shift(int k) { return 24 - 8 * (k - 1); }

// For v of -0.5 and above this is the nearest integer with ties going up: 2.5 gives 3. Further
// below zero the truncation lands one higher for whole numbers, so -112 gives -111; that is why
// the lowest Cb and Cr are 17 and not 16.
inline SInt32 round_half_up(double v) { return static_cast<SInt32>(std::trunc(v + 0.5)); }

}  // namespace

// Working in whole hundredths lets settings be compared as integers, without tiny floating-point
// differences counting as a change.
SInt32 GetPercentValue(double v) { return double2int(v * 100.0); }

// Values match when they round to the same hundredth, not when they are merely close: 50.001 and
// 50.004 both give 5000 and are equal, while 50.004 and 50.006 give 5000 and 5001 and differ.
bool operator==(const UnderpaintStyle& a, const UnderpaintStyle& b) {
  return GetPercentValue(a.brightness) == GetPercentValue(b.brightness) &&
         GetPercentValue(a.contrast) == GetPercentValue(b.contrast) &&
         GetPercentValue(a.reserved1) == GetPercentValue(b.reserved1) &&
         GetPercentValue(a.reserved2) == GetPercentValue(b.reserved2) &&
         GetPercentValue(a.reserved3) == GetPercentValue(b.reserved3) &&
         GetPercentValue(a.underpaintValue) == GetPercentValue(b.underpaintValue);
}

bool operator!=(const UnderpaintStyle& a, const UnderpaintStyle& b) { return !(a == b); }

void Underpainting::InitUnderpaintingColorSchemes() {
  // Each row follows the field order of UnderpaintingColorScheme. A weight of 0 makes the matching
  // mean and deviation irrelevant: the fourth row has both weights 0 and both contrasts 2.0, so it
  // keeps the photograph's means and doubles its deviations.
  static constexpr UnderpaintingColorScheme kSchemes[kUnderpaintingSchemes] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {111.4037810661, 36.30686216401, 124.382414976094, 9.70083681675049, 124.29130778891, 9.5026372839464, 0.75,
       0.75, 0.75, 2.0},
      {82.3737154712823, 51.7229824654033, 115.873826151907, 13.064335062842, 138.543912506315, 9.77789618644257,
       1.0, 1.25, 0.75, 1.25},
      {119.353464059989, 60.030034133957, 117.173625632828, 20.4352415393793, 139.407546959309, 19.535069064227,
       0.0, 2.0, 0.0, 2.0},
      {162.974176046346, 43.1948381383691, 124.269666421809, 13.2431741130442, 130.437686044636, 12.9935756212946,
       1.0, 1.0, 1.0, 1.0},
      {175.105090166641, 30.351248789026, 112.796376505761, 4.84840914060306, 139.236230906457, 4.08473023273418,
       0.75, 1.5, 0.75, 0.75},
      {131.209888026204, 44.7572153695923, 108.02810939876, 10.1591377691338, 139.983916401823, 7.42308156225341,
       1.0, 1.0, 1.0, 1.5},
  };
  for (SInt32 i = 0; i < kUnderpaintingSchemes; ++i) schemes[i] = kSchemes[i];
}

// Converts one row at a time through a single buffer, using the same coordinates in src and dst,
// so both must cover r.
void Underpainting::RGB2YCbCr(const picture_database& src, const picture_database& dst, const Rect* r) {
  const SInt16 width = row_width(r);
  if (width == 0 || !src.valid() || !dst.valid()) return;
  auto row = take_row(width);
  if (!row) return;
  constexpr float kScale = 1.0f / 255.0f;  // 0.003921568859368563
  for (SInt16 y = r->top; y < r->bottom; ++y) {
    RIP_pb_get_extended(src, y, r->left, width, row.get());
    for (SInt16 i = 0; i < width; ++i) {
      const UInt32 p = row[i];
      // Channels are scaled to 0..1 in single precision and only then widened; computing in double
      // throughout could change a rounded result.
      const double red = static_cast<float>((p >> 16) & 0xFF) * kScale;
      const double green = static_cast<float>((p >> 8) & 0xFF) * kScale;
      const double blue = static_cast<float>(p & 0xFF) * kScale;
      // The green weight of luma is 0.5876.
      const float luma = static_cast<float>(0.299 * red + 0.5876 * green + 0.114 * blue);
      const float cb = static_cast<float>(-0.169 * red - 0.331 * green + 0.5 * blue);
      const float cr = static_cast<float>(0.5 * red - 0.419 * green - 0.081 * blue);
      // Luma spans 219 steps above 16. White has luma 1.0006, which gives 219.13, rounds to 219
      // and is stored as 235; black is stored as 16.
      const SInt32 Y = round_half_up(static_cast<double>(luma) * 219.0) + 16;
      // Chroma is signed, so 128 stands for zero. Pure blue has cb 0.5, giving 112 + 128 = 240;
      // pure yellow has cb -0.5, giving -111 + 128 = 17.
      const SInt32 Cb = round_half_up(static_cast<double>(cb) * 224.0) + 128;
      const SInt32 Cr = round_half_up(static_cast<double>(cr) * 224.0) + 128;
      row[i] = (p & 0xFF000000u) | static_cast<UInt32>(Y & 0xFF) << 16 | static_cast<UInt32>(Cb & 0xFF) << 8 |
               static_cast<UInt32>(Cr & 0xFF);
    }
    RIP_pb_put(dst, y, r->left, width, row.get());
  }
}

// A row is read completely before it is written back, which is what allows src and dst to be the
// same database.
void Underpainting::YCbCr2RGB(const picture_database& src, const picture_database& dst, const Rect* r) {
  const SInt16 width = row_width(r);
  if (width == 0 || !src.valid() || !dst.valid()) return;
  auto row = take_row(width);
  if (!row) return;
  // The clamp is needed because Y, Cb and Cr are remapped independently and can form a colour
  // outside RGB. Y 235 with Cr 240 and neutral Cb gives a red of about 1.70, or 434, which becomes
  // 255.
  const auto channel = [](double v) { return static_cast<UInt32>(Clamp(round_half_up(v * 255.0), 0, 255)); };
  for (SInt16 y = r->top; y < r->bottom; ++y) {
    RIP_pb_get_extended(src, y, r->left, width, row.get());
    for (SInt16 i = 0; i < width; ++i) {
      const UInt32 p = row[i];
      // The factors are close to 1/219 and 1/224 and undo the scaling of RGB2YCbCr. Y 235 with
      // neutral chroma gives about 0.9994 x 255 = 254.85, which rounds back to 255.
      const double luma = static_cast<float>((static_cast<SInt32>((p >> 16) & 0xFF) - 16) * 0.00456621);
      const double cb = static_cast<float>((static_cast<SInt32>((p >> 8) & 0xFF) - 128) * 0.004464285);
      const double cr = static_cast<float>((static_cast<SInt32>(p & 0xFF) - 128) * 0.004464285);
      const double red = 0.9994 * luma - 0.0007 * cb + 1.4021 * cr;
      const double green = 0.9994 * luma - 0.3435 * cb - 0.7137 * cr;
      const double blue = 0.9994 * luma + 1.7724 * cb + 0.0014 * cr;
      row[i] = (p & 0xFF000000u) | channel(red) << 16 | channel(green) << 8 | channel(blue);
    }
    RIP_pb_put(dst, y, r->left, width, row.get());
  }
}

// Reads the rectangle twice, first for the means and then for the squared distances from them.
// Bytes 10 and 20 give mean 15, squares 25 + 25 and sigma 5. On an early return the outputs keep
// the caller's values, so callers should initialise them.
void Underpainting::GetChannelStatistics(const picture_database& db, const Rect* r, bool c1, bool c2, bool c3,
                                         bool c4, double& mean1, double& sigma1, double& mean2, double& sigma2,
                                         double& mean3, double& sigma3, double& mean4, double& sigma4) {
  const SInt16 width = row_width(r);
  if (width == 0 || !db.valid()) return;
  auto row = take_row(width);
  if (!row) return;
  const bool selected[4] = {c1, c2, c3, c4};
  double* means[4] = {&mean1, &mean2, &mean3, &mean4};
  double* sigmas[4] = {&sigma1, &sigma2, &sigma3, &sigma4};

  double sums[4] = {0, 0, 0, 0};
  double n = 0;
  for (SInt16 y = r->top; y < r->bottom; ++y) {
    RIP_pb_get_extended(db, y, r->left, width, row.get());
    for (SInt16 i = 0; i < width; ++i) {
      for (int k = 0; k < 4; ++k)
        if (selected[k]) sums[k] += static_cast<double>((row[i] >> channel_shift(k + 1)) & 0xFF);
      n += 1;
    }
  }
  if (n <= 0) return;
  // The means must be stored before the second pass, which reads them back through the same
  // pointers; selected channels therefore need separate output variables.
  for (int k = 0; k < 4; ++k)
    if (selected[k]) *means[k] = sums[k] / n;

  double squares[4] = {0, 0, 0, 0};
  n = 0;
  for (SInt16 y = r->top; y < r->bottom; ++y) {
    RIP_pb_get_extended(db, y, r->left, width, row.get());
    for (SInt16 i = 0; i < width; ++i) {
      for (int k = 0; k < 4; ++k) {
        if (!selected[k]) continue;
        const double d = static_cast<double>((row[i] >> channel_shift(k + 1)) & 0xFF) - *means[k];
        squares[k] += d * d;
      }
      n += 1;
    }
  }
  // Dividing by n, not n - 1, gives the population deviation, so a single pixel yields 0 and not a
  // division by zero.
  for (int k = 0; k < 4; ++k)
    if (selected[k]) *sigmas[k] = std::sqrt(squares[k] / n);
}

void Underpainting::MatchChannels(const picture_database& db, const Rect* r, bool c1, bool c2, bool c3, bool c4,
                                  double targetMean1, double targetSigma1, double targetMean2, double targetSigma2,
                                  double targetMean3, double targetSigma3, double targetMean4, double targetSigma4,
                                  double sourceMean1, double sourceSigma1, double sourceMean2, double sourceSigma2,
                                  double sourceMean3, double sourceSigma3, double sourceMean4,
                                  double sourceSigma4) {
  const SInt16 width = row_width(r);
  if (width == 0 || !db.valid()) return;
  auto in = take_row(width);
  auto out = take_row(width);
  if (!in || !out) return;
  const bool selected[4] = {c1, c2, c3, c4};
  const double targetMean[4] = {targetMean1, targetMean2, targetMean3, targetMean4};
  const double targetSigma[4] = {targetSigma1, targetSigma2, targetSigma3, targetSigma4};
  const double sourceMean[4] = {sourceMean1, sourceMean2, sourceMean3, sourceMean4};
  const double sourceSigma[4] = {sourceSigma1, sourceSigma2, sourceSigma3, sourceSigma4};
  double ratio[4];
  // In a flat channel each byte equals the source mean, so the ratio has nothing to scale and the
  // result is simply the target mean.
  for (int k = 0; k < 4; ++k) ratio[k] = targetSigma[k] / (sourceSigma[k] < kNoDeviation ? 1.0 : sourceSigma[k]);

  for (SInt16 y = r->top; y < r->bottom; ++y) {
    RIP_pb_get_extended(db, y, r->left, width, in.get());
    for (SInt16 i = 0; i < width; ++i) {
      UInt32 p = in[i];
      for (int k = 0; k < 4; ++k) {
        if (!selected[k]) continue;
        const int shift = channel_shift(k + 1);
        const double byte = static_cast<double>((p >> shift) & 0xFF);
        // With source mean 100 and sigma 20, target mean 120 and sigma 30, the ratio is 1.5: byte
        // 110 becomes 135, and byte 10 becomes -15, which the clamp below raises to 0.
        const double v = targetMean[k] + (byte - sourceMean[k]) * ratio[k];
        const UInt32 value = static_cast<UInt32>(Clamp(round_half_up(v), 0, 255));
        // Only this channel's byte is replaced, so the mask byte and unselected channels pass
        // through. The value must already be within 0..255 or it would spill into the neighbouring
        // channel.
        p = (p & ~(0xFFu << shift)) | value << shift;
      }
      out[i] = p;
    }
    RIP_pb_put(db, y, r->left, width, out.get());
  }
}

// All intermediate steps happen in the work database; the picture's own image is only read until
// CopyResult writes the finished pixels back.
void Underpainting::MatchColourToPreset(const UnderpaintingColorScheme& scheme, picture* pic, const Rect* r,
                                        bool mask) {
  if (pic == nullptr || r == nullptr || !pic->image.valid()) return;
  picture_database work;
  // Having the picture's full size lets r address the same pixels in both databases without any
  // offset.
  if (!picture_database::new_database(work, pic, pic->width, pic->height, 0xFF000000u, tile_data_pixels, false, 0.0,
                                      0.0)) {
    RIP_dispose_database(work);
    stop_alert(kAlertNoMemory);
    return;
  }
  RGB2YCbCr(pic->image, work, r);

  double unused_mean = 0, unused_sigma = 0;
  double pY = 0, sY = 0, pCb = 0, sCb = 0, pCr = 0, sCr = 0;
  // Channel 1 is left out because it holds the mask byte, which is not colour; its outputs go to
  // the two unused variables.
  GetChannelStatistics(work, r, false, true, true, true, unused_mean, unused_sigma, pY, sY, pCb, sCb, pCr, sCr);

  // Each statistic moves from the photograph's value towards the scheme's by the weight. For
  // scheme 2 (yMean 111.40, ySigma 36.31, weight 0.75), a photograph with mean 80 and sigma 50
  // gets mean 103.55 and sigma 39.73.
  const double mY = pY + (scheme.yMean - pY) * scheme.lumaWeight;
  const double dY = sY + (scheme.ySigma - sY) * scheme.lumaWeight;
  const double mCb = pCb + (scheme.cbMean - pCb) * scheme.chromaWeight;
  const double dCb = sCb + (scheme.cbSigma - sCb) * scheme.chromaWeight;
  const double mCr = pCr + (scheme.crMean - pCr) * scheme.chromaWeight;
  const double dCr = sCr + (scheme.crSigma - sCr) * scheme.chromaWeight;
  // Contrast scales the blended deviations only, so it spreads or narrows values around the mean
  // without moving it: 39.73 x 0.75 gives 29.80 for scheme 2.
  MatchChannels(work, r, false, true, true, true, 0, 0, mY, dY * scheme.lumaContrast, mCb,
                dCb * scheme.chromaContrast, mCr, dCr * scheme.chromaContrast, 0, 0, pY, sY, pCb, sCb, pCr, sCr);

  YCbCr2RGB(work, work, r);
  UInt32* no_preview = nullptr;
  CopyResult(work, pic, no_preview, r, mask, nullptr, 0.0f);
  RIP_dispose_database(work);
}

void Underpainting::DoColorMatch(picture* pic, const Rect* r, SInt32 n, bool mask) {
  // Only the seven schemes exist: any other number (0 and below included) changes nothing.
  if (n < 1 || n > kUnderpaintingSchemes) return;
  // Schemes are numbered from 1 and the array from 0, so scheme 7 is schemes[6].
  const UnderpaintingColorScheme scheme = schemes[n - 1];
  MatchColourToPreset(scheme, pic, r, mask);
}

float Underpainting::RandomFloat(float lo, float hi) {
  // Each call uses up one value of the generator, so a sequence of draws repeats only with the
  // same seed and the same order of calls. For the range -1 to 1, a draw of 13107 gives f = 0.2
  // and returns -0.6.
  const float f = static_cast<float>(static_cast<double>(random.Rand()) * (1.0 / 65535.0));
  return lo + (hi - lo) * f;
}
