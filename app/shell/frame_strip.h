// The strip of an offscreen run: a row of evenly spaced frames, each scaled to a quarter of the window's
// width, first to last, on a dark ground.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumavista {

inline constexpr int kStripFrames = 6;
inline constexpr int kStripGap = 4;

// Which of `count` frames the strip shows: at most kStripFrames, the first and the last among them,
// evenly spaced between; all of them when there are fewer.
std::vector<size_t> StripFrameIndices(size_t count);

// The file name of frame `number` (from 1) of an offscreen run: "frame-0001.png", ...
std::string FrameFileName(size_t number);

// The frames of `dir` the strip of a run that wrote `count` frames (numbered from 1) shows. A run needs
// to keep no list of its frames: the names follow from their numbers.
std::vector<std::filesystem::path> StripFramePaths(const std::filesystem::path& dir, size_t count);

// Writes the strip of `frames` (PNG files of one size) to `out` as PNG. Nothing is written for no frames.
// Throws platform::ImageError or platform::FileError when a frame cannot be read or the strip written.
void WriteFrameStrip(const std::vector<std::filesystem::path>& frames, const std::filesystem::path& out);

}  // namespace lumavista
