// lumavista-show: the slideshow application.
//
//   lumavista-show [--fullscreen] [--speed low|medium|high]
//       a desktop window of 1024 x 768 (resizable down to 860 x 680), or the whole desktop; minimising it
//       sends the application to the background (the settings are saved), restoring it brings it back,
//       closing it or SIGTERM ends it (the album selection and the settings are saved)
//   lumavista-show --offscreen --seconds N --out DIR [--speed low|medium|high]
//       the same application in a virtual window of 1024 x 768 with the real engine, for N seconds: one
//       frame a second as DIR/frame-0001.png ..., then DIR/strip.png, a row of evenly spaced frames
//
// Standard output gets one line per event, for scripts and tests: "window W H", "launched",
// "chooser X Y" (the album chooser is shown; its start button's centre), "login X Y" (the navigation bar's
// Facebook login button on the chooser; its centre), "alert X Y" (an alert is up; its
// last button's centre), "notice TITLE" (a notice that fades by itself is shown: its title, or its text when it
// has none), "panel X Y" (the start panel is up with its button; the button's centre), "picture N PATH" (the N-th
// picture shown, its file), "progress P" (the painting under way has reached P %, said in steps of 5),
// "painted N" (the N-th painting ended), "canvas X Y W
// H" (where the painting lies in the window: once the first painting has ended, and again whenever that
// changes), "controls shown N" and "controls hidden N" (the N-th
// showing of the controls and its end), "busy X Y W H" (the busy indicator in sight over the slideshow
// turns, where it is, once per screen), "back X Y" (the navigation bar's back button over the slideshow, its centre),
// "show left N" (the N-th slideshow screen is no longer on top), "menu ID X Y" (with the controls shown, each main-menu button's
// centre), "picker X Y" (the photo picker is up over the chooser; its first picture's centre),
// "selection TEXT" (the chooser's selection count, as it reads), "submenu ID" (a sub-menu is shown)
// followed by "caption X Y W H TEXT" for each of its buttons
// (where its caption is drawn, in the window), "album X Y W H NAME" (an album tile of the chooser, in the
// window, its name drawn below the frame), "background",
// "foreground", "terminating", "settings saved" (or "settings not saved: WHY"), "painting stopped" (the
// display went away; the program ends next), and offscreen "frame PATH" and "strip PATH" (each once the
// file is written). SIGTERM,
// SIGINT or SIGHUP (the terminal closed; left ignored under nohup) at any moment ends the run in order
// with status 0; before the launch it ends without launching, so nothing is loaded or stored. When the display goes away (the X server ends) the settings are saved as
// at a close, the painting stops, and the program ends with status 3. Diagnostics go to standard error. Bad
// arguments: one line on standard error and status 2.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/shell/frame_strip.h"
#include "app/albums/album_tiles.h"
#include "app/albums/album_view_controller.h"
#include "app/albums/login_view.h"
#include "app/albums/nav_bar.h"
#include "app/albums/nav_login_view.h"
#include "app/albums/settings_view.h"
#include "app/shell/application.h"
#include "app/shell/cache.h"
#include "app/shell/message_box_helper.h"
#include "app/shell/window_size.h"
#include "app/slideshow/canvas.h"
#include "app/slideshow/option_view.h"
#include "app/slideshow/slideshow_screen.h"
#include "platform/backends/offscreen_backend.h"
#include "platform/backends/sdl_backend.h"
#include "platform/backends/termination_signals.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/runloop/run_loop.h"
#include "platform/services/property_list.h"
#include "platform/runloop/timer.h"
#include "platform/ui/text.h"
#include "platform/widgets/alert.h"

namespace {

namespace fs = std::filesystem;
using lumavista::Application;

constexpr platform::ui::Size kWindowSize{1024, 768};
constexpr int kMaxSeconds = 24 * 60 * 60;
constexpr char kUsage[] =
    "usage: lumavista-show [--fullscreen] [--speed low|medium|high]\n"
    "       lumavista-show --offscreen --seconds N --out DIR [--speed low|medium|high]\n";

// Lines said so far, for the show's watcher to tell a changing show from a still one.
std::atomic<uint64_t> g_lines_said{0};

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
  g_lines_said.fetch_add(1, std::memory_order_relaxed);
}

