#include "platform/core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/core/log.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Removal descends at most this many folders; deeper trees are refused rather than risk the stack.
constexpr int kMaxRemovalDepth = 256;

std::string SystemMessage(int error) { return std::system_category().message(error); }

[[noreturn]] void Fail(const fs::path& path, std::string_view what, int error) {
  throw FileError(path.string() + ": " + std::string(what) + ": " + SystemMessage(error));
}

[[noreturn]] void Refuse(const fs::path& path, std::string_view why) {
  throw FileError(path.string() + ": " + std::string(why));
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Writes every byte; false with errno set on failure.
bool WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

fs::path WithoutTrailingSeparator(fs::path p) {
  p = fs::absolute(p).lexically_normal();
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

// The folder whose insides are written only through real folders (see ConfineWritesTo).
std::mutex g_confined_mutex;
fs::path g_confined;  // absolute and normal; empty: none. Guarded by g_confined_mutex.

// The names that lead from the confining folder to `folder` (none for the folder itself), with the
// confining folder in `root`; empty optional when `folder` is not inside it.
std::optional<std::vector<std::string>> BelowConfinement(const fs::path& folder, fs::path& root) {
  {
    const std::lock_guard<std::mutex> lock(g_confined_mutex);
    root = g_confined;
  }
  if (root.empty()) return std::nullopt;
  const fs::path relative = WithoutTrailingSeparator(folder).lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  std::vector<std::string> parts;
  for (const fs::path& part : relative)
    if (!part.empty() && part != ".") parts.push_back(part.string());
  return parts;
}

// Opens the folder `name` of `parent_fd` without following a link. -1 with errno set on failure; a link
// gives ELOOP.
int OpenSubfolderAt(int parent_fd, const std::string& name) {
  const int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  const int error = errno;
  struct stat info {};
  if (::fstatat(parent_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) errno = ELOOP;
  else errno = error;
  return -1;
}

// Opens the folder a file is written into. Inside the confining folder every folder on the way is opened
// without following a link, and a link on the way refuses the write.
int OpenFolderForWriting(const fs::path& folder, const fs::path& target) {
  fs::path root;
  const std::optional<std::vector<std::string>> parts = BelowConfinement(folder, root);
  Fd current(::open((parts ? root : folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (current.get() < 0) Fail(target, "cannot write", errno);
  if (!parts) return current.release();
  fs::path reached = root;
  for (const std::string& part : *parts) {
    reached /= part;
    const int next = OpenSubfolderAt(current.get(), part);
    if (next < 0) {
      if (errno == ELOOP)
        Refuse(target, "the folder " + reached.string() + " is a symbolic link; nothing is written through it");
      Fail(target, "cannot write", errno);
    }
    current.reset(next);
  }
  return current.release();
}

// A hidden temporary file beside the target that replaces it on Commit and is removed otherwise. The
// folder is held open from the start, so the file lands in the folder that was checked.
class ReplacingWriter {
 public:
  ReplacingWriter(const fs::path& target, mode_t mode) : target_(target) {
    if (!target.has_filename()) Refuse(target, "not a file name");
    static std::atomic<unsigned> serial{0};
    folder_.reset(OpenFolderForWriting(target.has_parent_path() ? target.parent_path() : fs::path("."), target));
    name_ = target.filename().string();
    // Beside the target, so the rename stays within one file system; unique per writer.
    temp_ = "." + name_ + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1));
    fd_ = ::openat(folder_.get(), temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ < 0) Fail(target_, "cannot write", errno);
  }
  ~ReplacingWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temp_.empty()) ::unlinkat(folder_.get(), temp_.c_str(), 0);
  }
  ReplacingWriter(const ReplacingWriter&) = delete;
  ReplacingWriter& operator=(const ReplacingWriter&) = delete;

  void Write(const char* data, size_t size) {
    if (!WriteAll(fd_, data, size)) Fail(target_, "cannot write", errno);
  }

  void Commit() {
    if (::fsync(fd_) != 0) Fail(target_, "cannot write", errno);
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) Fail(target_, "cannot write", errno);
    if (::renameat(folder_.get(), temp_.c_str(), folder_.get(), name_.c_str()) != 0)
      Fail(target_, "cannot write", errno);
    committed_ = true;
    // Make the rename itself durable; the data are already on the disk, so a failure here loses nothing.
    ::fsync(folder_.get());
  }

 private:
  fs::path target_;
  Fd folder_;
  std::string name_;
  std::string temp_;
  int fd_ = -1;
  bool committed_ = false;
};

// Opens a regular file for reading without blocking on a pipe or device; fills `info`.
// Returns -1 with errno ENOENT or ENOTDIR when nothing is there; throws for the other failures.
int OpenRegularFile(const fs::path& path, struct stat& info) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return -1;
    Fail(path, "cannot open", errno);
  }
  Fd guard(fd);
  if (::fstat(fd, &info) != 0) Fail(path, "cannot read", errno);
  if (S_ISDIR(info.st_mode)) Refuse(path, "is a folder, not a file");
  if (!S_ISREG(info.st_mode)) Refuse(path, "not a regular file");
  return guard.release();
}

