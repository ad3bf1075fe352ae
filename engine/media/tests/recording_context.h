// A drawing context that records its calls instead of drawing, for tests of what the engine draws.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/graphics/drawing_context.h"

namespace drawing_test {

struct DrawCall {
  std::string op;             // "stroke-color", "fill-color", "line-width", "segments", "ellipse", "rotate", "translate"
  std::vector<float> values;  // colour components, the width, the points' x and y in turn, x y w h, angle, tx ty
};

class RecordingContext final : public platform::DrawingContext {
 public:
  std::vector<DrawCall> calls;

  void SetStrokeColor(const float* rgba) override { calls.push_back({"stroke-color", {rgba[0], rgba[1], rgba[2], rgba[3]}}); }
  void SetFillColor(const float* rgba) override { calls.push_back({"fill-color", {rgba[0], rgba[1], rgba[2], rgba[3]}}); }
  void SetLineWidth(float width) override { calls.push_back({"line-width", {width}}); }
  void StrokeLineSegments(const platform::DrawPoint* points, size_t count) override {
    DrawCall c{"segments", {}};
    for (size_t i = 0; i < count; ++i) c.values.insert(c.values.end(), {points[i].x, points[i].y});
    calls.push_back(c);
  }
  void FillEllipseInRect(platform::DrawRect r) override { calls.push_back({"ellipse", {r.x, r.y, r.width, r.height}}); }
  void RotateCTM(float angle) override { calls.push_back({"rotate", {angle}}); }
  void TranslateCTM(float tx, float ty) override { calls.push_back({"translate", {tx, ty}}); }

  // The calls of one kind, in order.
  std::vector<DrawCall> Only(const std::string& op) const {
    std::vector<DrawCall> out;
    for (const auto& c : calls)
      if (c.op == op) out.push_back(c);
    return out;
  }
};

}  // namespace drawing_test
