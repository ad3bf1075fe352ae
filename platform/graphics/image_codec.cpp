/*
 * Routes encoded data to the PNG or JPEG decoder by its first bytes, and moves files to and from
 * memory around the codecs. DecodeImageFile opens and checks the file, reads its head, loads the
 * rest only if the signature fits, then calls DecodeImage and puts the path in front of any error.
 * The write functions encode first and then replace the target. The codec helpers here give both
 * formats the same size limits, error wording and output buffer.
 */
#include "platform/graphics/image_codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/core/files.h"
#include "platform/graphics/codec_internal.h"

namespace platform {

namespace codec {

void ErrorText::Set(const char* message) {
  // The message goes through "%s" so that a percent sign in it is not taken as a format. Text
  // beyond 199 characters is cut off, and the result is always terminated.
  std::snprintf(text, sizeof text, "%s", message && *message ? message : "unknown error");
}

void ThrowDecodeError(const char* format, bool truncated, const ErrorText& error) {
  if (truncated) throw ImageError(std::string("truncated ") + format + " data");
  throw ImageError(std::string("invalid ") + format + " data: " + error.str());
}

OutputBytes::~OutputBytes() { std::free(data); }

bool OutputBytes::Reserve(size_t extra) {
  // The subtraction relies on size never exceeding capacity; comparing the free room also avoids
  // an overflow in size + extra.
  if (capacity - size >= extra) return true;
  // With capacity 65536, size 60000 and extra 100000, 131072 leaves only 71072 free, so the
  // capacity doubles again to 262144.
  size_t grown_capacity = capacity ? capacity * 2 : size_t{1} << 16;
  while (grown_capacity - size < extra) grown_capacity *= 2;
  auto* grown = static_cast<uint8_t*>(std::realloc(data, grown_capacity));
  // A failed realloc leaves the old block allocated, so data is overwritten only after this test.
  if (!grown) return false;
  data = grown;
  capacity = grown_capacity;
  return true;
}

void CheckDecodedSize(const char* format, uint32_t width, uint32_t height) {
  if (width >= 1 && height >= 1 && width <= static_cast<uint32_t>(kMaxImageSide) &&
      height <= static_cast<uint32_t>(kMaxImageSide)) {
    // The sides alone do not bound the memory: 16384 x 4096 is exactly the limit of 67108864
    // pixels and passes, while 16384 x 16384 has sides in range but four times too many pixels.
    // The product is taken in 64 bits so that it cannot wrap.
    if (uint64_t{width} * height <= kMaxDecodedPixels) return;
    throw ImageError(std::string(format) + " image is " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels; at most " + std::to_string(kMaxDecodedPixels) + " pixels are decoded");
  }
  throw ImageError(std::string(format) + " image is " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels; each side must be from 1 to " + std::to_string(kMaxImageSide));
}

}  // namespace codec

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kJpegSignature[3] = {0xFF, 0xD8, 0xFF};
constexpr size_t kSignatureBytes = sizeof kPngSignature;

enum class Format { kPng, kJpeg, kShortPng, kShortJpeg, kUnknown };

// kShort*: the data are too short for the signature but agree with it as far as they go.
Format Sniff(std::span<const uint8_t> data) {
  // Compares only as many bytes as both sides have: 0x89 'P' alone gives kShortPng, and 0xFF alone
  // gives kShortJpeg. Empty data agree with everything, so they are made kUnknown explicitly. The
  // two signatures differ in their first byte, so the order of the tests does not matter.
  auto match = [&](std::span<const uint8_t> signature, Format whole, Format part) {
    const size_t n = std::min(data.size(), signature.size());
    if (n == 0 || std::memcmp(data.data(), signature.data(), n) != 0) return Format::kUnknown;
    return n == signature.size() ? whole : part;
  };
  const Format png = match(kPngSignature, Format::kPng, Format::kShortPng);
  return png != Format::kUnknown ? png : match(kJpegSignature, Format::kJpeg, Format::kShortJpeg);
}

std::string SystemMessage(int error) { return std::system_category().message(error); }

// Being noreturn, it can end a catch branch of a function that returns a value, as in
// DecodeImageFile.
[[noreturn]] void ThrowForPath(const std::filesystem::path& path, const std::string& message) {
  throw ImageError(path.string() + ": " + message);
}

// Closes the descriptor on every way out of the scope, exceptions included; a failed open leaves
// -1, which is skipped.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads up to `count` bytes; fewer only at the end of the file. Returns the count read.
size_t ReadFully(int fd, uint8_t* out, size_t count, const std::filesystem::path& path) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, out + done, count - done);
    if (n < 0) {
      // A signal arrived before any data did; nothing was lost, so the same read is tried again.
      if (errno == EINTR) continue;
      ThrowForPath(path, "cannot read: " + SystemMessage(errno));
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Turns the file layer's FileError into ImageError, so callers have one type to catch.
void WriteReplacing(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  try {
    WriteFileAtomically(path, std::span<const uint8_t>(bytes));
  } catch (const FileError& e) {
    throw ImageError(e.what());
  }
}

}  // namespace

Image DecodeImage(std::span<const uint8_t> data, const FitSize& fit) {
  switch (Sniff(data)) {
    case Format::kPng:
    case Format::kJpeg:
      try {
        return Sniff(data) == Format::kPng ? codec::DecodePng(data) : codec::DecodeJpeg(data, fit);
      } catch (const std::bad_alloc&) {
        // PixelBuffer reports a failed allocation as std::bad_alloc, which is turned into this
        // layer's own error here.
        throw ImageError("not enough memory to decode the image");
      }
    case Format::kShortPng: throw ImageError("truncated PNG data");
    case Format::kShortJpeg: throw ImageError("truncated JPEG data");
    case Format::kUnknown: break;
  }
  if (data.empty()) throw ImageError("empty image data");
  throw ImageError("not a PNG or JPEG image");
}

Image DecodeImageFile(const std::filesystem::path& path, const FitSize& fit) {
  // Opened without waiting (a FIFO would block the open until a writer came) and judged by what was
  // opened, not by a look at the name beforehand that a swap could outrun.
  const FileCloser file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) ThrowForPath(path, "cannot open: " + SystemMessage(errno));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) ThrowForPath(path, "cannot read: " + SystemMessage(errno));
  if (S_ISDIR(info.st_mode)) ThrowForPath(path, "is a folder, not an image file");
  if (!S_ISREG(info.st_mode)) ThrowForPath(path, "not a regular file (a pipe or a device); only image files are read");