struct Options {
  bool fullscreen = false;
  bool offscreen = false;
  int seconds = 0;
  std::string out;
  std::string speed;
};

[[noreturn]] void usage(const std::string& why) {
  std::fprintf(stderr, "lumavista-show: %s\n%s", why.c_str(), kUsage);
  std::exit(2);
}

int ParseSeconds(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 1 || value > kMaxSeconds) {
    usage(std::string("--seconds takes a whole number from 1 to ") + std::to_string(kMaxSeconds) + ", not \"" + text + "\"");
  }
  return static_cast<int>(value);
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (arg == "--fullscreen") {
      o.fullscreen = true;
    } else if (arg == "--offscreen") {
      o.offscreen = true;
    } else if (arg == "--seconds") {
      if (!has_value) usage("--seconds needs a number");
      o.seconds = ParseSeconds(argv[++i]);
    } else if (arg == "--out") {
      if (!has_value || argv[i + 1][0] == '\0') usage("--out needs a folder");
      o.out = argv[++i];
    } else if (arg == "--speed") {
      if (!has_value || !lumavista::IsSpeedName(argv[i + 1])) usage("--speed takes low, medium or high");
      o.speed = argv[++i];
    } else {
      usage("unknown argument \"" + arg + "\"");
    }
  }
  if (o.offscreen) {
    if (o.fullscreen) usage("--fullscreen and --offscreen exclude each other");
    if (o.seconds == 0) usage("--offscreen needs --seconds N");
    if (o.out.empty()) usage("--offscreen needs --out DIR");
  } else if (o.seconds != 0 || !o.out.empty()) {
    usage("--seconds and --out go with --offscreen");
  }
  return o;
}

// What a failed file-system call found, in words ("a loop of symbolic links" rather than the system's
// "Too many levels of symbolic links").
std::string Why(const std::error_code& error) {
  return error == std::errc::too_many_symbolic_link_levels ? "a loop of symbolic links" : error.message();
}

// The output folder, made when missing; refused when it is something else or cannot be written.
void PrepareOutputFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  std::error_code looked;
  if (!fs::is_directory(folder, looked)) {
    const std::error_code& cause = looked ? looked : error;
    usage("cannot make the output folder \"" + folder.string() + "\"" + (cause ? ": " + Why(cause) : ""));
  }
  const fs::path probe = folder / ".lumavista-show-write-test";
  FILE* file = std::fopen(probe.c_str(), "w");
  if (file == nullptr) usage("cannot write into \"" + folder.string() + "\"");
  std::fclose(file);
  fs::remove(probe, error);
}

// Counts finished paintings from the engine bridge's lines (on the painting worker), passing every line on
// to standard error.
class PaintingCounter {
 public:
  std::function<void(std::string_view)> sink() {
    return [this](std::string_view line) {
      if (line.starts_with("painting time = ")) count_.fetch_add(1);
      std::fwrite(line.data(), 1, line.size(), stderr);
    };
  }
  int count() const { return count_.load(); }

 private:
  std::atomic<int> count_{0};
};

// The application's lifecycle, said on standard output on its way to the delegate.
class LifecycleReporter final : public platform::ui::ApplicationDelegate {
 public:
  explicit LifecycleReporter(Application& app) : app_(app) {}
  void applicationDidEnterBackground() override {
    say("background");
    app_.delegate().applicationDidEnterBackground();
    saySaved();
  }
  void applicationWillEnterForeground() override {
    say("foreground");
    app_.delegate().applicationWillEnterForeground();
  }
  void applicationWillTerminate() override {
    say("terminating");
    app_.delegate().applicationWillTerminate();
    saySaved();
  }
  void applicationWillExit() override {
    app_.delegate().applicationWillExit();
    say("painting stopped");
  }

 private:
  // "settings saved" only when they were: else what was not saved, and why.
  void saySaved() {
    const std::string& why = app_.delegate().settingsNotSavedBecause();
    say(why.empty() ? "settings saved" : "settings not saved: " + why);
  }

  Application& app_;
};

