/*
 * Draws the parts of the ghost into a borrowed drawing context. The line methods differ only in
 * colours and widths and share Segment, which shifts both ends to the square's centre and strokes
 * them through DrawPath. DrawFerule fills its two ellipses through FeruleEllipse. Initialize has
 * to run before drawing, since until then the centre is (0, 0).
 */
#include "engine/media/deformable/brush_ghost.h"

#include <cmath>

CMacGhostWindow* g_pGhostWindow = nullptr;

void CMacGhostWindow::Initialize(int size) {
  m_nLeft = m_nTop = 0;
  m_nWidth = m_nHeight = size;
  m_nCenterX = m_nCenterY = size / 2;
}

void CMacGhostWindow::DrawEllipse(platform::DrawRect r) {
  if (m_Context != nullptr) m_Context->FillEllipseInRect(r);
}

void CMacGhostWindow::DrawPath(const platform::DrawPoint* points, int count) {
  // The count test also keeps a negative count from turning into a huge size_t.
  if (m_Context != nullptr && count > 0) m_Context->StrokeLineSegments(points, static_cast<size_t>(count));
}

void CMacGhostWindow::Segment(platform::DrawPoint a, platform::DrawPoint b, const float* first, float first_width,
                              const float* second, float second_width) {
  if (m_Context == nullptr) return;
  const float cx = static_cast<float>(m_nCenterX), cy = static_cast<float>(m_nCenterY);
  const platform::DrawPoint path[2] = {{a.x + cx, a.y + cy}, {b.x + cx, b.y + cy}};
  m_Context->SetStrokeColor(first);
  m_Context->SetLineWidth(first_width);
  DrawPath(path, 2);
  if (second == nullptr) return;
  // The narrower second pass covers the middle of the first, leaving a rim: a handle shows 1 unit
  // of light colour on each side of its dark line.
  m_Context->SetStrokeColor(second);
  m_Context->SetLineWidth(second_width);
  DrawPath(path, 2);
}

void CMacGhostWindow::DrawHandle(platform::DrawPoint a, platform::DrawPoint b) {
  Segment(a, b, m_LightColor, 5.0f, m_DarkColor, 3.0f);
}

void CMacGhostWindow::DrawBristle(platform::DrawPoint a, platform::DrawPoint b) {
  Segment(a, b, m_LightColor, 2.0f, m_DarkColor, 1.0f);
}

void CMacGhostWindow::DrawBlade(platform::DrawPoint a, platform::DrawPoint b) {
  Segment(a, b, m_SteelColor, 2.0f, m_ShadeColor, 1.0f);
}

void CMacGhostWindow::DrawRedLine(platform::DrawPoint a, platform::DrawPoint b) {
  Segment(a, b, m_RedColor, 1.0f, nullptr, 0.0f);
}

void CMacGhostWindow::FeruleEllipse(float cx, float cy, float w, float h, float angle, const float* color) {
  // Turning the user space by angle and then moving it by (cx, cy) turned back by angle puts the new origin
  // on (cx, cy) of the unturned space, with the ellipse's axes turned by angle.
  const float c = std::cos(angle), s = std::sin(angle);
  // For a quarter turn and centre (10, 0) this gives about (0, -10), which the turned axes carry
  // back to (10, 0).
  const float rx = c * cx + s * cy, ry = -s * cx + c * cy;
  m_Context->RotateCTM(angle);
  m_Context->TranslateCTM(rx, ry);
  m_Context->SetFillColor(color);
  DrawEllipse({-w / 2.0f, -h / 2.0f, w, h});
  // The moves are undone in reverse order, because the next shape drawn expects unturned axes; the
  // fill colour stays changed.
  m_Context->TranslateCTM(-rx, -ry);
  m_Context->RotateCTM(-angle);
}

void CMacGhostWindow::DrawFerule(float, float, float dx, float dy, float w, float h, float angle) {
  // FeruleEllipse uses the context without testing it, so the null test belongs here.
  if (m_Context == nullptr) return;
  const float cx = static_cast<float>(m_nCenterX), cy = static_cast<float>(m_nCenterY);
  FeruleEllipse(cx, cy, w, h, angle, m_ShadeColor);
  // Drawn second, so the steel ellipse covers the shade one where they overlap.
  FeruleEllipse(cx + dx, cy + dy, w, h, angle, m_SteelColor);
}
