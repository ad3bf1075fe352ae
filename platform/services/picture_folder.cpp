/*
 * Chooses the folder that pictures are imported from and filters its listing down to picture
 * files, in the order ListFolder gives them.
 */
#include "platform/services/picture_folder.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/core/files.h"
#include "platform/services/user_dirs.h"

namespace platform {
namespace fs = std::filesystem;

fs::path DefaultPicturesFolder(const std::string& configured) {
  if (!configured.empty()) return configured;
  return UserFolder("XDG_PICTURES_DIR", "Pictures");
}

bool isPictureFileName(const fs::path& name) {
  // Only the last extension counts: "a.png.txt" gives ".txt" and fails, and a bare ".png" has no
  // extension at all.
  std::string extension = name.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

std::vector<fs::path> ListPictureFiles(const fs::path& folder) {
  std::vector<fs::path> pictures;
  std::vector<FolderEntry> entries;
  try {
    entries = ListFolder(folder);
  } catch (const FileError&) {
    return pictures;
  }
  for (const FolderEntry& entry : entries) {
    if (entry.name.starts_with('.') || !isPictureFileName(entry.name)) continue;
    if (entry.kind != FolderEntry::Kind::kFile && entry.kind != FolderEntry::Kind::kLink) continue;
    const fs::path path = folder / entry.name;
    std::error_code ec;
    // is_regular_file follows the link, so one that leads to a folder or to nothing is dropped;
    // with ec, a failed lookup reads as false instead of throwing and losing the whole list.
    if (entry.kind == FolderEntry::Kind::kLink && !fs::is_regular_file(path, ec)) continue;
    pictures.push_back(path);
  }
  return pictures;
}

}  // namespace platform
