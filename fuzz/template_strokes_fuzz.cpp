// The template-stroke library reader on any bytes: a library it accepts fits the painting's template
// buffer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/autopaint/playback/template_strokes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TemplateStroke> strokes;
  TemplateStrokeError error;
  if (parse_template_strokes(reinterpret_cast<const char*>(data), size, strokes, error)) {
    for (const TemplateStroke& stroke : strokes)
      if (stroke.points.empty() || stroke.points.size() > static_cast<size_t>(kMaxTemplateStrokePoints)) std::abort();
  } else if (error.message.empty()) {
    std::abort();
  }
  format_template_stroke_error("input.xml", error);
  return 0;
}
