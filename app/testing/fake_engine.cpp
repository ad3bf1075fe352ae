/*
 * Plays a painting run on the calling thread: a table entry looks up the living engine and
 * forwards to its private method, which reports back through the callbacks given to init. A run
 * goes init, setViewRect, open, paint, cleanup. A call out of that order is noted and not thrown,
 * so a test can look at the notes afterwards. What tests read back is guarded by mutex_, the run's
 * own state is touched without a lock, and the flags that other threads set are atomics.
 */
#include "app/testing/fake_engine.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace lumavista::testing {

namespace {

std::atomic<FakeEngine*> current_engine{nullptr};

// The reference is good only while that object lives, so a test must keep its engine until the
// painting thread has made its last call.
FakeEngine& Current() {
  FakeEngine* engine = current_engine.load();
  if (engine == nullptr) throw std::logic_error("the fake engine's functions were called with no FakeEngine alive");
  return *engine;
}

constexpr uint32_t kWhite = 0xFFFFFF;

}  // namespace

// Static entry points of the table: each forwards to the fake engine alive at the time.
struct FakeEngine::Api {
  static int Init(UpdatePaintViewProc u, ResizePaintViewProc r, PauseRunloopProc pa, SetCompletedPaintingProc c,
                  SetProgressProc p, AllocateMemoryFromAppProc a, HideBusyIndicatorProc h, const char* path,
                  int batch, PaintingStyleConfig config) {
    return Current().init(u, r, pa, c, p, a, h, path, batch, config);
  }
  static void SetViewRect(Rect global_rect, Rect local_rect) { Current().setViewRect(global_rect, local_rect); }
  static int Open(int style, const platform::Image* image) { return Current().open(style, image); }
  static int Paint() { return Current().paint(); }
  static void Cleanup() { Current().cleanup(); }
  // Stop only raises a flag, which paint notices at its next check. The count goes up first, so a
  // thread that sees the flag raised by this call also sees the call counted.
  static void Stop() {
    FakeEngine& engine = Current();
    engine.stop_calls_.fetch_add(1);
    engine.stop_.store(true);
  }
  static void Background(bool in_background) { Current().background_.store(in_background); }
  static void Refresh() {
    FakeEngine& engine = Current();
    engine.refresh_calls_.fetch_add(1);
    engine.whole_canvas_refresh_.store(true);
  }
  // Copied under the lock because paint replaces finished_ on its own thread. The image outlives
  // cleanup, and is a default-constructed one until a painting has ended.
  static platform::Image CanvasImage() {
    FakeEngine& engine = Current();
    std::lock_guard lock(engine.mutex_);
    return engine.finished_;
  }
};

FakeEngine::FakeEngine() {
  FakeEngine* expected = nullptr;
  // The exchange succeeds only from null, so a second engine throws and leaves the first
  // registered. Its destructor does not run after the throw, so it cannot clear the first one's
  // pointer.
  if (!current_engine.compare_exchange_strong(expected, this))
    throw std::logic_error("only one FakeEngine may exist at a time");
}

FakeEngine::~FakeEngine() { current_engine.store(nullptr); }

const EngineFunctions& FakeEngine::functions() {
  // Entries are matched to the table's members by position. No engine is stored in it, so one
  // table serves each FakeEngine in turn.
  static const EngineFunctions table{&Api::Init,    &Api::SetViewRect, &Api::Open,
                                     &Api::Paint,   &Api::Cleanup,     &Api::Stop,
                                     &Api::Background, &Api::Refresh,  &Api::CanvasImage};
  return table;
}

// Takes mutex_ itself, as protocolError does. The mutex is not recursive, so callers must call
// both before they take the lock.
void FakeEngine::record(const std::string& call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(call);
}

void FakeEngine::protocolError(const std::string& what) {
  std::lock_guard lock(mutex_);
  protocol_errors_.push_back(what);
}

