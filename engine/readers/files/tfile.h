// The engine's file object for readers that pull their bytes in blocks: a stdio stream read from its
// start. Status words as the readers expect them: 0 is success, kEndOfFile a read that reached the end.
#pragma once

#include <cstdio>
#include <string>

#include "engine/foundation/types.h"

class TFile {
 public:
  static constexpr UInt32 kEndOfFile = 0x80010027u;
  static constexpr UInt32 kReadFailed = 0x80010001u;

  // Opens `path` for reading; is_open() tells whether it could be.
  explicit TFile(const std::string& path);
  // Reads through `stream`, which stays the caller's.
  explicit TFile(std::FILE* stream);
  ~TFile();
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  bool is_open() const { return stream_ != nullptr; }

  // Reads up to `count` bytes into `buffer`; `out_count` receives how many came. 0 when all came,
  // kEndOfFile when the end of the file cut the read short, kReadFailed on a read error or no file.
  UInt32 Read(void* buffer, SInt32 count, SInt32* out_count);
  // Moves to `offset` bytes from the file's start; 0 or kReadFailed.
  UInt32 SetPosition(SInt64 offset = 0);
  // The bytes after the current position; -1 when they cannot be told. The position stays.
  SInt64 BytesLeft();

 private:
  std::FILE* stream_ = nullptr;
  bool owned_ = false;
};
