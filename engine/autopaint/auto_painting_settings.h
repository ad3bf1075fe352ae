// The auto-painting settings a canvas carries.
#pragma once

class AutoPaintingSettings {
 public:
  AutoPaintingSettings() = default;
  virtual ~AutoPaintingSettings();
  AutoPaintingSettings(const AutoPaintingSettings&) = delete;
  AutoPaintingSettings& operator=(const AutoPaintingSettings&) = delete;
};