  // The signature decides before the whole file is read: a large file of another kind costs nothing.
  uint8_t head[kSignatureBytes];
  // This moves the file position on, so the later reads continue right after the head and the head
  // must be kept.
  const size_t head_size = ReadFully(file.fd, head, sizeof head, path);
  if (head_size == 0) ThrowForPath(path, "empty file");
  const Format format = Sniff(std::span<const uint8_t>(head, head_size));
  std::vector<uint8_t> data;
  try {
    if (format != Format::kPng && format != Format::kJpeg) {
      // The head is enough for DecodeImage to choose the right message. A short signature here
      // means the file itself ended, as ReadFully stops early only at the end.
      data.assign(head, head + head_size);
    } else {
      if (info.st_size > kMaxImageFileBytes) {
        ThrowForPath(path, "file of " + std::to_string(info.st_size) + " bytes; at most " +
                               std::to_string(kMaxImageFileBytes) + " bytes are read");
      }
      // One buffer of the file's size, read straight into: a file that keeps its size is never copied.
      data.resize(std::max(static_cast<size_t>(std::max<off_t>(info.st_size, 0)), head_size));
      std::copy(head, head + head_size, data.begin());
      // Cuts the buffer to what really arrived: if 100 bytes were expected after an 8-byte head
      // but the file shrank and only 50 followed, 58 remain.
      data.resize(head_size + ReadFully(file.fd, data.data() + head_size, data.size() - head_size, path));
      // A file that grew while it was read (or whose size the system does not know) is read on in steps.
      uint8_t more[1 << 14];
      // A full chunk means there may be more, a shorter one means the end. A file that grew by
      // 20000 bytes gives 16384, then 3616, and stops; an unchanged one gives 0 at once. The limit
      // is tested before each append, since the size checked above may be out of date.
      for (size_t n = sizeof more; n == sizeof more;) {
        n = ReadFully(file.fd, more, sizeof more, path);
        if (data.size() + n > static_cast<size_t>(kMaxImageFileBytes)) ThrowForPath(path, "file too large to read");
        data.insert(data.end(), more, more + n);
      }
    }
  } catch (const std::bad_alloc&) {
    ThrowForPath(path, "not enough memory to read the file");
  }
  try {
    return DecodeImage(data, fit);
  } catch (const ImageError& e) {
    // DecodeImage knows nothing of files, so the path is added here.
    ThrowForPath(path, e.what());
  }
}

void WritePngFile(const Image& image, const std::filesystem::path& path, PngPacking packing,
                  const std::function<bool()>& hurry) {
  // The encoder finishes before the write starts, so an image that cannot be encoded leaves an
  // existing target untouched.
  WriteReplacing(path, EncodePng(image, packing, hurry));
}

void WriteJpegFile(const Image& image, const std::filesystem::path& path, int quality) {
  WriteReplacing(path, EncodeJpeg(image, quality));
}

}  // namespace platform
