/*
 * A failed open leaves the stream null, and later calls report that as kReadFailed or -1.
 */
#include "engine/readers/files/tfile.h"

TFile::TFile(const std::string& path) : stream_(std::fopen(path.c_str(), "rb")), owned_(true) {}

// owned_ keeps its default of false, so the destructor leaves this stream open.
TFile::TFile(std::FILE* stream) : stream_(stream) {}

TFile::~TFile() {
  if (owned_ && stream_ != nullptr) std::fclose(stream_);
}

UInt32 TFile::Read(void* buffer, SInt32 count, SInt32* out_count) {
  *out_count = 0;
  if (stream_ == nullptr || count < 0) return kReadFailed;
  const size_t got = std::fread(buffer, 1, static_cast<size_t>(count), stream_);
  *out_count = static_cast<SInt32>(got);
  if (got == static_cast<size_t>(count)) return 0;
  // Asking for 100 bytes with 40 left gives a count of 40 and kEndOfFile.
  return std::ferror(stream_) != 0 ? kReadFailed : kEndOfFile;
}

UInt32 TFile::SetPosition(SInt64 offset) {
  if (stream_ == nullptr || std::fseek(stream_, static_cast<long>(offset), SEEK_SET) != 0) return kReadFailed;
  // Drops an earlier error mark, which would turn a later end of file into kReadFailed.
  std::clearerr(stream_);
  return 0;
}

SInt64 TFile::BytesLeft() {
  if (stream_ == nullptr) return -1;
  const long here = std::ftell(stream_);
  if (here < 0 || std::fseek(stream_, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(stream_);
  std::fseek(stream_, here, SEEK_SET);
  return end < here ? -1 : end - here;
}
