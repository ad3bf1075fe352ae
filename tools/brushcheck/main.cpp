// brushcheck FILE...: reads each brush definition file (or "CategoryData.xml") as the engine does and
// prints the first error of each with its code and element. Exit status 0 when every file is valid,
// 1 when any is not, 2 for a usage error.
#include "engine/brush/definition/brush_file_check.h"
#include "engine/foundation/diagnostics/alerts.h"

#include <cstdio>
#include <string>

namespace {

// The engine's own alert lines repeat what the report says.
void Quiet(char const* /*line*/) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: brushcheck FILE...\n");
    return 2;
  }
  set_diagnostic_sink(Quiet);
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    const BrushFileCheck check = is_category_data_path(path) ? check_category_data_file(path) : check_brush_file(path);
    const std::string line = format_brush_file_check(path, check);
    std::fprintf(check.ok ? stdout : stderr, "%s\n", line.c_str());
    if (!check.ok) ++failed;
  }
  if (failed != 0 && argc > 2) std::fprintf(stderr, "brushcheck: %d of %d files have errors\n", failed, argc - 1);
  return failed != 0 ? 1 : 0;
}
