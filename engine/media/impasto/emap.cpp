/*
 * Turns a list of lights into a table of light per surface direction, then shades rows of pixels
 * by looking their normals up in it. Lights come from the built-in default, from add_light or from
 * a stored record, and compute_map bakes them into the table, so a change to lights or brightness
 * shows only after it runs again. For a row, compute_normals derives packed normals from depth
 * differences and render_shaded turns them into lit colours. Ambient light, clone colour and the
 * weights are not in the table; they are applied per pixel.
 */
#include "engine/media/impasto/emap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/foundation/toolbox/fast_roots.h"
#include "engine/media/common/media_hooks_install.h"

namespace {

// A double converted to an integer in lo ... hi (NaN gives 0): stored records may hold any value.
int to_int_clamped(double v, int lo, int hi) {
  // NaN is the one value unequal to itself. The bounds are tested before the cast because casting
  // a double outside the int range is undefined.
  if (!(v == v)) return 0;
  if (v <= lo) return lo;
  if (v >= hi) return hi;
  return static_cast<int>(v);
}

template <typename T>
T read_at(const UInt8* bytes, size_t offset) {
  // Copying bytes allows any offset; the record's floats are not aligned, so reading them through
  // a cast pointer would be undefined.
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

}  // namespace

CEmap::CEmap() {
  install_media_hooks();
  init_lightvec();
}

CEmap::~CEmap() { term_map(); }

void CEmap::init_lightvec() {
  // Both parts run only while their data is unset, so a repeated call neither adds a second
  // default light nor overwrites lights already in place.
  if (panel_defaults_set == 0) {
    panel_defaults = photvecent{{0.4f, 0.6f, 0.0f}, {1.0f, 1.0f, 1.0f}, 1638, 2457, 0, 0};
    const SInt16 words[5] = {-1, 255, 4096, 4096, 4096};
    std::copy(words, words + 5, panel_words);
    panel_defaults_set = 1;
  }
  if (light_count == 0) {
    std::fill(ambient_light, ambient_light + 3, 0.01f);
    brightness = 1.414f;
    const float direction[3] = {-4.0f, 4.0f, 4.0f}, white[3] = {1.0f, 1.0f, 1.0f};
    add_light(1.2f, direction, white, 4);
  }
}

void CEmap::add_light(float intensity, const float direction[3], const float colour[3], SInt16 exponent) {
  if (light_count < 0 || light_count >= kLightCapacity) return;
  const double length = std::sqrt(double{direction[0]} * direction[0] + double{direction[1]} * direction[1] +
                                  double{direction[2]} * direction[2]);
  // Turns away a zero direction and a NaN one before the division. For (-4, 4, 4) the length is
  // about 6.93 and the stored direction about (-0.577, 0.577, 0.577).
  if (!(length > 0.0)) return;
  emap_light& l = lights[light_count];
  l.unused = 0;
  l.exponent = exponent;
  l.intensity = intensity;
  for (int i = 0; i < 3; ++i) {
    l.direction[i] = static_cast<float>(direction[i] / length);
    l.color[i] = colour[i];
  }
  ++light_count;
}

void CEmap::term_map() {
  delete[] map;
  // The null pointer makes the next compute_map allocate again and lets this be called twice.
  map = nullptr;
}

bool CEmap::compute_map() {
  const int n = map_size;
  if (n < 2) return false;
  const double step = 2.0 / (n - 1);
  brightness_fixed = static_cast<SInt16>(to_int_clamped(double{brightness} * 4096, -32768, 32767));
  for (int c = 0; c < 3; ++c)
    ambient[c] = static_cast<SInt16>(to_int_clamped(double{ambient_light[c]} * 4096, -32768, 32767));
  half_size = static_cast<SInt16>((n - 1) >> 1);
  // An existing table is reused and overwritten, so map_size must not change while one is held;
  // call term_map first.
  if (map == nullptr) map = new (std::nothrow) emap_entry[static_cast<size_t>(n) * n];
  std::vector<double> squares;
  try {
    squares.resize(n);
  } catch (const std::bad_alloc&) {
    // Dropping the table here lets the one null test below cover both failed allocations.
    term_map();
  }
  if (map == nullptr) return false;
  for (int i = 0; i < n; ++i) squares[i] = (-1 + i * step) * (-1 + i * step);
  for (int j = 0; j < n; ++j) {
    const double y = -1 + j * step;
    for (int i = 0; i < n; ++i) {
      const double x = -1 + i * step;
      const double t = 1 - squares[j] - squares[i];
      float normal[3];
      // Inside the unit circle z completes the normal to length 1. Outside it no such z exists, so
      // (x, y) is scaled back to the rim with z = 0: the corner (-1, -1) becomes about (-0.707,
      // -0.707, 0). The corners thus hold usable light for interpolation.
      if (t > 0) {
        normal[0] = static_cast<float>(x), normal[1] = static_cast<float>(y);
        normal[2] = static_cast<float>(std::sqrt(t));
      } else {
        const double r = std::sqrt(1 - t);
        normal[0] = static_cast<float>(x / r), normal[1] = static_cast<float>(y / r), normal[2] = 0.0f;
      }
      emap_compute_lighting(normal, &map[j * n + i]);
    }
  }
  return true;
}

bool CEmap::get_clone_color(SInt32, SInt32, SInt16*) { return false; }

void CEmap::emap_compute_lighting(const float normal[3], emap_entry* out) const {
  double diffuse[3] = {0.0, 0.0, 0.0}, specular = 0.0;
  const double nx = normal[0], ny = normal[1], nz = normal[2];
  const int count = std::clamp<int>(light_count, 0, kLightCapacity);
  for (int k = 0; k < count; ++k) {
    const emap_light& l = lights[k];
    const double lx = l.direction[0], ly = l.direction[1], lz = l.direction[2];
    // Diffuse light is the cosine between normal and light, coloured by the light; a light behind
    // the surface adds none.
    const double d = nx * lx + ny * ly + nz * lz;
    if (d >= 0)
      for (int c = 0; c < 3; ++c) diffuse[c] += l.color[c] * d * l.intensity;
    // Adding the viewer direction (0, 0, 1) to the light gives the half vector. Its length is
    // divided out below, in squared form, so c starts as a squared cosine; exponent 4 squares it
    // four times more, giving the cosine to the power 32. The highlight takes the light's
    // intensity but not its colour.
    const double hz = lz + 1;
    const double s = nx * lx + ny * ly + nz * hz;
    if (s < 0) continue;
    const double s2 = s * s;
    // This also covers a light pointing straight away from the viewer, whose half vector is zero
    // and would make the division below 0 / 0.
    if (s2 < 1e-10) continue;
    double c = s2 / (lx * lx + ly * ly + hz * hz);
    // Once below 1e-10 (or at exactly 1) the squarings change nothing more.
    for (int e = 0; e < l.exponent && c >= 1e-10 && c != 1.0; ++e) c = c * c;
    if (c >= 1e-10) specular += c * l.intensity;
  }
  const double scale = double{brightness} * 4096;
  out->specular = static_cast<UInt16>(to_int_clamped(scale * specular, 0, 0x7FFF));
  out->red = static_cast<UInt16>(to_int_clamped(scale * diffuse[0], 0, 0x7FFF));
  out->green = static_cast<UInt16>(to_int_clamped(scale * diffuse[1], 0, 0x7FFF));
  out->blue = static_cast<UInt16>(to_int_clamped(scale * diffuse[2], 0, 0x7FFF));
}

void CEmap::get_emap(const emap_entry* m, const SInt16 normal[2], emap_entry* out) const {
  const int h = half_size;
  const int nx = std::clamp<int>(normal[0], -4096, 4096), ny = std::clamp<int>(normal[1], -4096, 4096);
  // The lookup reads the next column and row too. With h = 32, a normal of 4096 would give column
  // 64 and read column 65; one less gives column 63 with fraction 4095, just short of the last
  // entry.
  const int bx = nx * h - (nx == 4096 ? 1 : 0), by = ny * h - (ny == 4096 ? 1 : 0);
  const int column = h + (bx >> 12), row = h + (by >> 12);
  // The shift rounds down and the mask gives the matching positive remainder: nx = -100 gives bx =
  // -3200, column 31 and fraction 896, as -4096 + 896 = -3200.
  const int fx = bx & 0xFFF, fy = by & 0xFFF;
  const int n = map_size;
  const emap_entry& a = m[row * n + column];
  const emap_entry& b = m[row * n + column + 1];
  const emap_entry& c = m[(row + 1) * n + column];
  const emap_entry& d = m[(row + 1) * n + column + 1];
  auto lerp = [](int from, int to, int f) { return from + ((f * (to - from)) >> 12); };
  auto both = [&](UInt16 emap_entry::* channel) {
    const int left = lerp(a.*channel, c.*channel, fy), right = lerp(b.*channel, d.*channel, fy);
    return static_cast<UInt16>(lerp(left, right, fx));
  };
  out->specular = both(&emap_entry::specular);
  out->red = both(&emap_entry::red);
  out->green = both(&emap_entry::green);
  out->blue = both(&emap_entry::blue);
}

bool CEmap::unpack_emap_impasto(const packed_emap_impasto* record) {
  if (record == nullptr) return false;
  const UInt8* p = record->bytes;
  const SInt16 count = read_at<SInt16>(p, 4);
  if (count < 0 || count > kLightCapacity) return false;
  // Everything is read into locals and checked before a member changes, which is what lets a
  // refused record leave the lighting as it was.
  emap_light stored[kLightCapacity];
  for (int k = 0; k < kLightCapacity; ++k) {
    const size_t at = 6 + static_cast<size_t>(k) * 32;
    emap_light& l = stored[k];
    l.unused = read_at<SInt16>(p, at);
    l.exponent = read_at<SInt16>(p, at + 2);
    l.intensity = read_at<float>(p, at + 4);
    for (int c = 0; c < 3; ++c) {
      l.direction[c] = read_at<float>(p, at + 8 + 4 * c);
      l.color[c] = read_at<float>(p, at + 20 + 4 * c);
    }
    // Only lights in use must be finite; the slots after them are copied as they stand and not
    // read by the lighting.
    if (k < count) {
      bool finite = std::isfinite(l.intensity);
      for (int c = 0; c < 3; ++c) finite = finite && std::isfinite(l.direction[c]) && std::isfinite(l.color[c]);
      if (!finite) return false;
    }
  }
  const float new_brightness = read_at<float>(p, 646);
  const float new_ambient[3] = {read_at<float>(p, 650), read_at<float>(p, 654), read_at<float>(p, 658)};
  const float new_depth_scale = read_at<float>(p, 662);
  if (!std::isfinite(new_brightness) || !std::isfinite(new_depth_scale)) return false;
  for (float a : new_ambient)
    if (!std::isfinite(a)) return false;
  light_count = count;
  std::copy(stored, stored + kLightCapacity, lights);
  brightness = new_brightness;
  std::copy(new_ambient, new_ambient + 3, ambient_light);
  depth_scale = new_depth_scale;
  depth_percent = read_at<SInt16>(p, 666);
  specular_weight = read_at<SInt16>(p, 668);
  diffuse_weight = read_at<SInt16>(p, 670);
  clone_weight = read_at<SInt16>(p, 676);
  // The call is virtual, so a derived class's failure handling runs too. A false from here comes
  // after the new settings are in place, unlike a refused record.
  return compute_map();
}

namespace {

// The weights of the lighting being shaded, filled before each row.
photvecent rsP;

// A float scaled to -127 ... 127 (NaN gives 0).
int normal_byte(float v) {
  const double scaled = double{v} * 127;
  if (!(scaled == scaled)) return 0;
  return static_cast<int>(std::clamp(scaled, -127.0, 127.0));
}

}  // namespace

void CEmap::compute_normals(const UInt32* row, const UInt32* above, UInt32* out, UInt32 left, int count) const {
  // With the defaults k = 0.006. A left neighbour 100 higher gives fx = 0.6; with level rows and r
  // near 1 / sqrt(1.36), the stored nx is 65.
  const float k = static_cast<float>(depth_percent) * depth_scale / 100.0f;
  for (int i = 0; i < count; ++i) {
    const SInt32 here = static_cast<SInt32>(row[i] & 0xFFFFFF);
    const SInt32 before = static_cast<SInt32>((i == 0 ? left : row[i - 1]) & 0xFFFFFF);
    const SInt32 up = static_cast<SInt32>(above[i] & 0xFFFFFF);
    // The two differences run opposite ways: x is left minus here, y is here minus above, so a
    // positive ny points up the picture although rows count downward.
    const float fx = static_cast<float>(before - here) * k, fy = static_cast<float>(here - up) * k;
    const float r = fsqrtrecip(double{fx} * fx + double{fy} * fy + 1.0, 0.5f, 3.0f);
    // Going through UInt8 keeps the sign bits of a negative component from spilling into the
    // neighbouring bytes.
    const UInt32 nx = static_cast<UInt8>(normal_byte(fx * r)), ny = static_cast<UInt8>(normal_byte(fy * r));
    out[i] = nx << 24 | ny << 16 | (out[i] & 0xFFFF);
  }
}

// Needs a built table, since the lookup does not test for null. The order matters: diffuse light
// times colour plus ambient, then the mix toward the clone colour, then the highlight, which the
// clone mix therefore cannot dim.
UInt32 CEmap::xrender_shade(const SInt16 normal[2], const photvecent* weights, const SInt16 colour[3]) {
  emap_entry e;
  get_emap(map, normal, &e);
  const UInt16 light[3] = {e.red, e.green, e.blue};
  SInt64 channel[3];
  for (int c = 0; c < 3; ++c)
    channel[c] = ambient[c] + ((((SInt64{light[c]} * weights->diffuse_weight) >> 12) * colour[c]) >> 12);
  SInt16 clone[3];
  // The map position has y growing downward, hence the flipped sign. With weight 0 the clone
  // source is not asked at all.
  if (weights->clone_weight != 0 && get_clone_color(normal[0] + 4096, 4096 - normal[1], clone))
    for (int c = 0; c < 3; ++c) channel[c] += ((clone[c] - channel[c]) * weights->clone_weight) >> 12;
  if (e.specular != 0 && weights->specular_weight != 0) {
    const SInt64 shine = (SInt64{e.specular} * weights->specular_weight) >> 12;
    for (SInt64& v : channel) v += shine;
  }
  UInt32 pixel = 0;
  // Rounds 1/4096 units to a byte: 4096 gives 255 and 2048 gives 128. The clamp catches sums below
  // 0 or above full light.
  for (int c = 0; c < 3; ++c) pixel = pixel << 8 | static_cast<UInt32>(std::clamp<SInt64>((channel[c] * 255 + 2048) >> 12, 0, 255));
  return pixel;
}

void CEmap::render_shaded(const UInt32* colours, const UInt32* normals, UInt32* out, int count) {
  rsP.specular_weight = specular_weight;
  rsP.diffuse_weight = diffuse_weight;
  rsP.clone_weight = clone_weight;
  for (int i = 0; i < count; ++i) {
    // Both inputs are read before out[i] is written, which is what allows out to be the normals
    // row.
    const UInt32 n = normals[i], p = colours[i];
    const SInt16 normal[2] = {static_cast<SInt16>(static_cast<SInt8>(n >> 24) * 16),
                              static_cast<SInt16>(static_cast<SInt8>(n >> 16) * 16)};
    const SInt16 colour[3] = {static_cast<SInt16>(((p >> 16) & 0xFF) * 16), static_cast<SInt16>(((p >> 8) & 0xFF) * 16),
                              static_cast<SInt16>((p & 0xFF) * 16)};
    out[i] = xrender_shade(normal, &rsP, colour);
  }
}
