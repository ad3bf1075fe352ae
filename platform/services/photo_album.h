// Saving pictures where the user keeps photographs: the stand-in for a device's photo album.
//
// A picture goes into a folder as a new file and never replaces one: the bytes are written to a hidden
// temporary file in that folder, flushed, and then given their name in one step that fails when the name
// is taken (renameat2 with RENAME_NOREPLACE, or a hard link where the file system has no such rename), so
// two saves in the same second, in one process or two, give two files: "<base>.png", "<base> (2).png",
// "<base> (3).png" and so on. A failure leaves no temporary file behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace platform {

class PhotoAlbum {
 public:
  virtual ~PhotoAlbum() = default;
  // Where the pictures go, as the user is told.
  virtual std::filesystem::path folder() const = 0;
  // Saves the PNG bytes under `base_name` (without extension) and returns the new file's path. Throws
  // FileError (files.h) with the reason when the picture could not be saved.
  virtual std::filesystem::path SavePng(std::string_view base_name, std::span<const uint8_t> png) = 0;
};

class FolderPhotoAlbum final : public PhotoAlbum {
 public:
  // The folder is created (with its parents, mode 0755 less the umask) when the first picture is saved.
  explicit FolderPhotoAlbum(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::filesystem::path folder() const override { return folder_; }
  std::filesystem::path SavePng(std::string_view base_name, std::span<const uint8_t> png) override;

 private:
  std::filesystem::path folder_;
};

// The n-th name tried for `base_name`: n = 1 gives "<base>.png", n >= 2 gives "<base> (n).png".
std::string NumberedPngName(std::string_view base_name, int number);

// The user's pictures folder: XDG_PICTURES_DIR from the environment when it is absolute, else the
// user-dirs entry, else "~/Pictures" (user_dirs.h). Throws FileError when no home folder can be found.
std::filesystem::path UserPicturesFolder();

}  // namespace platform
