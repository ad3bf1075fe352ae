#include "app/shell/app_review_request.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/log.h"
#include "platform/services/property_list.h"
#include "platform/services/small_stores.h"
#include "platform/ui/window.h"

namespace lumavista {
namespace {

namespace plist = platform::plist;

// A stored count: an integer or a decimal text; anything else is 0. Clamped to the int range.
int CountOf(const plist::Value* value) {
  if (value == nullptr) return 0;
  int64_t n = 0;
  if (const int64_t* i = value->As<int64_t>()) {
    n = *i;
  } else if (const double* d = value->As<double>()) {
    if (!(*d == *d)) return 0;  // NaN
    n = *d >= 2147483647.0 ? std::numeric_limits<int>::max() : *d <= -2147483648.0 ? std::numeric_limits<int>::min()
                                                                                    : static_cast<int64_t>(*d);
  } else if (const std::string* s = value->As<std::string>()) {
    try {
      n = std::stoll(*s);
    } catch (const std::exception&) {
      return 0;
    }
  }
  if (n > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (n < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(n);
}

}  // namespace

AppReviewRequest::AppReviewRequest(AppReviewContext context) : context_(std::move(context)) {}

AppReviewRequest::~AppReviewRequest() {
  stop();
  if (auto shown = alert_.lock()) shown->dismiss();
}

platform::RunLoop& AppReviewRequest::loop() const {
  if (context_.run_loop != nullptr) return *context_.run_loop;
  return *platform::RunLoop::main();
}

std::filesystem::path AppReviewRequest::PlistFilePath() const {
  return context_.folders.Documents() / std::string(kStoreName);
}

void AppReviewRequest::start() {
  readPreviousCount();
  start_time_ = loop().clock().absoluteTime();
  if (denied_once_ || review_given_) return;
  stop();
  const auto interval = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(kCheckSeconds));
  // The timer holds the request only weakly in effect: the request invalidates it on stop and in its
  // destructor, so the callback never runs after the request is gone.
  timer_ = loop().scheduleRepeating(interval, [this](platform::Timer&) { onTimer(); });
}

void AppReviewRequest::stop() {
  if (timer_ != nullptr) timer_->invalidate();
  timer_.reset();
}

void AppReviewRequest::onTimer() {
  const float elapsed = static_cast<float>(loop().clock().absoluteTime() - start_time_);
  if (!(elapsed > static_cast<float>(kLongRunSeconds))) return;
  if (count_ < std::numeric_limits<int>::max()) ++count_;
  if (count_ <= kCountBeforeAsking) {
    saveCount();
    stop();  // this run has been counted
  } else {
    showAlert();
  }
}

void AppReviewRequest::readPreviousCount() {
  count_ = 0;
  denied_once_ = false;
  review_given_ = false;
  plist::StoreStatus status = plist::StoreStatus::kMissing;
  std::optional<plist::Dictionary> store = plist::ReadDictionaryFile(PlistFilePath(), &status);
  // A damaged store was kept as a copy (or moved aside): written anew from the defaults, so that the next
  // launch does not find it damaged and copy it again (a store of which no copy could be kept is held,
  // and the write leaves it as it is).
  if (status == plist::StoreStatus::kDamaged) saveCount();
  if (!store) return;
  count_ = CountOf(store->Find("count"));
  const plist::Value* deny = store->Find("deny");
  const plist::Value* given = store->Find("given");
  denied_once_ = deny != nullptr && platform::ValueToBool(*deny);
  review_given_ = given != nullptr && platform::ValueToBool(*given);
}

void AppReviewRequest::saveCount() {
  plist::Dictionary store;
  store.Set("count", plist::Value(int64_t{count_}));
  store.Set("deny", plist::Value(denied_once_));
  store.Set("given", plist::Value(review_given_));
  try {
    plist::WriteFile(PlistFilePath(), plist::Value(std::move(store)));
  } catch (const std::exception& e) {  // FileError or PlistError
    platform::LogLine(std::string("review request: store not written: ") + e.what());
  }
}

void AppReviewRequest::showAlert() {
  if (is_message_show_) return;
  platform::ui::Window* window = context_.window ? context_.window() : nullptr;
  if (window == nullptr || window->rootView() == nullptr) return;  // asked again at the next tick
  auto alert = std::make_shared<platform::ui::AlertView>(
      std::string(kAlertTitle), std::string(kAlertMessage),
      std::vector<std::string>{"Later", "Write a review", "Don't ask again"}, this);
  alert_ = alert;
  alert->show(*window);
  is_message_show_ = true;
}

void AppReviewRequest::alertViewClickedButton(platform::ui::AlertView&, int index) {
  switch (index) {
    case kLater:
      stop();
      saveCount();
      break;
    case kWriteReview:
      review_given_ = true;
      stop();
      saveCount();
      if (!context_.review_page.empty() && context_.opener != nullptr) context_.opener->OpenLink(context_.review_page);
      break;
    case kDontAskAgain:
      stop();
      denied_once_ = true;
      saveCount();
      break;
    default:
      break;
  }
}

}  // namespace lumavista