// The components of `path` below `folder`; refuses a path that is not strictly inside.
std::vector<std::string> ComponentsInside(const fs::path& folder, const fs::path& path) {
  const fs::path base = WithoutTrailingSeparator(folder);
  const fs::path full = WithoutTrailingSeparator(path.is_absolute() ? path : base / path);
  const fs::path relative = full.lexically_relative(base);
  if (relative.empty() || relative == "." || *relative.begin() == "..")
    Refuse(path, "is not inside " + base.string());
  std::vector<std::string> parts;
  for (const fs::path& part : relative)
    if (!part.empty() && part != ".") parts.push_back(part.string());
  return parts;
}

// Opens `folder` itself, refusing a link. -1 when nothing is there.
int OpenConfiningFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  const int error = errno;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) Refuse(folder, "is a symbolic link; nothing is removed through it");
    if (!S_ISDIR(info.st_mode)) Refuse(folder, "is not a folder");
  }
  if (error == ENOENT) return -1;
  Fail(folder, "cannot open", error);
}

// Collects the first failure of a removal that goes on with the other entries.
struct RemovalErrors {
  std::string first;
  void Note(const std::string& shown, std::string_view what, int error) {
    if (first.empty()) first = shown + ": " + std::string(what) + ": " + SystemMessage(error);
  }
  void NoteText(std::string text) {
    if (first.empty()) first = std::move(text);
  }
};

std::vector<std::string> EntryNames(int dir_fd) {
  std::vector<std::string> names;
  const int dup_fd = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (dup_fd < 0) return names;
  DIR* dir = ::fdopendir(dup_fd);
  if (dir == nullptr) {
    ::close(dup_fd);
    return names;
  }
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void RemoveEntryAt(int parent_fd, const std::string& name, const std::string& shown, int depth, RemovalErrors& errors);

// Removes the folder `name` of `parent_fd` with everything in it, never following a link.
void RemoveTreeAt(int parent_fd, const std::string& name, const std::string& shown, int depth, RemovalErrors& errors) {
  if (depth > kMaxRemovalDepth) {
    errors.NoteText(shown + ": folders nested too deep to remove");
    return;
  }
  const Fd dir(::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) {
    // Replaced by a link or a file since it was looked at: remove that instead, without following it.
    if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(parent_fd, name.c_str(), 0) == 0) return;
    if (errno != ENOENT) errors.Note(shown, "cannot open", errno);
    return;
  }
  for (const std::string& child : EntryNames(dir.get()))
    RemoveEntryAt(dir.get(), child, shown + "/" + child, depth + 1, errors);
  if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
    errors.Note(shown, "cannot remove", errno);
}

void RemoveEntryAt(int parent_fd, const std::string& name, const std::string& shown, int depth, RemovalErrors& errors) {
  struct stat info {};
  if (::fstatat(parent_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) errors.Note(shown, "cannot remove", errno);
    return;
  }
  if (S_ISDIR(info.st_mode)) {
    RemoveTreeAt(parent_fd, name, shown, depth, errors);
  } else if (::unlinkat(parent_fd, name.c_str(), 0) != 0 && errno != ENOENT) {
    errors.Note(shown, "cannot remove", errno);
  }
}