// Watches the show from the main loop and says what changed.
class ShowWatcher {
 public:
  ShowWatcher(Application& app, const PaintingCounter& paintings, platform::ui::Window& window)
      : app_(app), paintings_(paintings), window_(window) {}

  void poll() {
    sayAlert();
    sayNotices();
    const auto& navigation = app_.delegate().navigationController;
    platform::ui::ViewController* top = navigation != nullptr ? navigation->topViewController() : nullptr;
    if (auto* chooser = dynamic_cast<lumavista::AlbumViewController*>(top); chooser != nullptr && chooser != chooser_said_) {
      chooser_said_ = chooser;
      say("chooser " + centreOf(chooser->startSlideShow()));
    }
    if (auto* chooser = dynamic_cast<lumavista::AlbumViewController*>(top)) {
      sayAlbums(*chooser);
      sayPicker(*chooser);
      // The busy sign beside Start: "chooser busy 1" while it turns, "chooser busy 0" once it stops.
      const bool busy = chooser->busyIndicator().isAnimating();
      if (busy != chooser_busy_) {
        chooser_busy_ = busy;
        say(std::string("chooser busy ") + (busy ? "1" : "0"));
      }
      const std::shared_ptr<lumavista::NavLoginView>& login = lumavista::NavBarHelper::loginView();
      if (login != nullptr && login.get() != login_said_ && !login->hidden() && login->window() != nullptr &&
          !login->loginBtn().hidden()) {
        login_said_ = login.get();
        say("login " + centreOf(login->loginBtn()));
      }
    }
    auto* screen = dynamic_cast<lumavista::SlideShowScreen*>(top);
    if (screen != shown_screen_) {
      if (shown_screen_ != nullptr) say("show left " + std::to_string(++shows_left_));
      shown_screen_ = screen;
      busy_said_ = false;
      back_said_ = false;
    }
    if (screen != nullptr) sayPanel(*screen);
    if (screen == nullptr || screen->controller == nullptr) return;
    sayBusyAndBack(*screen);
    const std::shared_ptr<lumavista::Picture>& picture = screen->controller->currentPicture;
    if (picture != nullptr && picture != last_picture_) {
      last_picture_ = picture;
      say("picture " + std::to_string(++pictures_) + " " + picture->URL.value_or(""));
    }
    // In steps of 5 %: a script waiting for a painting sees that it goes on, however slow the machine.
    const int step = static_cast<int>(screen->controller->paintingProgress.load() * 20.0f);
    if (step != progress_step_) {
      progress_step_ = step;
      if (step > 0) say("progress " + std::to_string(step * 5));
    }
    const int painted = paintings_.count();
    if (painted != painted_) {
      painted_ = painted;
      say("painted " + std::to_string(painted));
    }
    if (painted_ > 0) sayCanvas(*screen);
    const bool shown = screen->controlsShown();
    if (shown != controls_shown_) {
      controls_shown_ = shown;
      say((shown ? "controls shown " : "controls hidden ") + std::to_string(shown ? ++shows_ : shows_));
      menu_said_ = false;
    }
    // The menu's buttons once a click reaches them (not while the busy overlay still lies over them).
    if (shown && !menu_said_ && screen->optionView != nullptr && !screen->optionView->menuButtons.empty() &&
        std::all_of(screen->optionView->menuButtons.begin(), screen->optionView->menuButtons.end(),
                    [](const auto& button) { return reachable(*button); })) {
      menu_said_ = true;
      for (const auto& button : screen->optionView->menuButtons)
        say("menu " + std::to_string(button->item().menuID) + " " + centreOf(*button));
    }
    saySubMenu(*screen);
    sayGearAndAbout(*screen);
  }

