// brushpreview [--category NAME] [--resources DIR] OUT.png: paints a straight line, an S-curve and a fading
// spiral with every variant of a brush category ("AutoPainting Brushes" unless given) on a white canvas,
// colours taken from a colour-ramp photograph, and writes the sheet with the variant names beside their
// strokes. Exit status 0 when every variant was installed, 1 when any was not, 2 for a usage error.
#include "tools/brushpreview/preview_sheet.h"

#include "platform/graphics/image_codec.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
  std::string category = "AutoPainting Brushes";
  std::string bundle;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--category" || arg == "--resources") && i + 1 < argc) {
      (arg == "--category" ? category : bundle) = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && out.empty()) {
      out = arg;
    } else {
      out.clear();
      break;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: brushpreview [--category NAME] [--resources DIR] OUT.png\n");
    return 2;
  }
  try {
    const std::vector<brushpreview::PreviewRow> rows = brushpreview::paint_category(category, bundle);
    platform::WritePngFile(brushpreview::compose_sheet(category, rows), out);
    int missing = 0;
    for (auto const& row : rows)
      if (!row.selected) {
        std::fprintf(stderr, "brushpreview: \"%s\" could not be installed\n", row.variant.c_str());
        ++missing;
      }
    std::printf("%s: %zu variants of \"%s\"\n", out.c_str(), rows.size(), category.c_str());
    return missing == 0 ? 0 : 1;
  } catch (std::exception const& e) {
    std::fprintf(stderr, "brushpreview: %s\n", e.what());
    return 1;
  }
}
