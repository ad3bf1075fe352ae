// The auto-painting object: plays the painting strokes and holds the settings of the painting in force.
#pragma once

class AutoPaintingSettings;

class AutoPainting {
 public:
  // The singleton, made on first use and kept between paintings.
  static AutoPainting* instance();

  // Takes over a canvas's settings; copies the settings in force into a canvas's block.
  void SetSettings(const AutoPaintingSettings& settings);
  void GetSettings(AutoPaintingSettings& out) const;

  // Stops a running auto-painting: "autopainting-enabled" true, "autopainting-playing" false and
  // "autopainting-done" from currently_photopainting.
  void set_stop_state();
  // Whether a photograph is being painted on the main canvas.
  bool currently_photopainting() const;

  // Re-applies the painting style in force. The painting styles come with the auto-painting; until then
  // there is nothing to re-apply and only the calls are counted.
  void UpdateToCurrentAPStyle();

  // Calls of UpdateToCurrentAPStyle so far.
  int style_updates = 0;
  // Calls of set_stop_state so far.
  int stop_count = 0;
};
