// The user's standard folders as the desktop names them: an environment variable (XDG_MUSIC_DIR, ...),
// else its line in "$XDG_CONFIG_HOME/user-dirs.dirs", else a folder of that name in the home folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// The folder of `variable` (e.g. "XDG_PICTURES_DIR"): the variable itself when it holds an absolute path;
// else its entry in user-dirs.dirs (a quoted absolute path, or one starting with $HOME/); else
// `home_fallback` inside the home folder. Empty when no home folder can be found for the last two.
std::filesystem::path UserFolder(std::string_view variable, std::string_view home_fallback);

}  // namespace platform