// Walks from `folder` to the folder that holds the last component of `path`, refusing links on the way.
// Returns that folder's descriptor and the last component, or -1 when a folder on the way is missing.
int OpenParentInside(const fs::path& folder, const fs::path& path, std::string& last) {
  const std::vector<std::string> parts = ComponentsInside(folder, path);
  Fd current(OpenConfiningFolder(folder));
  if (current.get() < 0) return -1;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    struct stat info {};
    if (::fstatat(current.get(), parts[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return -1;
      Fail(path, "cannot remove", errno);
    }
    if (S_ISLNK(info.st_mode)) Refuse(path, "goes through the symbolic link \"" + parts[i] + "\"; nothing is removed");
    if (!S_ISDIR(info.st_mode)) return -1;
    const int next = ::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      if (errno == ELOOP) Refuse(path, "goes through the symbolic link \"" + parts[i] + "\"; nothing is removed");
      if (errno == ENOENT || errno == ENOTDIR) return -1;
      Fail(path, "cannot remove", errno);
    }
    current.reset(next);
  }
  last = parts.back();
  return current.release();
}

// Finds the entry `path` names inside `folder` without following it: `parent` is the folder that holds
// it, `last` its name, `info` its own status. False when nothing is there.
bool LookUpInside(const fs::path& folder, const fs::path& path, Fd& parent, std::string& last, struct stat& info) {
  parent.reset(OpenParentInside(folder, path, last));
  if (parent.get() < 0) return false;
  if (::fstatat(parent.get(), last.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno == ENOENT) return false;
  Fail(path, "cannot remove", errno);
}

// Moves the entry `name` of `parent_fd` (a link, a file, anything but a folder) aside as
// "<name>.moved-aside" (or "-2", "-3", ... when taken), never following it, and says so in one log line.
void MoveAsideAt(int parent_fd, const std::string& name, const fs::path& shown, const struct stat& info) {
  std::string what = "is not a folder";
  if (S_ISLNK(info.st_mode)) {
    char target[4096];
    const ssize_t n = ::readlinkat(parent_fd, name.c_str(), target, sizeof target - 1);
    what = "is a symbolic link";
    if (n >= 0) what += " to " + std::string(target, static_cast<size_t>(n));
  }
  for (int number = 1; number <= 100; ++number) {
    std::string aside = name + ".moved-aside";
    if (number > 1) aside.append(1, '-').append(std::to_string(number));
    int moved = ::renameat2(parent_fd, name.c_str(), parent_fd, aside.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
      // No exclusive rename on this file system: look first.
      struct stat taken {};
      if (::fstatat(parent_fd, aside.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
      moved = ::renameat(parent_fd, name.c_str(), parent_fd, aside.c_str());
    }
    if (moved == 0) {
      LogLine(shown.string() + " " + what + ": refused; moved aside as " + aside +
              " (nothing behind it touched) and a private folder made in its place");
      return;
    }
    if (errno == EEXIST) continue;
    Fail(shown, "cannot move aside", errno);
  }
  Refuse(shown, what + ", and no name is free to move it aside");
}

}  // namespace

std::optional<std::string> ReadWholeFile(const fs::path& path, size_t max_bytes) {
  struct stat info {};
  const int raw = OpenRegularFile(path, info);
  if (raw < 0) return std::nullopt;
  const Fd fd(raw);
  if (static_cast<uint64_t>(info.st_size) > max_bytes) {
    Refuse(path, "file of " + std::to_string(info.st_size) + " bytes; at most " + std::to_string(max_bytes) +
                     " bytes are read");
  }
  std::string data;
  data.resize(static_cast<size_t>(info.st_size) + 1);  // one more byte tells a file that grew
  size_t have = 0;
  while (true) {
    if (have == data.size()) {
      if (data.size() > max_bytes) Refuse(path, "file grew beyond " + std::to_string(max_bytes) + " bytes while read");
      data.resize(std::min(max_bytes + 1, data.size() * 2));
    }
    const ssize_t n = ::read(fd.get(), data.data() + have, data.size() - have);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      Fail(path, "cannot read", errno);
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  if (have > max_bytes) Refuse(path, "file grew beyond " + std::to_string(max_bytes) + " bytes while read");
  data.resize(have);
  return data;
}

void WriteFileAtomically(const fs::path& path, std::string_view bytes, mode_t mode) {
  ReplacingWriter writer(path, mode);
  writer.Write(bytes.data(), bytes.size());
  writer.Commit();
}

void WriteFileAtomically(const fs::path& path, std::span<const uint8_t> bytes, mode_t mode) {
  WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), mode);
}

void CopyFileReplacing(const fs::path& from, const fs::path& to) {
  struct stat info {};
  const int raw = OpenRegularFile(from, info);
  if (raw < 0) Refuse(from, "no such file");
  const Fd source(raw);
  ReplacingWriter writer(to, info.st_mode & 0777);
  std::vector<char> buffer(size_t{1} << 16);
  while (true) {
    const ssize_t n = ::read(source.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      Fail(from, "cannot read", errno);
    }
    if (n == 0) break;
    writer.Write(buffer.data(), static_cast<size_t>(n));
  }
  writer.Commit();
}

bool RenameFileBeside(const fs::path& path, const std::string& new_name) {
  if (!path.has_filename() || new_name.empty() || new_name.find('/') != std::string::npos || new_name == "." ||
      new_name == "..")
    Refuse(path, "cannot be renamed to \"" + new_name + "\"");
  const Fd folder(OpenFolderForWriting(path.has_parent_path() ? path.parent_path() : fs::path("."), path));
  const std::string name = path.filename().string();
  struct stat info {};
  if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    Fail(path, "cannot rename", errno);
  }
  if (!S_ISREG(info.st_mode)) return false;
  if (::renameat(folder.get(), name.c_str(), folder.get(), new_name.c_str()) != 0)
    Fail(path, "cannot rename to " + new_name, errno);
  ::fsync(folder.get());  // the rename made durable; nothing is lost if this fails
  return true;
}

