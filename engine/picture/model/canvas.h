// The canvas document. Its record lives with the rest of the document model.
#pragma once

#include "engine/picture/model/picture_model.h"
