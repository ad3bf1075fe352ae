// The document window of a canvas: a window that owns the canvas's edit area and, when disposed, closes
// the document.
#pragma once

#include "engine/foundation/types.h"
#include "engine/picture/views/view.h"

class canvas;
class TnvlEditArea;

class TnvlDocWindow : public TnvlWindow {
 public:
  TnvlDocWindow() = default;

  virtual void Enable(bool enabled) = 0;
  virtual double ToolTipDelay() const { return 1.0 / 6.0; }
  // Closes the document: the canvas leaves the open documents and is disposed, and the window is deleted.
  virtual void Dispose();

  // Makes the edit area for the canvas, inset by the mode's pad, stretching with the window.
  void CreateControls(canvas& shown, bool mode);
  // Lays the canvas's window rectangle and centre out over the window's bounds.
  void resize_window();
  // Closes the document when the current tool accepts the change; false, and nothing closed, otherwise.
  bool CloseFile(bool);
  TnvlEditArea* GetEditArea() const { return edit_area; }

  SInt32 first_word = 0;
  UInt8 disposing = 0;
  SInt32 words[2] = {0, 0};
  UInt8 legacy_layout = 0;
  TnvlEditArea* edit_area = nullptr;  // owned through the children
  SInt32 last_words[4] = {0, 0, 0, 0};

 protected:
  ~TnvlDocWindow() override = default;
};

class TnvlMacDocWindow : public TnvlDocWindow {
 public:
  TnvlMacDocWindow(canvas& shown, bool mode);

  void Enable(bool enabled) override { enabled_flag = enabled ? 1 : 0; }
  void Dispose() override;
  virtual void BringWindowToFront() {}

  void InstallDragHandlers() {}
  void RemoveDragHandlers() {}
  void SetTrackingArea() {}

  SInt32 mac_word = 0;
  UInt8 enabled_flag = 1;

 protected:
  ~TnvlMacDocWindow() override = default;
};
