#include "engine/media/impasto/impasto_lighting.h"

#include "engine/media/impasto/impasto_depth.h"
#include "engine/picture/model/picture_model.h"

bool create_impasto(canvas* c) { return c != nullptr && create_impasto_db(c); }
