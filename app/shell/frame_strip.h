// The strip of an offscreen run: a row of evenly spaced frames, each scaled to a quarter of the window's
// width, first to last, on a dark ground.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

// The process id in the name of a temporary file that writing a frame or the strip makes beside it
// (".frame-0001.png.tmp-<pid>-<n>", ".strip.png.tmp-<pid>-<n>"); empty for any other name.
std::optional<pid_t> FrameTemporaryFileOwner(std::string_view name);

// Removes from `dir` the temporary files of frames and strips (see FrameTemporaryFileOwner) whose process
// is gone: what an earlier run left when it was killed while writing. Nothing else is touched: no other
// name, no link, no folder, no file of a process still running. Returns the names removed; a file that
// cannot be removed stays, unreported.
std::vector<std::string> RemoveStaleFrameFiles(const std::filesystem::path& dir);

// Writes the strip of `frames` (PNG files of one size) to `out` as PNG. Nothing is written for no frames.
// Throws platform::ImageError or platform::FileError when a frame cannot be read or the strip written.
void WriteFrameStrip(const std::vector<std::filesystem::path>& frames, const std::filesystem::path& out);

}  // namespace lumavista
