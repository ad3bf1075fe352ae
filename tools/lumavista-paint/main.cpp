// lumavista-paint: paints a photograph as the application does and writes the painting as PNG.
//
// Exit status: 0 painted; 1 the input, the output or the engine failed (nothing written for that style);
// 2 a command line it cannot follow; 130 stopped by Ctrl-C, 143 by SIGTERM, 129 by SIGHUP (a closed
// terminal): what was painted so far is written. A signal the starting process left ignored stays ignored.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "command_line.h"
#include "engine_session.h"
#include "engine/autopaint/auto_painting_run.h"
#include "engine/autopaint/interface/engine_interface.h"
#include "platform/core/bundle.h"
#include "platform/core/files.h"
#include "platform/core/signals.h"
#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_scaling.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The first of the signals that stop the painter (SIGINT, SIGTERM, SIGHUP) that came; 0 for none.
volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int signal_number) {
  if (interrupted == 0) interrupted = signal_number;
  lumavista::RequestStop();
}

// The exit status of a run stopped by a signal, as a shell reports a process that signal ended.
int InterruptedStatus() { return 128 + interrupted; }

// The progress bar on standard error, redrawn when the whole percent changes; progress never goes back.
struct ProgressBar {
  bool shown = false;
  std::string label;
  int percent = -1;
  float best = 0.0f;
};
ProgressBar bar;

void DrawBar(float progress) {
  // A stopped painting is not finished: the engine's last report of it (the whole) is not shown.
  if (!bar.shown || interrupted != 0) return;
  bar.best = std::max(bar.best, std::clamp(progress, 0.0f, 1.0f));
  const int percent = static_cast<int>(bar.best * 100.0f);
  if (percent == bar.percent) return;
  bar.percent = percent;
  constexpr int kWidth = 30;
  const int filled = percent * kWidth / 100;
  std::fprintf(stderr, "\r%-14s [%s%s] %3d%%", bar.label.c_str(), std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(kWidth - filled), '-').c_str(), percent);
  std::fflush(stderr);
}

// A message about `path` that names it once: the file layer's messages begin with the path already.
std::string AboutPath(const std::string& path, const std::string& what) {
  return what.starts_with(path + ":") ? what : path + ": " + what;
}

int Fail(const std::string& message, int status = kExitFailure) {
  if (bar.shown && bar.percent >= 0) std::fputc('\n', stderr);
  std::fprintf(stderr, "lumavista-paint: %s\n", message.c_str());
  return status;
}

// The folder the output goes into must exist already (nothing is created) and take a new file: a file is made
// and removed there before any painting, so that a folder that cannot be written is found at once.
void CheckOutputFolder(const std::string& output) {
  std::filesystem::path folder = std::filesystem::path(output).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    throw platform::ImageError("the output folder " + folder.string() + " does not exist");
  if (std::filesystem::is_directory(output, ec)) throw platform::ImageError(output + " is a folder");
  std::string probe = (folder / ".lumavista-paint-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) {
    throw platform::ImageError("the output folder " + folder.string() +
                               " cannot be written: " + std::error_code(errno, std::generic_category()).message());
  }
  ::close(fd);
  ::unlink(probe.c_str());
}

// An output that is the photograph itself (the same file by device and inode, through any name) is refused:
// painting over the photograph would lose it.
void CheckNotTheInput(const std::string& input, const std::string& output) {
  struct stat in {}, out {};
  if (::stat(input.c_str(), &in) != 0 || ::stat(output.c_str(), &out) != 0) return;
  if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
    throw platform::ImageError(output + " is the photograph " + input + " itself; choose another output file");
}

// The photograph at the size it is painted at, decoded no larger than that needs (a JPEG at a DCT scale).
platform::Image SizedPhoto(const lumavista::PaintOptions& o) {
  if (o.size == lumavista::SizeMode::Full) {
    platform::Image photo = platform::DecodeImageFile(o.input);
    if (!painting_size_fits(photo.width(), photo.height())) {
      throw platform::ImageError(o.input + ": the photograph is " + std::to_string(photo.width()) + " x " +
                                 std::to_string(photo.height()) + " pixels; the engine paints " +
                                 lumavista::PaintingSizeLimit() + " (see --size)");
    }
    return photo;
  }
  auto wanted = [&o](platform::ImageSize upright) {
    return o.size == lumavista::SizeMode::Exact ? platform::ImageSize{o.width, o.height}
                                                : platform::PaintingSize(upright.width, upright.height);
  };
  std::optional<platform::ImageSize> target;
  const platform::Image decoded = platform::DecodeImageFile(o.input, [&](platform::ImageSize upright) {
    target = wanted(upright);
    return *target;
  });
  // A format decoded whole never asks: its size is the upright size.
  if (!target) target = wanted(platform::ImageSize{decoded.width(), decoded.height()});
  return platform::ResampleImage(decoded, target->width, target->height);
}

