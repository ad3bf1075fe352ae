// bundle_images --out DIR | --sheet OUT.png: draws the application's bundle images (the icons, panels,
// frames, bars and launch images its screens show) with cairo and pango.
//
// --out DIR writes every image of the catalogue (image_list.h) as a PNG file into DIR, creating it; the
// build runs this into <build>/bundle/images. --sheet OUT.png writes one labelled review sheet of all of
// them instead. Each file is written whole or not at all. Exit status 0 on success, 1 when a file cannot
// be written, 2 for a usage error.
#include "tools/bundle_images/catalogue.h"
#include "tools/bundle_images/lettering.h"
#include "tools/bundle_images/sheet.h"

#include <cairo.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes the PNG beside its destination and renames it into place.
void write_png(cairo_surface_t* surface, fs::path const& path) {
  const fs::path part = path.string() + ".part";
  const cairo_status_t status = cairo_surface_write_to_png(surface, part.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    std::error_code ignored;
    fs::remove(part, ignored);
    throw std::runtime_error("cannot write " + path.string() + ": " + cairo_status_to_string(status));
  }
  fs::rename(part, path);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "--out" && mode != "--sheet") {
    std::fprintf(stderr, "usage: bundle_images --out DIR | --sheet OUT.png\n");
    return 2;
  }
  const fs::path target = argv[2];
  try {
    const auto images = bundle_images::catalogue();
    std::vector<bundle_images::SurfacePtr> pictures;
    for (auto const& image : images) pictures.push_back(bundle_images::render(image));
    if (mode == "--out") {
      fs::create_directories(target);
      for (size_t i = 0; i < images.size(); ++i) write_png(pictures[i].get(), target / images[i].name);
      std::printf("%s: %zu images\n", target.c_str(), images.size());
    } else {
      bundle_images::SurfacePtr sheet = bundle_images::compose_sheet(images, pictures);
      write_png(sheet.get(), target);
      std::printf("%s: sheet of %zu images\n", target.c_str(), images.size());
    }
    pictures.clear();
    bundle_images::release_fonts();
    return 0;
  } catch (std::exception const& e) {
    std::fprintf(stderr, "bundle_images: %s\n", e.what());
    return 1;
  }
}
