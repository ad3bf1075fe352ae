// The screens that one screen opens another with, and the application-wide state those flows touch.
//
// The Facebook start-up opens the album chooser, the chooser opens the slideshow screen, and the launch
// opens the slideshow screen behind the start panel. They do so through ScreenFactory, so each flow can be
// tested with a fake that records what was pushed; the application wires in the real screens. The fields
// of the application's delegate that those flows read or change are reached through ApplicationState.
//
// Main thread only. Methods may be added as later screens need them; keep each one a single action.
#pragma once

#include <memory>
#include <vector>

#include "app/shell/picture.h"

namespace lumavista {

class ScreenFactory {
 public:
  virtual ~ScreenFactory() = default;

  // Makes the album chooser, marks it as opened by the start-up flow, hands it the pictures gathered so
  // far (it takes them over) and pushes it onto the navigation stack without animation.
  virtual void PushAlbumChooser(std::vector<std::shared_ptr<Picture>> pictures) = 0;

  // Makes the slideshow screen for the pictures now in the slideshow settings and pushes it. `login_page`:
  // the demo run behind the start panel. `animated`: false while the splash screen shows.
  virtual void PushSlideShowScreen(bool login_page, bool animated) = 0;
};

class ApplicationState {
 public:
  virtual ~ApplicationState() = default;

  // The launch image still covers the window.
  virtual bool splashScreenVisible() const = 0;

  // The slideshow screen made at launch (behind the start panel) is about to be covered by the chooser:
  // it is marked as cleaning up so its painting stops. Nothing happens when there is none.
  virtual void BeginStartUpScreenCleanup() = 0;

  // The delegate gives up its hold on the slideshow screen made at launch; the navigation stack keeps it.
  virtual void ReleaseStartUpScreen() = 0;

  // The slideshow worker's side of the splash: the flag cleared once the first picture shows, the busy
  // screen's indicator stopped, the busy screen hidden. The defaults do nothing (a state without a busy
  // screen, as in the flows' tests).
  virtual void setSplashScreenVisible(bool visible) { (void)visible; }
  virtual void removeSplashScreen() {}
  virtual void hideActivityIndicator() {}

  // Set when the application comes back to the foreground; the canvas reads it to lay itself out again
  // and clears it. Read and cleared on the main thread and on the painting worker.
  virtual bool applicationEnteredForeground() const { return false; }
  virtual void setApplicationEnteredForeground(bool entered) { (void)entered; }
};

}  // namespace lumavista
