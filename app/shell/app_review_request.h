// The review request: once the application has been used for long enough, ask the user to write a
// review.
//
// A run counts when it has lasted more than kLongRunSeconds: start() notes the time and a check every
// kCheckSeconds counts the run at its first tick past that. The first four counted runs are only
// counted; from the fifth on the check shows the alert "Write a review" at most once per run (and, until
// the user answers, adds one to the count at each further tick). "Later" puts the question off to the next
// long run; "Write a review" opens the configured review page (or only records the answer when none is
// set); "Don't ask again" records the refusal. Once either answer is recorded, start() schedules nothing.
//
// The store is Documents "appReview.plist": "count" (integer), "deny" and "given" (booleans), written
// whole. A missing or damaged store starts from 0 and no answers.
//
// Main thread only; the check runs on the run loop the request was given.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/runloop/run_loop.h"
#include "platform/runloop/timer.h"
#include "platform/services/app_folders.h"
#include "platform/services/opener.h"
#include "platform/widgets/alert.h"

namespace platform::ui {
class Window;
}

namespace lumavista {

// What the review request needs of the application. Only `folders` is required.
struct AppReviewContext {
  platform::AppFolders folders;  // "appReview.plist" in Documents
  std::string review_page;       // the setting "product.review_page"; empty: the answer is only recorded
  platform::Opener* opener = nullptr;  // opens the review page; not owned, must outlive the request
  // The loop the check runs on, and whose clock measures the run. Null: the main run loop.
  std::shared_ptr<platform::RunLoop> run_loop;
  // The window the alert shows in. None, or one answering null: the alert is not shown this run.
  std::function<platform::ui::Window*()> window;
};

class AppReviewRequest : public platform::ui::AlertViewDelegate {
 public:
  static constexpr double kLongRunSeconds = 300.0;
  static constexpr double kCheckSeconds = 60.0;
  static constexpr int kCountBeforeAsking = 4;
  static constexpr std::string_view kStoreName = "appReview.plist";
  static constexpr std::string_view kAlertTitle = "Write a review";
  static constexpr std::string_view kAlertMessage = "Would you like to write a review for Lumavista Show?";
  // The buttons, by index: "Later" is the cancel button.
  static constexpr int kLater = 0;
  static constexpr int kWriteReview = 1;
  static constexpr int kDontAskAgain = 2;

  explicit AppReviewRequest(AppReviewContext context);
  // Stops the check and takes a shown alert away.
  ~AppReviewRequest() override;
  AppReviewRequest(const AppReviewRequest&) = delete;
  AppReviewRequest& operator=(const AppReviewRequest&) = delete;

  // Reads the store, notes the start time and, unless the user already answered, starts the check.
  void start();
  // Ends the check.
  void stop();
  // The check (the timer calls it).
  void onTimer();

  void readPreviousCount();
  // Writes the store; a failed write is logged and the previous store stays.
  void saveCount();
  std::filesystem::path PlistFilePath() const;
  // Shows the alert unless it was shown during this run.
  void showAlert();

  void alertViewClickedButton(platform::ui::AlertView& alert, int index) override;

  int count() const { return count_; }
  bool deniedOnce() const { return denied_once_; }
  bool reviewGiven() const { return review_given_; }
  bool isMessageShow() const { return is_message_show_; }
  // The check is running.
  bool isChecking() const { return timer_ != nullptr; }
  // The alert while it is up.
  std::shared_ptr<platform::ui::AlertView> alert() const { return alert_.lock(); }

 private:
  platform::RunLoop& loop() const;

  AppReviewContext context_;
  int count_ = 0;
  bool denied_once_ = false;
  bool review_given_ = false;
  double start_time_ = 0.0;  // seconds on the loop's clock
  std::shared_ptr<platform::Timer> timer_;
  bool is_message_show_ = false;
  std::weak_ptr<platform::ui::AlertView> alert_;
};

}  // namespace lumavista
