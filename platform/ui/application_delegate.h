// The application's side of its lifecycle, told by the back-end that runs the main loop.
//
// The application is in the foreground, in the background or ending, as its window is: minimising the
// window sends the application to the background, restoring it brings it back, and closing the window or a
// SIGTERM ends it. Each call comes on the main thread, from inside the main loop;
// applicationWillTerminate() is the last call before the back-end's run() returns, so whatever must be
// saved is saved there. When the display goes away the back-end cannot return: applicationWillTerminate()
// is followed by applicationWillExit(), and the process ends right after it.
#pragma once

namespace platform::ui {

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;

  virtual void applicationDidEnterBackground() {}
  virtual void applicationWillEnterForeground() {}
  virtual void applicationWillTerminate() {}
  // The process ends when this returns, without going back to the main loop and without destructors:
  // whatever runs on other threads is stopped here, as the screens' teardown would stop it.
  virtual void applicationWillExit() {}
};

}  // namespace platform::ui
