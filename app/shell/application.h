// The application assembled: the installation's folders and configuration, the HTTP client and the
// connection probe, the Facebook client and login (available only with "facebook.api_url"), the desktop
// opener, the music player, the save folder, the real views the slideshow screen places (comment overlays,
// start panel, share panel, about screens, style editor, mail), and the application delegate that launches
// onto a window and hears its lifecycle.
//
// One Application per process, made and used on the main thread inside the main loop's scope
// (platform::MainThreadScope); the window must outlive it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/shell/app_delegate.h"
#include "app/slideshow/engine_functions.h"
#include "platform/core/clock.h"
#include "platform/services/app_folders.h"
#include "platform/services/configuration.h"
#include "platform/ui/window.h"

namespace lumavista {

struct ApplicationOptions {
  // The engine the slideshow paints with; null: the real one.
  const EngineFunctions* engine = nullptr;
  // The clock the engine bridge times paintings with; null: the real clock.
  std::shared_ptr<platform::Clock> clock;
  // Play music through SDL2_mixer; false: a silent player (offscreen runs, tests).
  bool music = true;
  // Where the engine bridge's lines go (the painting times); empty: standard error. Called on the
  // painting worker.
  std::function<void(std::string_view line)> engineLog;
  // The slideshow's speed ("Low", "Medium", "High") forced at launch; empty: the stored one.
  std::string speed;
};

// "low", "medium" or "high" (or capitalised): the names ApplicationOptions::speed takes.
bool IsSpeedName(const std::string& name);

class Application {
 public:
  Application(platform::ui::Window& window, ApplicationOptions options = {});
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The launch (the delegate's didFinishLaunching).
  void launch();

  LumavistaShowAppDelegate& delegate() { return *delegate_; }
  const platform::AppFolders& folders() const { return folders_; }
  const platform::Configuration& configuration() const { return configuration_; }

 private:
  struct Parts;
  class Peers;

  std::shared_ptr<SlideShowScreen> makeSlideShowScreen(LumavistaShowAppDelegate& delegate, bool loginPage);

  platform::ui::Window& window_;
  ApplicationOptions options_;
  platform::AppFolders folders_;
  platform::Configuration configuration_;
  std::unique_ptr<Parts> parts_;
  std::unique_ptr<LumavistaShowAppDelegate> delegate_;
};

}  // namespace lumavista
