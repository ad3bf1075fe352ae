#include "platform/services/photo_album.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/files.h"
#include "platform/services/user_dirs.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// Enough numbered names for any folder a person keeps; past them the save fails rather than loop.
constexpr int kMostNumberedNames = 10000;

[[noreturn]] void Fail(const fs::path& path, std::string_view what, int error) {
  throw FileError(path.string() + ": " + std::string(what) + ": " + std::strerror(error));
}

// Closes and removes the temporary file unless told it has been given its name.
class TemporaryFile {
 public:
  explicit TemporaryFile(const fs::path& folder, std::string_view base_name) {
    // Appended piece by piece: GCC 12 reports a chain of string concatenations as an overlapping copy.
    std::string file_name = ".";
    file_name.append(base_name);
    file_name += ".XXXXXX";
    std::string pattern = (folder / file_name).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) Fail(folder, "cannot create a file", errno);
    path_ = name.data();
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void write(std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail(path_, "cannot write", errno);
      done += static_cast<size_t>(n);
    }
    // A picture in the album is readable like any other the user saved.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0) Fail(path_, "cannot set the file's mode", errno);
    if (::fsync(fd_) != 0) Fail(path_, "cannot write", errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail(path_, "cannot write", errno);
  }

  // Gives the file `target` as its name unless something has it. True when named.
  bool nameAs(const fs::path& target) {
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      path_.clear();
      return true;
    }
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) Fail(target, "cannot save", errno);
    // No exclusive rename on this file system: a hard link is just as exclusive.
    if (::link(path_.c_str(), target.c_str()) != 0) {
      if (errno == EEXIST) return false;
      Fail(target, "cannot save", errno);
    }
    return true;  // the temporary name goes in the destructor
  }

 private:
  int fd_ = -1;
  fs::path path_;
};

}  // namespace

std::string NumberedPngName(std::string_view base_name, int number) {
  std::string name(base_name);
  if (number >= 2) name += " (" + std::to_string(number) + ")";
  return name + ".png";
}

fs::path FolderPhotoAlbum::SavePng(std::string_view base_name, std::span<const uint8_t> png) {
  if (base_name.empty() || base_name.find('/') != std::string_view::npos || base_name.front() == '.')
    throw FileError(folder_.string() + ": cannot save: the name \"" + std::string(base_name) + "\" is not a file name");
  CreateFolders(folder_, 0755);
  TemporaryFile file(folder_, base_name);
  file.write(png);
  for (int number = 1; number <= kMostNumberedNames; ++number) {
    const fs::path target = folder_ / NumberedPngName(base_name, number);
    if (file.nameAs(target)) return target;
  }
  throw FileError(folder_.string() + ": cannot save: every name for \"" + std::string(base_name) + "\" is taken");
}

fs::path UserPicturesFolder() { return RequiredUserFolder("XDG_PICTURES_DIR", "Pictures"); }

}  // namespace platform
