/*
 * Reads a file into the global current canvas, tells the host its size through an optional
 * callback, then makes the edit window.
 */
#include "engine/autopaint/startup/open_document.h"

#include "engine/core/app_callbacks.h"
#include "engine/core/engine_globals.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/views/view_operations.h"
#include "engine/readers/files/document_reader.h"

bool open_document(TKdStringUTF8& path, bool flagA, TKdStringUTF8* t, TKdStringUTF8* s1, TKdStringUTF8* s2,
                   bool flagB) {
  dozov_Canvas = read_file(path, false, false, false, true, false, false, flagB, flagA, s1, s2);
  canvas* c = dozov_Canvas;
  if (c == nullptr) return false;
  if (dozovResizePaintView != nullptr)
    dozovResizePaintView(static_cast<float>(c->width), static_cast<float>(c->height));
  // The canvas is already global here, so failure must also clear the pointer, or it would refer
  // to a disposed picture.
  if (!make_edit_window(c, false, t)) {
    dispose_picture(c);
    dozov_Canvas = nullptr;
    return false;
  }
  return true;
}