int FakeEngine::init(UpdatePaintViewProc update_view, ResizePaintViewProc resize_view, PauseRunloopProc pause_runloop,
                     SetCompletedPaintingProc completed_painting, SetProgressProc set_progress,
                     AllocateMemoryFromAppProc allocate_memory, HideBusyIndicatorProc hide_busy_indicator,
                     const char* application_path, int enable_batch_draw, PaintingStyleConfig config) {
  record("init");
  if (initialised_) protocolError("init before the clean-up of the previous run");
  if (completed_painting == nullptr) protocolError("init without a completed-painting callback");
  initialised_ = true;
  // A new run needs its own open before paint will do anything.
  opened_ = false;
  update_view_ = update_view;
  resize_view_ = resize_view;
  pause_runloop_ = pause_runloop;
  completed_painting_ = completed_painting;
  set_progress_ = set_progress;
  allocate_memory_ = allocate_memory;
  hide_busy_indicator_ = hide_busy_indicator;
  {
    std::lock_guard lock(mutex_);
    style_block_ = config;
    application_path_ = application_path != nullptr ? application_path : "";
    enable_batch_draw_ = enable_batch_draw;
    // Kept apart from the pointers because cleanup sets those to null, while tests may ask after
    // the run.
    resize_given_ = resize_view != nullptr;
    pause_given_ = pause_runloop != nullptr;
  }
  // A stop asked before init is forgotten here; one asked from now on lasts through open and paint
  // until the next init.
  stop_.store(false);
  // A failing answer still leaves the run initialised, so cleanup is in order after it.
  return startupResult;
}

void FakeEngine::setViewRect(Rect global_rect, Rect local_rect) {
  record("setViewRect");
  if (!initialised_) protocolError("setViewRect before init");
  std::lock_guard lock(mutex_);
  global_rect_ = global_rect;
  local_rect_ = local_rect;
}

int FakeEngine::open(int style, const platform::Image* image) {
  record("open");
  if (!initialised_) protocolError("open before init");
  {
    // Stored before the refusals below, so a test can see the style asked for even when the open
    // fails.
    std::lock_guard lock(mutex_);
    paint_style_ = style;
  }
  if (stop_.load() || startupResult != 0 || !openSucceeds || image == nullptr || image->empty()) return 0;
  image_ = *image;
  // Rounded up so that the buffer holds the tallest band paint will cut: 10 rows in 4 bands give
  // (10 + 3) / 4 = 3 rows.
  band_rows_ = std::max(1, (image_.height() + std::max(bands, 1) - 1) / std::max(bands, 1));
  // Worked out in 64 bits because the callback takes a 32-bit size; a larger buffer is refused,
  // not wrapped.
  const int64_t bytes = int64_t{image_.width()} * band_rows_ * 4;
  if (allocate_memory_ == nullptr || bytes > INT32_MAX) return 0;
  band_buffer_ = static_cast<uint32_t*>(allocate_memory_(static_cast<SInt32>(bytes)));
  if (band_buffer_ == nullptr) return 0;
  opened_ = true;
  if (resize_view_ != nullptr)
    resize_view_(static_cast<float>(image_.width()), static_cast<float>(image_.height()));
  return 1;
}

