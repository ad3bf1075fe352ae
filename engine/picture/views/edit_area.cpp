#include "engine/picture/views/edit_area.h"

void close_document_window(TnvlEditArea*) {}
