// The pictures folder that photos are imported from: the one the installation's configuration names
// ("pictures.folder"), else the user's pictures folder ($XDG_PICTURES_DIR, else its line in
// user-dirs.dirs, else "~/Pictures").
//
// Only the PNG and JPEG files directly in the folder are offered (by extension, any case): subfolders,
// hidden files and anything that is not a regular file (or a link to one) are left out.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The folder as described above; `configured` is the configuration's value (empty for none).
std::filesystem::path DefaultPicturesFolder(const std::string& configured);

// Whether a file name ends in ".png", ".jpg" or ".jpeg" (any case).
bool isPictureFileName(const std::filesystem::path& name);

// The pictures directly in `folder`, as full paths sorted by file name. None when the folder is missing
// or cannot be read.
std::vector<std::filesystem::path> ListPictureFiles(const std::filesystem::path& folder);

}  // namespace platform
