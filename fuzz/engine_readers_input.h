// Shared by the engine reader fuzz targets and the unit tests that replay their regression inputs: each
// input goes through the reader's entry point in a fresh engine session (a small tile pool and the
// application's allocator, both torn down after the input), with alerts kept quiet.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/app_callbacks.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/strings/kd_string.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/tiles/tile_manager.h"
#include "engine/readers/images/png_reader.h"
#include "engine/readers/images/tiff_reader.h"
#include "engine/readers/images/tiff_strip_decoders.h"

namespace fuzz {

class EngineReaderSession {
 public:
  EngineReaderSession() {
    set_diagnostic_sink([](char const*) {});
    dozovAllocateMemoryFromApp = &Allocate;
    ITileManager::finalize();
    ITileManager::instance()->init_tiles(256);
    canvas::main_buffer = nullptr;
  }
  ~EngineReaderSession() {
    ITileManager::finalize();
    // The blocks are kept for the next session: mapping fresh tile blocks for every input would cost more
    // than the reading.
    for (const Block& block : InUse()) Spare().push_back(block);
    InUse().clear();
    dozovAllocateMemoryFromApp = nullptr;
    set_diagnostic_sink(nullptr);
  }
  EngineReaderSession(const EngineReaderSession&) = delete;
  EngineReaderSession& operator=(const EngineReaderSession&) = delete;

 private:
  struct Block {
    void* memory;
    SInt32 size;
  };
  // Never destroyed, so that the blocks stay reachable until the process ends.
  static std::vector<Block>& InUse() {
    static auto* blocks = new std::vector<Block>;
    return *blocks;
  }
  static std::vector<Block>& Spare() {
    static auto* blocks = new std::vector<Block>;
    return *blocks;
  }
  // Zeroed blocks, as the application's allocator gives them.
  static void* Allocate(SInt32 size) {
    std::vector<Block>& spare = Spare();
    for (size_t i = 0; i < spare.size(); ++i) {
      if (spare[i].size != size) continue;
      const Block block = spare[i];
      spare[i] = spare.back();
      spare.pop_back();
      std::memset(block.memory, 0, static_cast<size_t>(size));
      InUse().push_back(block);
      return block.memory;
    }
    void* memory = std::calloc(1, static_cast<size_t>(size));
    if (memory != nullptr) InUse().push_back({memory, size});
    return memory;
  }
};

// What a picture reader gave.
struct PictureRead {
  bool canvas = false;
  int width = 0;
  int height = 0;
  bool floater = false;
};

inline PictureRead Summarise(canvas* c) {
  PictureRead read;
  if (c == nullptr) return read;
  read.canvas = true;
  read.width = c->width;
  read.height = c->height;
  read.floater = !emptyqueue(&c->children);
  dispose_picture(c);
  return read;
}

// Pictures above this many pixels (TIFF: four times as many samples) are skipped: the readers handle
// every row of the pictures they accept (up to 16,382 a side, a TIFF pixel up to 65,535 samples), and
// the PNG reader holds a picture's rows whole, by design; such sizes would spend the fuzzer's time and
// memory on copying rather than on parsing.
inline constexpr uint64_t kLargestFuzzedPicture = uint64_t{1} << 20;

inline PictureRead ReadPngInput(const uint8_t* data, size_t size) {
  if (size >= 24) {
    const auto be32 = [&](size_t at) {
      return uint64_t{data[at]} << 24 | uint64_t{data[at + 1]} << 16 | uint64_t{data[at + 2]} << 8 | data[at + 3];
    };
    if (be32(16) * be32(20) > kLargestFuzzedPicture) return {};
  }
  EngineReaderSession session;
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  return Summarise(open_PNG(stream, TKdStringUTF8("/fuzz/input.png"), false, false, false, false));
}

// The samples the first IFD of a little-endian TIFF file declares: width x length x samples per pixel
// (0 when the sizes cannot be found).
inline uint64_t DeclaredTiffSamples(const uint8_t* data, size_t size) {
  const auto le = [&](size_t at, int bytes) -> uint64_t {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | (at + static_cast<size_t>(i) < size ? data[at + static_cast<size_t>(i)] : 0);
    return v;
  };
  const uint64_t ifd = le(4, 4);
  const uint64_t entries = le(ifd, 2);
  uint64_t width = 0;
  uint64_t length = 0;
  uint64_t samples = 1;
  for (uint64_t i = 0; i < entries && ifd + 2 + 12 * i + 12 <= size; ++i) {
    const size_t at = static_cast<size_t>(ifd + 2 + 12 * i);
    const uint64_t value = le(at + 2, 2) == 3 ? le(at + 8, 2) : le(at + 8, 4);
    if (le(at, 2) == 256) width = value;
    if (le(at, 2) == 257) length = value;
    if (le(at, 2) == 277) samples = std::max<uint64_t>(value & 0xFFFF, 1);
  }
  return width * length * samples;
}

inline PictureRead ReadTiffInput(const uint8_t* data, size_t size) {
  if (DeclaredTiffSamples(data, size) > 4 * kLargestFuzzedPicture) return {};
  EngineReaderSession session;
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  return Summarise(open_TIFF(stream, TKdStringUTF8("/fuzz/input.tif"), false, false, false, false));
}

// What the LZW decoder gave: its answer, the bytes written and the room it had.
struct LzwRead {
  bool ok = false;
  SInt32 written = 0;
  SInt32 room = 0;
};

// The first two bytes give the output room in units of 16 bytes (little-endian); the rest is the strip.
inline LzwRead DecodeLzwInput(const uint8_t* data, size_t size) {
  static LzwTables tables;
  if (tables.LZW_decode_dictionary == nullptr && !tables.allocate()) std::abort();
  LzwRead read;
  if (size < 2) return read;
  read.room = (data[0] | data[1] << 8) * 16;
  // The room is the end of one block of the largest room, so that a write beyond it leaves the block.
  constexpr size_t kLargestRoom = 0xFFFF * 16;
  static const std::unique_ptr<uint8_t[]> block(new uint8_t[kLargestRoom]);
  uint8_t* out = block.get() + kLargestRoom - static_cast<size_t>(read.room);
  read.ok = LZW_uncompress(tables, data + 2, static_cast<SInt32>(size - 2), out, read.room, &read.written);
  return read;
}

}  // namespace fuzz
