// Whether the hottest pixel loops take their 256-bit (AVX2) forms. Each such loop keeps an SSE2 form that
// paints exactly the same pixels, for processors without AVX2; the choice is made while painting, so one
// build runs on both.
#pragma once

// True when the processor has AVX2 and the wide forms are allowed (they are unless SetWideLanes(false)).
bool WideLanes();

// Allows or forbids the wide forms (a processor without AVX2 never takes them); returns what was set
// before. For tests that paint both ways and compare.
bool SetWideLanes(bool allowed);

// Allows the wide forms while it lives, so that a test can switch them with SetWideLanes, then sets back
// what was set before.
class WideLanesKept {
 public:
  WideLanesKept() : before_(SetWideLanes(true)) {}
  ~WideLanesKept() { SetWideLanes(before_); }
  WideLanesKept(const WideLanesKept&) = delete;
  WideLanesKept& operator=(const WideLanesKept&) = delete;

 private:
  bool before_;
};
