// Where the application keeps its data.
//
// The data folder is "$XDG_DATA_HOME/lumavista-show" ("~/.local/share/lumavista-show" when XDG_DATA_HOME
// is unset, empty or not absolute). Inside it, "Documents" is the folder the application's stores call
// their Documents folder: a private folder of the application, never a folder of the user, which the
// application empties at its first launch and at every change of its data version. Whatever must survive
// that (the configuration file, login sessions, the installation's identifier, unsent mail) lives in the
// data folder beside Documents, never inside it.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

struct AppFolders {
  std::filesystem::path data;  // the data folder

  std::filesystem::path Documents() const { return data / "Documents"; }
  // The configuration file (settings the owner of the installation gives; see configuration.h).
  std::filesystem::path ConfigurationFile() const { return data / "lumavista-show.conf"; }
  // Mail the application prepared for the user's mail program: one folder per message (created when a
  // mail is made, not by CreateAppFolders).
  std::filesystem::path Outbox() const { return data / "Outbox"; }
};

// Makes `folder` the data folder (tests, or a command-line option). An empty path goes back to the
// default below.
void SetDataFolderPath(const std::filesystem::path& folder);

// The data folder: the path last set; otherwise the environment variable LUMAVISTA_DATA_DIR when it is
// set and not empty (a relative one made absolute from the current folder); otherwise the XDG location
// above. Throws FileError when no home folder can be found for the XDG location.
AppFolders DefaultAppFolders();

// Creates the data folder and Documents when missing, private to the user (mode 0700 for new folders),
// and confines the process's writes to the data folder (ConfineWritesTo): no store or painting is written
// through a link inside it, and a Documents (or any folder made later inside the data folder) that is a
// link or not a folder is moved aside, with one log line, and a private folder made in its place.
// Throws FileError.
void CreateAppFolders(const AppFolders& folders);

}  // namespace platform
