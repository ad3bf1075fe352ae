// The user's home folder and standard folders as the desktop names them: an environment variable
// (XDG_MUSIC_DIR, ...), else its line in "$XDG_CONFIG_HOME/user-dirs.dirs", else a folder of that name in
// the home folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// The user's home folder: HOME when set and not empty, else the password database's entry. Throws
// FileError when neither gives one.
std::filesystem::path HomeFolder();

// The folder of `variable` (e.g. "XDG_PICTURES_DIR"): the variable itself when it holds an absolute path;
// else its entry in user-dirs.dirs, read from XDG_CONFIG_HOME when that is absolute, else from
// "<home>/.config" (a quoted absolute path, or one starting with $HOME, which stands for the home folder);
// else `home_fallback` inside the home folder. Throws FileError when no home folder can be found for the
// last two.
std::filesystem::path RequiredUserFolder(std::string_view variable, std::string_view home_fallback);

// As RequiredUserFolder, but empty where that throws.
std::filesystem::path UserFolder(std::string_view variable, std::string_view home_fallback);

}  // namespace platform