std::vector<FolderEntry> ListFolder(const fs::path& folder) {
  const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    if (errno == ENOENT) return {};
    if (errno == ENOTDIR) Refuse(folder, "is not a folder");
    Fail(folder, "cannot list", errno);
  }
  std::vector<FolderEntry> entries;
  for (std::string& name : EntryNames(dir.get())) {
    struct stat info {};
    FolderEntry::Kind kind = FolderEntry::Kind::kOther;
    if (::fstatat(dir.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISREG(info.st_mode)) kind = FolderEntry::Kind::kFile;
      else if (S_ISDIR(info.st_mode)) kind = FolderEntry::Kind::kFolder;
      else if (S_ISLNK(info.st_mode)) kind = FolderEntry::Kind::kLink;
    } else if (errno == ENOENT) {
      continue;  // removed while listed
    }
    entries.push_back({std::move(name), kind});
  }
  return entries;
}

void CreateFolders(const fs::path& folder, mode_t mode) {
  fs::path root;
  const std::optional<std::vector<std::string>> parts = BelowConfinement(folder, root);
  fs::path built;
  for (const fs::path& part : parts ? root : fs::absolute(folder).lexically_normal()) {
    if (part.empty()) continue;
    built /= part;
    if (::mkdir(built.c_str(), mode) == 0) continue;
    const int error = errno;
    struct stat info {};
    if (::stat(built.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) continue;
      Refuse(built, "is in the way of the folder " + folder.string());
    }
    Fail(built, "cannot create folder", error);
  }
  if (!parts) return;
  // Inside the confining folder: real folders only, whatever is in the way moved aside.
  Fd current(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (current.get() < 0) Fail(root, "cannot open", errno);
  for (const std::string& part : *parts) {
    built /= part;
    struct stat info {};
    if (::fstatat(current.get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode))
      MoveAsideAt(current.get(), part, built, info);
    const bool existed = ::mkdirat(current.get(), part.c_str(), mode) != 0;
    if (existed && errno != EEXIST) Fail(built, "cannot create folder", errno);
    const int next = OpenSubfolderAt(current.get(), part);
    if (next < 0) {
      if (errno == ELOOP) Refuse(built, "is a symbolic link; no folder is made through it");
      // A folder that is there but may not be opened (mode 000, say) was not to be made: it cannot be read.
      Fail(built, existed ? "cannot read folder" : "cannot create folder", errno);
    }
    current.reset(next);
  }
}

void ConfineWritesTo(const fs::path& folder) {
  const fs::path normal = folder.empty() ? fs::path() : WithoutTrailingSeparator(folder);
  const std::lock_guard<std::mutex> lock(g_confined_mutex);
  g_confined = normal;
}

bool RemoveInsideFolder(const fs::path& folder, const fs::path& path) {
  Fd parent;
  std::string last;
  struct stat info {};
  if (!LookUpInside(folder, path, parent, last, info)) return false;
  RemovalErrors errors;
  RemoveEntryAt(parent.get(), last, path.string(), 0, errors);
  if (!errors.first.empty()) throw FileError(errors.first);
  return true;
}

bool RemoveFileInsideFolder(const fs::path& folder, const fs::path& path) {
  Fd parent;
  std::string last;
  struct stat info {};
  if (!LookUpInside(folder, path, parent, last, info)) return false;
  if (S_ISLNK(info.st_mode)) Refuse(path, "is a symbolic link, not a file; nothing is removed");
  if (!S_ISREG(info.st_mode)) Refuse(path, "is not a regular file; nothing is removed");
  if (::unlinkat(parent.get(), last.c_str(), 0) != 0) {
    if (errno == ENOENT) return false;
    Fail(path, "cannot remove", errno);
  }
  return true;
}

void EmptyFolder(const fs::path& folder, std::span<const std::string> keep, std::vector<std::string>* removed) {
  const Fd dir(OpenConfiningFolder(folder));
  if (dir.get() < 0) return;
  RemovalErrors errors;
  for (const std::string& name : EntryNames(dir.get())) {
    if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
    RemoveEntryAt(dir.get(), name, (folder / name).string(), 0, errors);
    struct stat info {};
    if (removed != nullptr && ::fstatat(dir.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
      removed->push_back(name);
  }
  if (!errors.first.empty()) throw FileError(errors.first);
}

std::optional<TemporaryFileName> ParseTemporaryFileName(std::string_view name) {
  // A run of decimal digits that fills `text`, as a number.
  const auto number = [](std::string_view text) -> std::optional<uint64_t> {
    uint64_t value = 0;
    if (text.empty() || text.size() > 19) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
  };
  if (!name.starts_with('.')) return std::nullopt;
  const size_t tmp = name.rfind(".tmp-");
  if (tmp == std::string_view::npos || tmp < 2) return std::nullopt;
  const std::string_view rest = name.substr(tmp + 5);
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !number(rest.substr(dash + 1))) return std::nullopt;
  const std::optional<uint64_t> pid = number(rest.substr(0, dash));
  if (!pid || *pid == 0 || *pid > static_cast<uint64_t>(std::numeric_limits<pid_t>::max())) return std::nullopt;
  return TemporaryFileName{std::string(name.substr(1, tmp - 1)), static_cast<pid_t>(*pid)};
}

std::vector<std::string> RemoveDeadWritersTemporaries(const fs::path& folder,
                                                      const std::function<bool(std::string_view)>& ours) {
  std::vector<std::string> removed;
  std::vector<FolderEntry> entries;
  try {
    entries = ListFolder(folder);
  } catch (const FileError&) {
    return removed;
  }
  for (const FolderEntry& entry : entries) {
    if (entry.kind != FolderEntry::Kind::kFile) continue;
    const std::optional<TemporaryFileName> temporary = ParseTemporaryFileName(entry.name);
    if (!temporary || !ours(temporary->target)) continue;
    // Not this process, and no process of that id: its write can never end.
    if (temporary->writer == ::getpid() || ::kill(temporary->writer, 0) == 0 || errno != ESRCH) continue;
    try {
      // Regular files only: a link or anything else put there since the listing is refused. The name alone:
      // a path is taken relative to the folder, so a relative folder joined to it would be taken twice.
      if (RemoveFileInsideFolder(folder, entry.name)) removed.push_back(entry.name);
    } catch (const FileError&) {
    }
  }
  return removed;
}

}  // namespace platform
