// File helpers for the application's own folders: whole-file reads and atomic writes, copies, listings,
// folder creation, and removal confined to a folder.
//
// Failures throw FileError, whose message names the path and the reason ("<path>: cannot write: No
// space left on device"). Nothing at a path is not a failure where the contract says so.
//
// Confinement: the removal helpers take the folder they may work in. They refuse a path that is not
// strictly inside it (after "." and ".." are resolved as text), a folder that is itself a symbolic link,
// and a path that reaches its target through a symbolic link inside the folder. They never follow a
// link: a link found inside is removed as a link, and its target is untouched. The folder's own parent
// folders may be links (a data home on another disk, for instance).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest file ReadWholeFile reads unless told otherwise (64 MiB).
inline constexpr size_t kMaxReadFileBytes = size_t{64} << 20;

// The bytes of the file at `path`. Empty optional when nothing is there (the path or one of its folders
// does not exist). Throws FileError when the path is a folder or another non-regular file, cannot be
// read, or holds more than `max_bytes` bytes (the file is not read then).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, size_t max_bytes = kMaxReadFileBytes);

// Writes `bytes` to `path` whole or not at all: the data go to a hidden temporary file beside the
// target, are flushed to the disk, and the temporary file then replaces the target in one rename. On any
// failure the temporary file is removed and the previous file (if any) stays as it was. A new file gets
// `mode` less the process's umask (0600 keeps a file private). A link at `path` is replaced, never
// written through. Throws FileError (also for a write through a link below the confining folder, see
// ConfineWritesTo).
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0666);
void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, mode_t mode = 0666);

// Copies the regular file `from` onto `to` in the same way: `to` is replaced atomically, or left as it
// was when the copy fails. Throws FileError (also when `from` is missing or not a regular file).
void CopyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames the regular file at `path` to `new_name` in the same folder, replacing a file of that name,
// without copying anything (the folder's write permission suffices, whatever the file's own). Below the
// confining folder the folder is reached as the writers reach it (see ConfineWritesTo). Returns false when
// no regular file is at `path` (nothing, a link, a folder or another kind of file: left as it is). Throws
// FileError when the rename fails (also when a folder stands at `new_name`).
bool RenameFileBeside(const std::filesystem::path& path, const std::string& new_name);

struct FolderEntry {
  enum class Kind { kFile, kFolder, kLink, kOther };
  std::string name;
  Kind kind;
};

// The entries of a folder sorted by name, without "." and "..". Links are reported as links, not
// followed. Empty when the folder does not exist; throws FileError when it is not a folder or cannot be
// read.
std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder);

// Creates `folder` and its missing parents; new folders get `mode` less the umask. Nothing happens when
// it exists as a folder. Throws FileError (also when something else than a folder is in the way).
// Below the confining folder (ConfineWritesTo), a link or anything else that is not a folder where a
// folder belongs is moved aside instead ("<name>.moved-aside"; a link is moved as a link, its target is
// never touched), with one log line, and a folder is made in its place.
void CreateFolders(const std::filesystem::path& folder, mode_t mode = 0700);

// Makes `folder` the confining folder of this process (an empty path: none): below it, files are
// written (WriteFileAtomically, CopyFileReplacing, the image and property-list writers built on them)
// and folders made (CreateFolders) only through real folders. Each folder on the way from the confining
// folder to the target is opened without following a link and held open while the file is written, so a
// link on the way refuses the write (FileError) and nothing lands outside. The confining folder itself and
// its parents may be links. The application confines its data folder (see CreateAppFolders).
void ConfineWritesTo(const std::filesystem::path& folder);

// Removes what is at `path` inside `folder`: a file, a link (not its target) or a folder with everything
// in it. `path` is absolute or relative to `folder`. Returns false when nothing was there. Throws
// FileError when the path is refused (see Confinement above) or something could not be removed; a folder
// is emptied as far as possible before the error is reported.
bool RemoveInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path);

// Removes the regular file at `path` inside `folder` and nothing else: a link, a folder or another kind
// of file is refused with FileError, as is a path outside. Returns false when nothing was there.
bool RemoveFileInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path);

// The temporary file an atomic write makes beside its target is ".<target>.tmp-<pid>-<n>": the target's
// name and the writing process's id of such a name (the id above 0, both numbers decimal); empty for any
// other name.
struct TemporaryFileName {
  std::string target;
  pid_t writer = 0;
};
std::optional<TemporaryFileName> ParseTemporaryFileName(std::string_view name);

// Removes from `folder` (absolute, or relative to the current folder in any form: "out", "./out",
// "../x/out", ".") the temporary files of atomic writes (see ParseTemporaryFileName) whose target
// `ours` accepts and whose writing process is gone: what a run killed while it wrote left behind. Nothing
// else is touched: no other name, no link, no folder, no file of a process still running. Returns the
// names removed; a folder that cannot be listed or a file that cannot be removed stays, unreported.
std::vector<std::string> RemoveDeadWritersTemporaries(const std::filesystem::path& folder,
                                                      const std::function<bool(std::string_view)>& ours);

// Removes every entry of `folder` (recursively, links as links) except those whose names are in `keep`.
// Nothing happens when the folder does not exist. Throws FileError when the folder is a link or not a
// folder, or after the other entries were removed when one could not be. `removed`, when given, gets the
// names of the entries that are gone (also when an error is thrown).
void EmptyFolder(const std::filesystem::path& folder, std::span<const std::string> keep = {},
                 std::vector<std::string>* removed = nullptr);

}  // namespace platform
