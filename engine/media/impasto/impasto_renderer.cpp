#include "engine/media/impasto/impasto_renderer.h"

// The shading comes with the impasto medium; until then rows are shown unlit.
namespace Renderer {

void apply_impasto(CEmap*, UInt32*, const UInt32*, const UInt32*, int) {}

void apply_impasto_alpha(CEmap*, UInt32*, const UInt32*, const UInt32*, int, bool) {}

}  // namespace Renderer