 private:
  void sayBusyAndBack(lumavista::SlideShowScreen& screen) {
    // Until the first picture shows, the busy overlay's indicator is the one in sight.
    std::shared_ptr<platform::ui::ActivityIndicator> busy = screen.controller->busyIndicator;
    if (screen.splashScreenVisible && screen.activityViewController != nullptr &&
        !screen.activityViewController->view().hidden())
      busy = std::static_pointer_cast<platform::ui::ActivityIndicator>(
          screen.activityViewController->activityIndicator().shared_from_this());
    if (!busy_said_ && busy != nullptr && !busy->hidden() && busy->isAnimating() && busy->window() != nullptr) {
      busy_said_ = true;
      say("busy " + windowRect(*busy, busy->bounds()));
    }
    const auto& navigation = app_.delegate().navigationController;
    if (navigation == nullptr) return;
    platform::ui::Button& back = navigation->navigationBar().backButton();
    const bool shown = !navigation->navigationBarHidden() && !back.hidden() && back.window() != nullptr;
    if (shown && !back_said_) say("back " + centreOf(back));
    back_said_ = shown;
  }

  void sayPanel(lumavista::SlideShowScreen& screen) {
    auto* panel = dynamic_cast<lumavista::LoginView*>(screen.loginView.get());
    if (panel == nullptr || panel == panel_said_ || panel->hidden() || panel->window() == nullptr) return;
    platform::ui::Button& button = panel->selectimageORSlideshow();
    if (button.hidden() || !button.enabled()) return;
    panel_said_ = panel;
    say("panel " + centreOf(button));
  }

  // A click at the view's centre reaches it: it is in a window and nothing lies over it there.
  static bool reachable(const platform::ui::View& view) {
    if (view.window() == nullptr) return false;
    const platform::ui::Rect b = view.bounds();
    const platform::ui::Point centre = view.convertPoint(platform::ui::Point{b.midX(), b.midY()}, nullptr);
    for (const platform::ui::View* hit = view.window()->hitTest(centre); hit != nullptr; hit = hit->superview())
      if (hit == &view) return true;
    return false;
  }

  static std::string centreOf(const platform::ui::View& view) {
    const platform::ui::Rect b = view.bounds();
    const platform::ui::Point centre = view.convertPoint(platform::ui::Point{b.midX(), b.midY()}, nullptr);
    return std::to_string(static_cast<int>(centre.x)) + " " + std::to_string(static_cast<int>(centre.y));
  }

  // `rect` of `view` in the window, whole pixels around it, as "X Y W H".
  static std::string windowRect(const platform::ui::View& view, platform::ui::Rect rect) {
    const platform::ui::Rect r = view.convertRect(rect, nullptr).integral();
    return std::to_string(static_cast<int>(r.x())) + " " + std::to_string(static_cast<int>(r.y())) + " " +
           std::to_string(static_cast<int>(r.width())) + " " + std::to_string(static_cast<int>(r.height()));
  }

  // The gear while the controls show, the settings popover's About row while the popover is up (the last
  // row of "More", which has no feedback row without a feedback address), and the about panel's OK button
  // while the panel is up: each once a click reaches it.
  void sayGearAndAbout(lumavista::SlideShowScreen& screen) {
    const std::shared_ptr<lumavista::SettingsView>& settings = lumavista::NavBarHelper::settingsView();
    const bool gear = screen.controlsShown() && settings != nullptr && reachable(settings->settingButton());
    if (gear && !gear_said_) say("gear " + centreOf(settings->settingButton()));
    gear_said_ = gear;
    platform::ui::View* about_row = nullptr;
    if (screen.settingView != nullptr && !screen.settingView->hidden())
      about_row = screen.settingView->tView().cellForRow(
          platform::ui::IndexPath{2, screen.settingView->feedbackOffered ? 2 : 1});
    const bool row = about_row != nullptr && reachable(*about_row);
    if (row && !about_row_said_) say("setting about " + centreOf(*about_row));
    about_row_said_ = row;
    platform::ui::Button* ok = nullptr;
    if (screen.aboutombrix != nullptr && !screen.aboutombrix->hidden())
      for (const auto& sub : screen.aboutombrix->subviews())
        if (auto* button = dynamic_cast<platform::ui::Button*>(sub.get());
            button != nullptr && button->currentTitle() == "OK")
          ok = button;
    const bool ok_shown = ok != nullptr && reachable(*ok);
    if (ok_shown && !about_ok_said_) say("about ok " + centreOf(*ok));
    about_ok_said_ = ok_shown;
  }

