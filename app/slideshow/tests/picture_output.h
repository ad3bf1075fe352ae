// Where the slideshow's tests over the real engine find its resources, and where the slideshow's tests leave
// pictures for a look.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"

namespace lumavista::testing {

// The engine's resources: TINVOLO_RESOURCES, else the source tree's resources folder.
inline std::string ResourceFolder() {
  const char* env = std::getenv("TINVOLO_RESOURCES");
  if (env != nullptr && *env != 0) return env;
  // Joined as a path: GCC 12 mistakes some lengths of the joined text for an overflow (-Warray-bounds).
  return (std::filesystem::path(TINVOLO_SOURCE_ROOT) / "resources").string();
}

// Pictures for a look: in TEST_OUTPUT_DIR, else build/test-out of the source tree.
inline std::filesystem::path TestOutputFolder() {
  const char* dir = std::getenv("TEST_OUTPUT_DIR");
  std::filesystem::path folder = dir != nullptr && *dir != 0
                                     ? std::filesystem::path(dir)
                                     : std::filesystem::path(TINVOLO_SOURCE_ROOT) / "build" / "test-out";
  std::filesystem::create_directories(folder);
  return folder;
}

// A photograph and its painting (of the same size) side by side, four times enlarged, as `name`.
inline void WriteSideBySide(const platform::Image& photo, const platform::Image& painting, const char* name) {
  constexpr int kZoom = 4;
  platform::PixelBuffer sheet(photo.width() * 2 * kZoom, photo.height() * kZoom);
  for (int y = 0; y < sheet.height(); ++y)
    for (int x = 0; x < sheet.width(); ++x) {
      const int sx = x / kZoom % photo.width(), sy = y / kZoom;
      sheet.Row(y)[x] = x / kZoom < photo.width() ? photo.Pixel(sx, sy) : painting.Pixel(sx, sy);
    }
  platform::WritePngFile(platform::Image(std::move(sheet)), TestOutputFolder() / name);
}

}  // namespace lumavista::testing
