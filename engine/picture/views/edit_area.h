// The view that shows a canvas in its document window.
#pragma once

class canvas;

class TnvlEditArea {
 public:
  explicit TnvlEditArea(canvas* shown) : shown_canvas(shown) {}
  canvas* GetCanvas() const { return shown_canvas; }

 private:
  canvas* shown_canvas;
};

// Closes the document window of the edit area, which disposes its canvas.
void close_document_window(TnvlEditArea* area);
