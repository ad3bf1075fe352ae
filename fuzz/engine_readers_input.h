// Shared by the engine reader fuzz targets and the unit tests that replay their regression inputs: each
// input goes through the reader's entry point in a fresh engine session (a small tile pool and the
// application's allocator, both torn down after the input), with alerts kept quiet.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "engine/core/app_callbacks.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/strings/kd_string.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/tiles/tile_manager.h"
#include "engine/readers/files/document_reader.h"
#include "engine/readers/files/tfile.h"
#include "engine/readers/images/jpeg_reader.h"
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

// Every picture is read, whatever size it declares: the readers refuse a size their file cannot hold
// before they allocate for it, and fuzz/run.sh runs them under an allocation cap, so that a small input
// that makes a reader ask for much is a finding.
inline PictureRead ReadPngInput(const uint8_t* data, size_t size) {
  EngineReaderSession session;
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  return Summarise(open_PNG(stream, TKdStringUTF8("/fuzz/input.png"), false, false, false, false));
}

inline PictureRead ReadTiffInput(const uint8_t* data, size_t size) {
  EngineReaderSession session;
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  return Summarise(open_TIFF(stream, TKdStringUTF8("/fuzz/input.tif"), false, false, false, false));
}

// The bytes in a temporary file, read through the engine's file object.
class TemporaryFile {
 public:
  TemporaryFile(const uint8_t* data, size_t size) : stream_(std::tmpfile()) {
    if (stream_ == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, stream_);
    std::rewind(stream_);
  }
  ~TemporaryFile() { std::fclose(stream_); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  std::FILE* stream() const { return stream_; }

 private:
  std::FILE* stream_;
};

// The engine's JPEG reader; the first byte chooses the mask rule (bit 0), the rest is the file.
inline PictureRead ReadJpegInput(const uint8_t* data, size_t size) {
  if (size == 0) return {};
  EngineReaderSession session;
  TemporaryFile file(data + 1, size - 1);
  TFile tfile(file.stream());
  jpeg_zero_frisket = (data[0] & 1) != 0;
  return Summarise(jpeg_read_tfile(tfile, TKdStringUTF8("/fuzz/input.jpg"), false, false, false));
}

// A document read by read_file from a file of these bytes.
inline PictureRead ReadDocumentInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char name[] = "/tmp/tinvolo-read-file-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    return std::string(name);
  }();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, out);
  std::fclose(out);
  EngineReaderSession session;
  TKdStringUTF8 document(path);
  const PictureRead read =
      Summarise(read_file(document, false, true, false, false, false, false, false, false, nullptr, nullptr));
  std::remove(path.c_str());
  return read;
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
