/*
 * Names the numbered frames of a run, picks at most six of them by number alone and pastes them,
 * scaled to a quarter, side by side into one PNG. The path list and the strip writer share one
 * index rule, so a list already cut to six passes through the writer whole. The clean-up of
 * leftover temporary files accepts only targets that fit the same name pattern.
 */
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
  // Integer division spreads the picks and lands the last on count - 1: 10 frames give 0, 1, 3, 5,
  // 7, 9. A single frame is handled apart, because shown - 1 would divide by zero.
  for (size_t i = 0; i < shown; ++i) indices.push_back(shown == 1 ? 0 : i * (count - 1) / (shown - 1));
  return indices;
}

std::string FrameFileName(size_t number) {
  char name[32];
  // Four digits is a minimum: frame 12345 becomes "frame-12345.png". Even a 20-digit number fits
  // the buffer.
  std::snprintf(name, sizeof name, "frame-%04zu.png", number);
  return name;
}

std::vector<std::filesystem::path> StripFramePaths(const std::filesystem::path& dir, size_t count) {
  std::vector<std::filesystem::path> paths;
  // Indices count from 0, file names from 1.
  for (size_t index : StripFrameIndices(count)) paths.push_back(dir / FrameFileName(index + 1));
  return paths;
}

namespace {

// A run of decimal digits that fills `text`, as a number.
template <class T>
std::optional<T> Digits(std::string_view text) {
  // Any 19-digit number fits in 64 bits, so longer runs are refused before parsing.
  if (text.empty() || text.size() > 19) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first non-digit, so "12a" is caught by the end check.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A file a run writes into its frames folder: "frame-" and at least four digits, or "strip", then ".png".
bool IsFrameOrStrip(std::string_view name) {
  if (!name.ends_with(".png")) return false;
  name.remove_suffix(4);
  return name == "strip" || (name.starts_with("frame-") && name.size() >= 10 && Digits<uint64_t>(name.substr(6)));
}

}  // namespace

std::optional<pid_t> FrameTemporaryFileOwner(std::string_view name) {
  const std::optional<platform::TemporaryFileName> temporary = platform::ParseTemporaryFileName(name);
  if (!temporary || !IsFrameOrStrip(temporary->target)) return std::nullopt;
  return temporary->writer;
}

std::vector<std::string> RemoveStaleFrameFiles(const std::filesystem::path& dir) {
  return platform::RemoveDeadWritersTemporaries(dir, IsFrameOrStrip);
}

void WriteFrameStrip(const std::vector<std::filesystem::path>& frames, const std::filesystem::path& out) {
  const std::vector<size_t> indices = StripFrameIndices(frames.size());
  if (indices.empty()) return;
  std::vector<platform::Image> tiles;
  for (size_t index : indices) {
    const platform::Image frame = platform::DecodeImageFile(frames[index]);
    // A frame under 4 pixels wide or high would otherwise scale to nothing.
    const int32_t width = std::max(1, frame.width() / 4);
    const int32_t height = std::max(1, frame.height() / 4);
    tiles.push_back(platform::ResampleImage(frame, width, height));
  }
  // One gap before the first tile and one after each: six tiles of 256 x 192 make a strip of 1564
  // x 200.
  int32_t width = kStripGap, height = 0;
  for (const platform::Image& tile : tiles) {
    width += tile.width() + kStripGap;
    height = std::max(height, tile.height());
  }
  height += 2 * kStripGap;
  platform::PixelBuffer strip(width, height);
  const uint32_t ground = platform::MakePixel(24, 24, 28);
  // The gaps, and the space below a shorter tile, keep this colour.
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