  void saySubMenu(lumavista::SlideShowScreen& screen) {
    const std::shared_ptr<lumavista::OptionView>& menu = screen.subOptionView;
    const int32_t id = menu != nullptr && !menu->hidden() && !menu->menuButtons.empty() ? menu->optionMenuButtonID : 0;
    if (id == submenu_said_) return;
    submenu_said_ = id;
    if (id == 0) return;
    say("submenu " + std::to_string(id));
    for (const auto& button : menu->menuButtons) {
      say("caption " + windowRect(*button, button->captionRect()) + " " + button->item().text);
    }
  }

  // The picker up over the chooser (its first picture's centre), and the chooser's selection count.
  void sayPicker(lumavista::AlbumViewController& chooser) {
    const std::string selection = chooser.selectionInfoLabel().text();
    if (selection != selection_said_) {
      selection_said_ = selection;
      say("selection " + selection);
    }
    const auto& popover = chooser.popover();
    const auto& picker = chooser.ipadPicker();
    if (popover == nullptr || !popover->isVisible() || picker == nullptr || picker.get() == picker_said_) return;
    const platform::ui::Label* band = picker->importedBand(0);  // on the first picture's place
    if (band == nullptr || band->superview() == nullptr || band->window() == nullptr) return;
    picker_said_ = picker.get();
    say("picker " + centreOf(*band->superview()));
  }

  void sayAlbums(lumavista::AlbumViewController& chooser) {
    platform::ui::TableView& grid = chooser.tView();
    for (int row = 0; row < grid.numberOfRows(0); ++row) {
      auto* cell = dynamic_cast<lumavista::AlbumViewCell*>(grid.cellForRow(platform::ui::IndexPath{0, row}));
      if (cell == nullptr) continue;
      for (const auto& tile : cell->albumViewArray()) {
        if (tile->hidden() || tile->album == nullptr || !tile->album->name || tile->window() == nullptr) continue;
        if (!albums_said_.insert(*tile->album->name).second) continue;
        say("album " + windowRect(*tile, tile->bounds()) + " " + *tile->album->name);
      }
    }
  }

  void sayAlert() {
    platform::ui::View* root = window_.rootView();
    const platform::ui::AlertView* shown = nullptr;
    if (root != nullptr)
      for (const auto& sub : root->subviews())
        if (const auto* alert = dynamic_cast<const platform::ui::AlertView*>(sub.get())) shown = alert;
    if (shown == alert_said_) return;
    if (shown != nullptr && shown->numberOfButtons() > 0 && shown->panelRect().width() <= 0) return;  // not laid out yet
    alert_said_ = shown;
    if (shown == nullptr || shown->numberOfButtons() == 0) return;
    const platform::ui::Rect b = shown->buttonRect(shown->numberOfButtons() - 1);
    const platform::ui::Point centre = shown->convertPoint(platform::ui::Point{b.midX(), b.midY()}, nullptr);
    say("alert " + std::to_string(static_cast<int>(centre.x)) + " " + std::to_string(static_cast<int>(centre.y)));
  }

  // Each notice box that fades by itself, once, as it appears: they lie on the window's root view.
  void sayNotices() {
    std::erase_if(notices_said_, [](const std::weak_ptr<platform::ui::View>& said) { return said.expired(); });
    platform::ui::View* root = window_.rootView();
    if (root == nullptr) return;
    for (const auto& sub : root->subviews()) {
      std::string title;
      if (const auto* box = dynamic_cast<const lumavista::ErrorMessage*>(sub.get())) {
        title = box->msgTitle().text();
      } else if (const auto* text_box = dynamic_cast<const lumavista::MessageTextBox*>(sub.get())) {
        title = text_box->label();
      } else if (dynamic_cast<const lumavista::TurnOffFacebookCommentsDialog*>(sub.get()) != nullptr) {
        title = lumavista::TurnOffFacebookCommentsDialog::kText;
      } else {
        continue;
      }
      if (std::any_of(notices_said_.begin(), notices_said_.end(),
                      [&](const std::weak_ptr<platform::ui::View>& said) { return said.lock() == sub; }))
        continue;
      notices_said_.push_back(sub);
      say("notice " + title);
    }
  }

