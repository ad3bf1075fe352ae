#include "app/shell/frame_strip.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <exception>

#include "platform/core/files.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_scaling.h"

namespace lumavista {

std::vector<size_t> StripFrameIndices(size_t count) {
  std::vector<size_t> indices;
  const size_t shown = std::min<size_t>(count, kStripFrames);
  for (size_t i = 0; i < shown; ++i) indices.push_back(shown == 1 ? 0 : i * (count - 1) / (shown - 1));
  return indices;
}

std::string FrameFileName(size_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04zu.png", number);
  return name;
}

std::vector<std::filesystem::path> StripFramePaths(const std::filesystem::path& dir, size_t count) {
  std::vector<std::filesystem::path> paths;
  for (size_t index : StripFrameIndices(count)) paths.push_back(dir / FrameFileName(index + 1));
  return paths;
}

namespace {

// A run of decimal digits that fills `text`, as a number.
template <class T>
std::optional<T> Digits(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool ProcessIsGone(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::optional<pid_t> FrameTemporaryFileOwner(std::string_view name) {
  // The target's name: "frame-" and at least four digits, or "strip", then ".png".
  if (!name.starts_with('.')) return std::nullopt;
  name.remove_prefix(1);
  const size_t png = name.find(".png.tmp-");
  if (png == std::string_view::npos) return std::nullopt;
  const std::string_view target = name.substr(0, png);
  const bool frame = target.starts_with("frame-") && target.size() >= 10 && Digits<uint64_t>(target.substr(6));
  if (!frame && target != "strip") return std::nullopt;
  // Then the writer's process id and its serial number.
  const std::string_view rest = name.substr(png + 9);
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !Digits<uint64_t>(rest.substr(dash + 1))) return std::nullopt;
  const std::optional<pid_t> pid = Digits<pid_t>(rest.substr(0, dash));
  if (!pid || *pid <= 0) return std::nullopt;
  return pid;
}

std::vector<std::string> RemoveStaleFrameFiles(const std::filesystem::path& dir) {
  std::vector<std::string> removed;
  std::vector<platform::FolderEntry> entries;
  try {
    entries = platform::ListFolder(dir);
  } catch (const platform::FileError&) {
    return removed;
  }
  for (const platform::FolderEntry& entry : entries) {
    if (entry.kind != platform::FolderEntry::Kind::kFile) continue;
    const std::optional<pid_t> owner = FrameTemporaryFileOwner(entry.name);
    if (!owner || !ProcessIsGone(*owner)) continue;
    try {
      // Regular files only: a link or anything else put there since the listing is refused.
      if (platform::RemoveFileInsideFolder(dir, dir / entry.name)) removed.push_back(entry.name);
    } catch (const platform::FileError&) {
    }
  }
  return removed;
}

void WriteFrameStrip(const std::vector<std::filesystem::path>& frames, const std::filesystem::path& out) {
  const std::vector<size_t> indices = StripFrameIndices(frames.size());
  if (indices.empty()) return;
  std::vector<platform::Image> tiles;
  for (size_t index : indices) {
    const platform::Image frame = platform::DecodeImageFile(frames[index]);
    const int32_t width = std::max(1, frame.width() / 4);
    const int32_t height = std::max(1, frame.height() / 4);
    tiles.push_back(platform::ResampleImage(frame, width, height));
  }
  int32_t width = kStripGap, height = 0;
  for (const platform::Image& tile : tiles) {
    width += tile.width() + kStripGap;
    height = std::max(height, tile.height());
  }
  height += 2 * kStripGap;
  platform::PixelBuffer strip(width, height);
  const uint32_t ground = platform::MakePixel(24, 24, 28);
  for (int32_t y = 0; y < height; ++y) std::fill(strip.Row(y), strip.Row(y) + width, ground);
  int32_t x = kStripGap;
  for (const platform::Image& tile : tiles) {
    for (int32_t y = 0; y < tile.height(); ++y) {
      const uint32_t* from = tile.Row(y);
      std::copy(from, from + tile.width(), strip.Row(y + kStripGap) + x);
    }
    x += tile.width() + kStripGap;
  }
  platform::WritePngFile(platform::Image(std::move(strip)), out);
}

}  // namespace lumavista