int FakeEngine::paint() {
  record("paint");
  if (!opened_) protocolError("paint without a successful open");
  // A painting refused here makes no callback at all, unlike one stopped between bands, which
  // still reports its end.
  if (stop_.load() || !opened_) return 0;
  whole_canvas_refresh_.store(true);

  const int width = image_.width(), height = image_.height();
  // The upper bound is at least 1, as clamp needs, because open refuses an empty image.
  const int count = std::clamp(bands, 1, height);
  platform::PixelBuffer canvas(width, height);
  // Rows that a stop leaves unpainted stay white in the finished canvas.
  for (int y = 0; y < height; ++y) std::fill_n(canvas.Row(y), width, kWhite);

  int painted = 0;
  for (int band = 0; band < count && !stop_.load(); ++band) {
    if (beforeBand) beforeBand(band);
    // The hook may have waited or asked for the stop itself. A stop during the hook for band 2
    // leaves bands 0 and 1 painted and a count of 2.
    if (stop_.load()) break;
    // Each band begins where the one before ended, so no row is missed or painted twice: 10 rows
    // in 4 bands are cut at 0, 2, 5, 7 and 10.
    const int top = height * band / count, bottom = height * (band + 1) / count;
    for (int y = top; y < bottom; ++y) {
      std::memcpy(canvas.Row(y), image_.Row(y), static_cast<size_t>(width) * 4);
      // Every band starts at the top of the buffer, with its rows packed at width * 4 bytes, the
      // stride given to the borrowed view below.
      std::memcpy(band_buffer_ + static_cast<size_t>(y - top) * width, image_.Row(y), static_cast<size_t>(width) * 4);
    }
    ++painted;
    const float progress = static_cast<float>(band + 1) / static_cast<float>(count);
    if (!background_.load()) {
      // Reading and clearing in one step means a refresh arriving later from another thread is
      // kept for the next band.
      if (whole_canvas_refresh_.exchange(false) && hide_busy_indicator_ != nullptr) hide_busy_indicator_();
      if (update_view_ != nullptr) {
        const platform::Image view = platform::Image::Borrowed(band_buffer_, width, bottom - top, width * 4);
        update_view_(view, PaintViewRect{0.0f, static_cast<float>(top), static_cast<float>(width),
                                         static_cast<float>(bottom - top)},
                     progress);
      }
    } else if (whole_canvas_refresh_.load() && hide_busy_indicator_ != nullptr) {
      // The flag is read but left set, so this repeats for each background band until a band
      // painted in the foreground clears it.
      hide_busy_indicator_();
    }
    if (set_progress_ != nullptr) set_progress_(progress);
  }

  // Also sent after a stop. A full run reports 1.0 twice, once for its last band and once here.
  if (set_progress_ != nullptr) set_progress_(1.0f);
  platform::Image finished(std::move(canvas));
  {
    // Stored before the completion callback, so the callback can already fetch this painting, and
    // unlocked before it, so the callback can use the locking getters without a deadlock.
    std::lock_guard lock(mutex_);
    finished_ = finished;
    bands_painted_ = painted;
  }
  if (completed_painting_ != nullptr) completed_painting_(finished);
  // Read afresh, so a stop raised during the completion callback gives 0 even when every band was
  // painted.
  return stop_.load() ? 0 : 1;
}

void FakeEngine::cleanup() {
  record("cleanup");
  if (!initialised_) protocolError("cleanup before init");
  // Only the run's state is dropped. The call log, the last inputs and the finished image stay for
  // the test to read.
  initialised_ = false;
  opened_ = false;
  update_view_ = nullptr;
  resize_view_ = nullptr;
  pause_runloop_ = nullptr;
  completed_painting_ = nullptr;
  set_progress_ = nullptr;
  allocate_memory_ = nullptr;
  hide_busy_indicator_ = nullptr;
  image_ = platform::Image();
  band_buffer_ = nullptr;  // the application's block: forgotten, never freed
}

// The getters answer copies made under the lock, so a test may read them while a painting goes on.
std::vector<std::string> FakeEngine::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}
std::vector<std::string> FakeEngine::protocolErrors() const {
  std::lock_guard lock(mutex_);
  return protocol_errors_;
}
PaintingStyleConfig FakeEngine::lastStyleBlock() const {
  std::lock_guard lock(mutex_);
  return style_block_;
}
Rect FakeEngine::lastGlobalRect() const {
  std::lock_guard lock(mutex_);
  return global_rect_;
}
Rect FakeEngine::lastLocalRect() const {
  std::lock_guard lock(mutex_);
  return local_rect_;
}
int FakeEngine::lastPaintStyle() const {
  std::lock_guard lock(mutex_);
  return paint_style_;
}
std::string FakeEngine::lastApplicationPath() const {
  std::lock_guard lock(mutex_);
  return application_path_;
}
int FakeEngine::lastEnableBatchDraw() const {
  std::lock_guard lock(mutex_);
  return enable_batch_draw_;
}
bool FakeEngine::lastResizeCallbackGiven() const {
  std::lock_guard lock(mutex_);
  return resize_given_;
}
bool FakeEngine::lastPauseCallbackGiven() const {
  std::lock_guard lock(mutex_);
  return pause_given_;
}
int FakeEngine::bandsPainted() const {
  // Set only when a painting reaches its end; one refused at once leaves the earlier count.
  std::lock_guard lock(mutex_);
  return bands_painted_;
}

}  // namespace lumavista::testing
