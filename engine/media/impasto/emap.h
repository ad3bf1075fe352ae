// The impasto lighting map: the lights of a canvas's impasto and the environment map built from them.
//
// The map is N x N (65 x 65) entries over surface normals whose x and y run from -1 to 1 (row = normal y);
// each entry holds the specular light and the diffuse red, green and blue light in units of 1/4096
// (4096 = 1.0), at most 0x7FFF. Shading a pixel is one bilinear lookup of its normal in the map.
#pragma once

#include <cstddef>

#include "engine/foundation/types.h"

struct emap_entry {
  UInt16 specular = 0;
  UInt16 red = 0;
  UInt16 green = 0;
  UInt16 blue = 0;
};
static_assert(sizeof(emap_entry) == 8);

// One light, also its stored form (32 bytes): the direction is a unit vector from the surface to the
// light, z toward the viewer; the exponent counts the squarings of the specular term.
struct emap_light {
  SInt16 unused = 0;
  SInt16 exponent = 0;
  float intensity = 0.0f;
  float direction[3] = {0.0f, 0.0f, 0.0f};
  float color[3] = {0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(emap_light) == 32);

// Light-panel settings and the three weights the shading reads (units of 1/4096).
struct photvecent {
  float first[3] = {0.0f, 0.0f, 0.0f};
  float second[3] = {0.0f, 0.0f, 0.0f};
  SInt16 specular_weight = 0;
  SInt16 diffuse_weight = 0;
  SInt16 clone_weight = 0;
  SInt16 spare = 0;
};

// The stored lighting record ("EIMP"), 678 bytes read by byte offset (fields unaligned, native order).
struct packed_emap_impasto {
  static constexpr size_t kSize = 678;
  UInt8 bytes[kSize];
};

class CEmap {
 public:
  static constexpr SInt16 kLightCapacity = 20;

  // The defaults, then init_lightvec: with no light set, the default light of intensity 1.2 from
  // (-4, 4, 4), white, exponent 4, brightness 1.414 and ambient 0.01. The map is not built.
  CEmap();
  virtual ~CEmap();
  CEmap(const CEmap&) = delete;
  CEmap& operator=(const CEmap&) = delete;

  // Builds the environment map from the lights; false (and no map) when memory is short.
  virtual bool compute_map();
  // The clone colour (red, green, blue in 1/4096) for map position (x, y), each 0 ... 8192; false
  // when there is none (always, for a plain lighting map).
  virtual bool get_clone_color(SInt32 x, SInt32 y, SInt16* colour);

  void init_lightvec();
  // Normalises the direction and appends a light; nothing when all 20 are in use or the direction is 0.
  void add_light(float intensity, const float direction[3], const float colour[3], SInt16 exponent);
  void term_map();

  // The light of one unit normal, in 1/4096 scaled by the brightness, each at most 0x7FFF.
  void emap_compute_lighting(const float normal[3], emap_entry* out) const;
  // Bilinear lookup of a normal (x, y in 1/4096, -4096 ... 4096) in `map`.
  void get_emap(const emap_entry* map, const SInt16 normal[2], emap_entry* out) const;

  // Takes the lights and settings of a stored record and rebuilds the map through compute_map. A record
  // whose light count is outside 0 ... 20 or whose floats are not finite is refused: the lights and
  // settings stay as they were and false is answered.
  bool unpack_emap_impasto(const packed_emap_impasto* record);

  // Surface normals of a depth row (depth in the low 24 bits): x from the word on the left (`left` for the
  // first), y from the word above, scaled by depth_percent * depth_scale / 100; each out word gets nx in
  // bits 24-31 and ny in bits 16-23 (signed, -127 ... 127) and keeps its low 16 bits.
  void compute_normals(const UInt32* row, const UInt32* above, UInt32* out, UInt32 left, int count) const;
  // The lit colour of a normal (x, y in 1/4096) and a colour (red, green, blue in 1/4096) with the weights
  // of `weights`: a pixel 0x00RRGGBB.
  UInt32 xrender_shade(const SInt16 normal[2], const photvecent* weights, const SInt16 colour[3]);
  // Shades a row: colours with the normals of compute_normals into out (which may be `normals`).
  void render_shaded(const UInt32* colours, const UInt32* normals, UInt32* out, int count);

  SInt16 map_size = 65;
  emap_entry* map = nullptr;
  SInt16 ambient[3] = {400, 400, 400};  // 1/4096, from ambient_light by compute_map
  SInt16 half_size = 32;
  SInt16 brightness_fixed = 4096;
  float ambient_light[3] = {0.0f, 0.0f, 0.0f};
  SInt16 light_count = 0;
  SInt16 light_capacity = kLightCapacity;
  emap_light lights[kLightCapacity];
  float brightness = 1.0f;
  SInt16 panel_defaults_set = 0;
  photvecent panel_defaults;
  SInt16 panel_words[5] = {0, 0, 0, 0, 0};
  float depth_scale = 0.006f;
  SInt16 depth_percent = 100;
  SInt16 specular_weight = 1638;
  SInt16 diffuse_weight = 4096;
  SInt16 clone_weight = 0;
};