  void sayCanvas(lumavista::SlideShowScreen& screen) {
    const std::shared_ptr<lumavista::Canvas>& canvas = screen.controller->canvas;
    if (canvas == nullptr || canvas->source().empty()) return;
    const platform::ui::Rect fitted = lumavista::FittedRect(canvas->fit(), static_cast<float>(canvas->source().width()),
                                                            static_cast<float>(canvas->source().height()));
    const platform::ui::Point origin = canvas->convertPoint(fitted.origin, nullptr);
    const std::string place = std::to_string(static_cast<int>(origin.x)) + " " + std::to_string(static_cast<int>(origin.y)) +
                              " " + std::to_string(static_cast<int>(fitted.width())) + " " +
                              std::to_string(static_cast<int>(fitted.height()));
    if (place == canvas_said_) return;
    canvas_said_ = place;
    say("canvas " + place);
  }

  Application& app_;
  const PaintingCounter& paintings_;
  platform::ui::Window& window_;
  const platform::ui::AlertView* alert_said_ = nullptr;
  std::vector<std::weak_ptr<platform::ui::View>> notices_said_;
  const lumavista::LoginView* panel_said_ = nullptr;
  std::shared_ptr<lumavista::Picture> last_picture_;
  int pictures_ = 0;
  int painted_ = 0;
  int progress_step_ = 0;
  bool controls_shown_ = false;
  bool menu_said_ = false;
  bool gear_said_ = false;
  bool about_row_said_ = false;
  bool about_ok_said_ = false;
  bool chooser_busy_ = false;
  int shows_ = 0;
  std::string canvas_said_;  // where the painting was last said to lie
  int32_t submenu_said_ = 0;
  std::set<std::string> albums_said_;
  const lumavista::NavLoginView* login_said_ = nullptr;
  const platform::ui::ViewController* chooser_said_ = nullptr;
  const platform::ui::ImagePickerController* picker_said_ = nullptr;
  std::string selection_said_;
  const lumavista::SlideShowScreen* shown_screen_ = nullptr;
  int shows_left_ = 0;
  bool busy_said_ = false;
  bool back_said_ = false;
};

// The watcher looks every kWatchInterval while the show changes (it said a line, or the window was
// repainted), so a script sees each step at once. Once nothing has changed for kQuietBeforeSlowWatch it
// looks every kSlowWatchInterval, so a still window is not woken ten times a second; the first change it
// sees brings the quick pace back.
constexpr auto kWatchInterval = std::chrono::milliseconds(100);
constexpr auto kSlowWatchInterval = std::chrono::milliseconds(500);
constexpr auto kQuietBeforeSlowWatch = std::chrono::seconds(3);

lumavista::ApplicationOptions MakeApplicationOptions(const Options& options, bool music, PaintingCounter& paintings) {
  lumavista::ApplicationOptions made;
  made.music = music;
  made.speed = options.speed;
  made.engineLog = paintings.sink();
  return made;
}

// The application launched onto a window, its show watched from the main loop while the session lives.
struct Session {
  Session(platform::RunLoop& loop, platform::ui::Window& window, const Options& options, bool music)
      : app_window(window),
        app(window, MakeApplicationOptions(options, music, paintings)),
        watcher(app, paintings, window),
        reporter(app) {
    say("window " + std::to_string(static_cast<int>(window.size().width)) + " " +
        std::to_string(static_cast<int>(window.size().height)));
    // Asked to end before the launch: nothing is loaded, so nothing is started or stored.
    if (platform::backends::TerminationSignals::received() != 0) return;
    app.launch();
    launched = true;
    say("launched");
    watchAt(loop, kWatchInterval);
  }
  ~Session() {
    if (watch != nullptr) watch->invalidate();
  }
  // Runs the application until it ends; a session that was never launched ends at once.
  void run(platform::backends::Backend& backend, platform::RunLoop& loop) {
    if (launched) backend.run(loop, reporter);
    else say("terminating");
  }

