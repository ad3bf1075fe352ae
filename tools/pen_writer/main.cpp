// pen_writer [options] OUT.png|OUT.pgm: builds the pen cache of a brush and writes the phase pens of one
// cache entry side by side, coverage as dark ink on white, for review.
//
//   --brush FILE        a brush definition file (default: a round "Circular" brush, linear profile)
//   --radius R          override "radius" (pixels)
//   --dab-type N        override "dab-type" (0 to 4)
//   --profile N         override "profile"
//   --thinness T        override "thinness"
//   --angle DEG         override "base-angle"
//   --squeeze X         override "min-x-squeeze" and "max-x-squeeze"
//   --speckle-scale S, --factor F, --rand-rad R   override the bristle fields
//   --entry N           the cache entry (default: the last, the full radius)
//   --scale K           each pen pixel as K x K output pixels (default 4)
#include "engine/autopaint/startup/brush_host.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/pens/bristle_dab.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/pens/round_brush.h"
#include "engine/core/app_callbacks.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/picture/tiles/tile_manager.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void* Allocate(SInt32 size) { return std::calloc(1, static_cast<size_t>(size)); }

BrushDefinition ReadBrush(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  BrushDefinition d{};
  if (!d.open_from_XML(in, path.c_str())) throw std::runtime_error("not a valid brush definition: " + path);
  return d;
}

double Number(std::string const& s) {
  size_t used = 0;
  const double v = std::stod(s, &used);
  if (used != s.size() || !std::isfinite(v)) throw std::runtime_error("not a number: " + s);
  return v;
}

// Writes an 8-bit grey image as a binary PGM.
void WritePgm(std::vector<UInt8> const& grey, int width, int height, std::string const& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << width << " " << height << "\n255\n";
  out.write(reinterpret_cast<char const*>(grey.data()), static_cast<std::streamsize>(grey.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    BrushDefinition d = plain_round_brush(10.0f);
    int entry = -1, scale = 4;
    std::string out;
    std::vector<std::pair<std::string, std::string>> overrides;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a.rfind("--", 0) == 0) {
        if (i + 1 >= argc) throw std::runtime_error("missing value after " + a);
        const std::string v = argv[++i];
        if (a == "--brush")
          d = ReadBrush(v);
        else
          overrides.emplace_back(a, v);
      } else {
        out = a;
      }
    }
    for (auto const& [name, value] : overrides) {
      const double v = Number(value);
      if (name == "--radius") d.radius = static_cast<float>(v);
      else if (name == "--dab-type") d.dab_type = static_cast<SInt32>(v);
      else if (name == "--profile") d.profile = static_cast<SInt32>(v);
      else if (name == "--thinness") d.thinness = static_cast<float>(v);
      else if (name == "--angle") d.base_angle = static_cast<float>(v * 3.14159265358979 / 180);
      else if (name == "--squeeze") d.min_x_squeeze = d.max_x_squeeze = static_cast<float>(v);
      else if (name == "--speckle-scale") d.speckle_scale = static_cast<float>(v);
      else if (name == "--factor") d.factor = static_cast<float>(v);
      else if (name == "--rand-rad") d.rand_rad = static_cast<float>(v);
      else if (name == "--entry") entry = static_cast<int>(v);
      else if (name == "--scale") scale = std::clamp(static_cast<int>(v), 1, 32);
      else throw std::runtime_error("unknown option " + name);
    }
    if (out.empty()) throw std::runtime_error("usage: pen_writer [options] OUT.png|OUT.pgm");
    if (d.dab_type < kDabCircular || d.dab_type > kDabEraser || d.dab_type == kDabCaptured)
      throw std::runtime_error("dab type must be 0, 1, 2 or 4");

    dozovAllocateMemoryFromApp = &Allocate;
    if (!ITileManager::instance()->init_tiles()) throw std::runtime_error("no tile pool");
    InitBrushEngine();  // binds the host tables the pen build reads (buffer sizes, well rectangle)
    random_going = true;
    install_speckle_fpu();
    bdef = d;
    const SInt16 result = build_brush(nullptr, nullptr);
    if (result != 0) throw std::runtime_error("the pens could not be built (alert " + std::to_string(result) + ")");
    if (entry < 0) entry = nvector - 1;
    if (entry >= nvector) throw std::runtime_error("the cache has " + std::to_string(nvector) + " entries");

    const aa_pen* pen = pen_entries()[entry];
    const int phases = pen->nphases;
    int cell_w = 0, cell_h = 0;
    for (int p = 0; p < phases * phases; ++p) {
      cell_w = std::max<int>(cell_w, pen_of(pen->pens[p])->ncols);
      cell_h = std::max<int>(cell_h, pen_of(pen->pens[p])->nrows);
    }
    const int gap = 2;
    const int width = phases * (cell_w * scale + gap) + gap, height = phases * (cell_h * scale + gap) + gap;
    if (width > platform::kMaxImageSide || height > platform::kMaxImageSide) throw std::runtime_error("pens too large to show; lower --scale");
    std::vector<UInt8> grey(static_cast<size_t>(width) * height, 160);  // the gaps are mid grey
    for (int i = 0; i < phases; ++i)
      for (int j = 0; j < phases; ++j) {
        pen_header* ph = pen_of(pen->pens[i * phases + j]);
        const int x0 = gap + j * (cell_w * scale + gap), y0 = gap + i * (cell_h * scale + gap);
        for (int y = 0; y < cell_h * scale; ++y)
          for (int x = 0; x < cell_w * scale; ++x) {
            const int r = y / scale, c = x / scale;
            const UInt8 v = r < ph->nrows && c < ph->ncols ? pen_dab(ph)[r * ph->ncols + c] : 0;
            grey[static_cast<size_t>(y0 + y) * width + x0 + x] = static_cast<UInt8>(255 - v);
          }
      }
    if (out.size() > 4 && out.substr(out.size() - 4) == ".pgm") {
      WritePgm(grey, width, height, out);
    } else {
      platform::PixelBuffer buffer(width, height);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const UInt8 g = grey[static_cast<size_t>(y) * width + x];
          buffer.Row(y)[x] = platform::MakePixel(g, g, g);
        }
      platform::WritePngFile(platform::Image(std::move(buffer)), out);
    }
    std::printf("%s: entry %d of %d, %d x %d phases, pens up to %d x %d\n", out.c_str(), entry, nvector, phases, phases,
                cell_w, cell_h);
    dispose_brush();
    return 0;
  } catch (std::exception const& e) {
    std::fprintf(stderr, "pen_writer: %s\n", e.what());
    return 1;
  }
}
