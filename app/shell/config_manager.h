// Loading and storing the two settings objects, and building the option-menu tables.
//
// The settings file is "Settings.plist" in Documents: a keyed archive whose root key "Settings" holds a
// dictionary with "AppSettings" (the AppConfig) and "SlideShowSettings" (the SlideShow). The menu tables
// are never stored; they are rebuilt at every launch. Main thread only.
#pragma once

#include <string>
#include <functional>
#include <string_view>

#include "app/shell/slide_show.h"
#include "platform/graphics/image.h"

namespace lumavista {

class ConfigManager {
 public:
  static constexpr std::string_view kSettingsFileName = "Settings.plist";
  static constexpr std::string_view kRootKey = "Settings";
  static constexpr std::string_view kAppSettingsKey = "AppSettings";
  static constexpr std::string_view kSlideShowSettingsKey = "SlideShowSettings";

  // Reads a menu image by its file name; an empty image when it is missing or cannot be decoded.
  using ImageSource = std::function<platform::Image(std::string_view name)>;
  // The source of the menu images; by default the bundle's resource lookup. An empty function goes back
  // to the default.
  static void SetImageSource(ImageSource source);

  // Loads both settings objects from the settings file into the Cache, or makes the defaults (no file,
  // or a damaged one: comments on; paint style Random, transition Paint, speed medium with a 5-second
  // repeat rate, shuffle on). An object missing from the file gets its defaults alone. The random style
  // rotation starts afresh and no song title is kept. Then builds the menu tables.
  static void ReadConfig();
  // Writes both settings objects of the Cache to the settings file, atomically. A failure is logged and
  // leaves the previous file. Returns why the settings were not written (the file is held because it
  // could not be read nor set aside, or the write failed), empty when they were (or there were none).
  static std::string SaveConfigs();
  // Builds the menu tables into the Cache's SlideShow (all but the speed list); returns true.
  static bool PrepareSlideShowConfig();

  static void initMainMenuItems(SlideShow& settings);
  static void ReadPaintStyles(SlideShow& settings);
  static void ReadTransitions(SlideShow& settings);
  static void initSoundItems(SlideShow& settings);
  static void initSaveShareItems(SlideShow& settings);
  // The speed list (Low, Medium, High); nothing offers it, so PrepareSlideShowConfig leaves it out.
  static void initSpeedItems(SlideShow& settings);
};

}  // namespace lumavista