  // Polls the watcher every `interval` (see kWatchInterval), changing pace as the show changes or stands still.
  void watchAt(platform::RunLoop& loop, std::chrono::milliseconds interval) {
    watch = loop.scheduleRepeating(interval, [this, &loop, interval](platform::Timer& timer) {
      const uint64_t lines = g_lines_said.load(std::memory_order_relaxed);
      watcher.poll();
      const uint64_t presents = app_window.presentCount();
      const bool changed = g_lines_said.load(std::memory_order_relaxed) != lines || presents != presents_seen;
      presents_seen = presents;
      quiet_polls = changed ? 0 : quiet_polls + 1;
      const bool still = quiet_polls * kWatchInterval >= kQuietBeforeSlowWatch;
      const auto pace = still ? kSlowWatchInterval : kWatchInterval;
      if (pace == interval) return;
      timer.invalidate();
      watchAt(loop, pace);
    });
  }

  platform::ui::Window& app_window;
  PaintingCounter paintings;
  Application app;
  ShowWatcher watcher;
  LifecycleReporter reporter;
  std::shared_ptr<platform::Timer> watch;
  uint64_t presents_seen = 0;
  int quiet_polls = 0;
  bool launched = false;
};

int RunWindow(const Options& options) {
  platform::MainThreadScope main;
  platform::ui::Window window(kWindowSize);
  platform::backends::SdlBackend::Options sdl;
  sdl.fullscreen = options.fullscreen;
  sdl.minimumSize = lumavista::kMinimumWindowSize;
  platform::backends::SdlBackend backend(window, sdl);
  Session session(main.loop(), window, options, true);
  session.run(backend, main.loop());
  return 0;
}

int RunOffscreen(const Options& options) {
  const fs::path out(options.out);
  PrepareOutputFolder(out);
  // What an earlier run killed while writing a frame left behind.
  const std::vector<std::string> stale = lumavista::RemoveStaleFrameFiles(out);
  if (!stale.empty()) {
    std::fprintf(stderr, "lumavista-show: removed %zu temporary file(s) an earlier run left in \"%s\" (%s%s)\n",
                 stale.size(), out.c_str(), stale.front().c_str(), stale.size() > 1 ? ", ..." : "");
  }
  platform::MainThreadScope main;
  platform::ui::Window window(kWindowSize);
  platform::backends::OffscreenBackend backend(window);
  Session session(main.loop(), window, options, false);

  // Only the count is kept: a long run holds nothing per frame, and the strip's frames follow from it.
  size_t written = 0;
  auto frame = main.loop().scheduleRepeating(std::chrono::seconds(1), [&](platform::Timer&) {
    window.display();
    const fs::path path = out / lumavista::FrameFileName(++written);
    window.writePng(path);
    say("frame " + path.string());
    if (written >= static_cast<size_t>(options.seconds)) backend.requestTermination();
  });
  session.run(backend, main.loop());
  frame->invalidate();

  // A run ended before its first frame has no strip, and says none.
  if (written == 0) return 0;
  const fs::path strip = out / "strip.png";
  lumavista::WriteFrameStrip(lumavista::StripFramePaths(out, written), strip);
  say("strip " + strip.string());
  return 0;
}

}  // namespace

// SIGTERM, SIGINT and SIGHUP end the run in order from the program's first moments on (before the
// libraries' and our own static initialisers, which take a while on a busy machine), through the start-up,
// to its end.
static void HoldTerminationSignals(int, char**, char**) {
  static const platform::backends::TerminationSignals signals;
  // A store being read when the signal comes is left unread rather than holding the end up.
  platform::plist::SetReadStop([] { return platform::backends::TerminationSignals::received() != 0; });
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const kHoldTerminationSignals)(int, char**, char**) =
    &HoldTerminationSignals;

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  // The application bundle: the resources beside the program (or of the source tree), as one C string
  // for the painting worker.
  const std::string bundle = platform::MainBundlePath();
  lumavista::strApplicationPath = static_cast<char*>(std::malloc(bundle.size() + 1));
  if (lumavista::strApplicationPath == nullptr) return 1;
  std::memcpy(lumavista::strApplicationPath, bundle.c_str(), bundle.size() + 1);

  int status = 1;
  try {
    status = options.offscreen ? RunOffscreen(options) : RunWindow(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumavista-show: %s\n", e.what());
  }
  platform::ui::releaseFonts();
  std::free(lumavista::strApplicationPath);
  lumavista::strApplicationPath = nullptr;
  return status;
}