// Removes the temporary files of `output` that runs which are gone left beside it (a run killed while it
// wrote).
void RemoveDeadRunsTemporaries(const std::string& output) {
  std::filesystem::path folder = std::filesystem::path(output).parent_path();
  if (folder.empty()) folder = ".";
  const std::string name = std::filesystem::path(output).filename().string();
  platform::RemoveDeadWritersTemporaries(folder, [&name](std::string_view target) { return target == name; });
}

// Writes the painting. After a stop it is written fast, as it stands: the user asked to end now, and what
// was painted is kept; a stop that comes during a compact write makes the write start again fast. A fast
// file that does not fit (a nearly full disk) is written compact instead, which takes longer but keeps the
// painting; when that fails too, the error names the output.
void WritePainting(const platform::Image& image, const std::string& output) {
  RemoveDeadRunsTemporaries(output);
  const bool fast = interrupted != 0;
  const std::vector<uint8_t> bytes = platform::EncodePng(
      image, fast ? platform::PngPacking::kFast : platform::PngPacking::kCompact, [] { return interrupted != 0; });
  try {
    platform::WriteFileAtomically(output, std::span<const uint8_t>(bytes));
    return;
  } catch (const platform::FileError&) {
    if (!fast && interrupted == 0) throw;  // the compact file itself did not fit
  }
  // The fast file failed: the compact one, with no more hurry, may fit where it did not.
  platform::WriteFileAtomically(output, std::span<const uint8_t>(platform::EncodePng(image)));
}

}  // namespace

int main(int argc, char** argv) {
  lumavista::PaintOptions options;
  try {
    options = lumavista::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const lumavista::UsageError& e) {
    return Fail(e.what(), kExitUsage);
  }
  if (options.help) {
    std::fputs(lumavista::HelpText().c_str(), stdout);
    return 0;
  }

  platform::Image photo;
  try {
    std::error_code ec;
    const bool exists = std::filesystem::exists(options.input, ec);
    if (ec == std::errc::too_many_symbolic_link_levels) throw platform::ImageError(options.input + ": a loop of symbolic links");
    if (ec) throw platform::ImageError(options.input + ": " + ec.message());
    if (!exists) throw platform::ImageError("no such file: " + options.input);
    if (std::filesystem::is_directory(options.input, ec)) throw platform::ImageError(options.input + " is a folder, not a photograph");
    for (const lumavista::PaintStyle& style : options.styles) {
      CheckNotTheInput(options.input, lumavista::OutputPathFor(options, style));
      CheckOutputFolder(lumavista::OutputPathFor(options, style));
    }
    photo = SizedPhoto(options);
  } catch (const platform::ImageError& e) {
    return Fail(e.what());
  } catch (const std::exception& e) {
    return Fail(AboutPath(options.input, e.what()));
  }

  // Ctrl-C, SIGTERM and a closed terminal all end the run in order: the painting as it stands is written.
  // One the starting process left ignored (nohup's SIGHUP, the SIGINT of a script's background job) stays
  // ignored for the whole run, as it was while the photograph loaded.
  struct sigaction action {};
  action.sa_handler = &OnInterrupt;
  sigemptyset(&action.sa_mask);
  // A stop is taken whatever the starting process left blocked: one already pending comes now, before the
  // engine starts, and stops the painting at once (an ignored one is dropped).
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    platform::SetSignalActionUnlessIgnored(signal_number, action);
    sigaddset(&stops, signal_number);
  }
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
  bar.shown = isatty(STDERR_FILENO) != 0;

  if (options.seed) set_painting_seed(*options.seed);
  const std::string resources = platform::MainBundlePath();
  for (const lumavista::PaintStyle& style : options.styles) {
    const std::string output = lumavista::OutputPathFor(options, style);
    bar.label = style.name;
    bar.percent = -1;
    bar.best = 0.0f;
    DrawBar(0.0f);
    lumavista::Painting painting;
    try {
      painting = lumavista::PaintPhoto(photo, style.engine_style, resources, &DrawBar);
    } catch (const lumavista::EngineError& e) {
      if (interrupted) return Fail("stopped before the painting began; nothing written", InterruptedStatus());
      return Fail(AboutPath(options.input, e.what()));
    }
    if (painting.completed) DrawBar(1.0f);
    if (bar.shown) std::fputc('\n', stderr);
    try {
      WritePainting(painting.image, output);
    } catch (const std::exception& e) {
      return Fail(AboutPath(output, e.what()));
    }
    std::fprintf(stderr, "%s: %s %d x %d in %.2f s%s\n", output.c_str(), style.name.c_str(), painting.image.width(),
                 painting.image.height(), painting.seconds, painting.completed ? "" : " (stopped: partial painting)");
    if (interrupted) return InterruptedStatus();
  }
  return 0;
}
