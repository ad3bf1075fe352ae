// Annotations: notes attached to layers. Nothing adds them in this system, so drawing and unpacking them do
// nothing and the query finds none.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"

class canvas;
class cruiser;
class picture;
class TnvlEditArea;

void draw_annotations(TnvlEditArea& area, picture* p);
void total_annotation_rect(TnvlEditArea& area, picture* p, Rect* out);
void unpack_annotations(picture* p, char** from, char** to);
// Whether p (a picture layer or a group) or a picture layer among its members carries annotations.
bool annotations_in_group(canvas* c, cruiser* p);
