#include "engine/media/impasto/emap.h"

CEmap::~CEmap() = default;
