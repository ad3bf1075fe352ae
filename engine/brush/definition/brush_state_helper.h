// A scope around the brush state of an underpainting: its capture and restore keep nothing, so the
// brush state is neither saved nor restored.
#pragma once

#include <string>

class BrushDefinition;

class CBrushStateHelper {
 public:
  // Owns a default brush definition.
  CBrushStateHelper();
  CBrushStateHelper(const CBrushStateHelper&) = delete;
  CBrushStateHelper& operator=(const CBrushStateHelper&) = delete;
  ~CBrushStateHelper();

  void capture();
  void restore();

  BrushDefinition* definition;
  std::wstring name;
};
