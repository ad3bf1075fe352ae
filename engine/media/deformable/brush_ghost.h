// The brush ghost: an outline of a deformable brush or knife drawn over the canvas while it moves. The
// ferrule is two filled ellipses, the handle a thick segment, the bristles and blade segments of the
// spines light lines over darker ones, and the simulated spines thin red lines.
//
// The ghost draws into the drawing context the host hands it (SetContext); without one it draws nothing.
// Every point it receives is relative to the ghost square's centre: both ends of a segment are moved by
// (m_nCenterX, m_nCenterY) before they are stroked. Clear, Update and Terminate are hooks the media call
// around every step and before deletion; they have no effect of their own (clearing and placing the
// surface are the host's business).
//
// The deformable media own the one ghost window, g_pGhostWindow (null until a media object with the ghost
// on creates it).
#pragma once

#include "engine/foundation/types.h"
#include "platform/graphics/drawing_context.h"

class CMacGhostWindow {
 public:
  CMacGhostWindow() = default;

  // The context all drawing goes to (not owned; null draws nothing).
  void SetContext(platform::DrawingContext* context) { m_Context = context; }
  platform::DrawingContext* GetContext() const { return m_Context; }

  // A square of size x size pixels at (0, 0), centred at (size / 2, size / 2) (integer division).
  void Initialize(int size);
  void Terminate() {}
  void Clear() {}
  // The square's top-left corner on the screen.
  void Update(int, int) {}

  void DrawEllipse(platform::DrawRect r);
  // Strokes count / 2 separate segments.
  void DrawPath(const platform::DrawPoint* points, int count);
  // One segment each: light 5 wide then dark 3 wide; light 2 then dark 1; steel 2 then shade 1; red 1.
  void DrawHandle(platform::DrawPoint a, platform::DrawPoint b);
  void DrawBristle(platform::DrawPoint a, platform::DrawPoint b);
  void DrawBlade(platform::DrawPoint a, platform::DrawPoint b);
  void DrawRedLine(platform::DrawPoint a, platform::DrawPoint b);
  // Two w x h ellipses turned by angle (radians): a shade one centred on the square's centre and a steel
  // one moved by (dx, dy). x and y are not read.
  void DrawFerule(float x, float y, float dx, float dy, float w, float h, float angle);

  SInt32 left() const { return m_nLeft; }
  SInt32 top() const { return m_nTop; }
  SInt32 width() const { return m_nWidth; }
  SInt32 height() const { return m_nHeight; }
  SInt32 center_x() const { return m_nCenterX; }
  SInt32 center_y() const { return m_nCenterY; }

  // The colours (red, green, blue, alpha).
  static constexpr float m_RedColor[4] = {200.0f / 255.0f, 0.0f, 0.0f, 1.0f};
  static constexpr float m_DarkColor[4] = {120.0f / 255.0f, 100.0f / 255.0f, 90.0f / 255.0f, 1.0f};
  static constexpr float m_LightColor[4] = {240.0f / 255.0f, 220.0f / 255.0f, 170.0f / 255.0f, 1.0f};
  static constexpr float m_SteelColor[4] = {210.0f / 255.0f, 210.0f / 255.0f, 200.0f / 255.0f, 1.0f};
  static constexpr float m_ShadeColor[4] = {160.0f / 255.0f, 160.0f / 255.0f, 150.0f / 255.0f, 1.0f};

 private:
  // One segment in up to two passes of (colour, width); a null second colour skips the second pass.
  void Segment(platform::DrawPoint a, platform::DrawPoint b, const float* first, float first_width,
               const float* second, float second_width);
  // One ferrule ellipse of w x h centred at (cx, cy) of the square, turned by angle.
  void FeruleEllipse(float cx, float cy, float w, float h, float angle, const float* color);

  platform::DrawingContext* m_Context = nullptr;
  SInt32 m_nLeft = 0, m_nTop = 0;
  SInt32 m_nWidth = 0, m_nHeight = 0;
  SInt32 m_nCenterX = 0, m_nCenterY = 0;
};

extern CMacGhostWindow* g_pGhostWindow;
