// Saving into the pictures folder: new names only, never an overwrite, nothing left behind on failure;
// and where the user's pictures folder is.
#include "platform/services/photo_album.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/files.h"
#include "platform/services/dates.h"
#include "platform/tests/scoped_fixtures.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The span only points into `text` and copies nothing. A temporary passed here lives until the end
// of the full expression, which covers the SavePng call but not a span stored for later.
std::span<const uint8_t> Bytes(const std::string& text) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const FolderEntry& entry : ListFolder(folder)) names.push_back(entry.name);
  return names;
}

TEST(PhotoAlbum, EachSaveTakesTheFirstFreeNumberedNameAndNeverOverwrites) {
  fixture::TempDir dir;
  // Neither "Pictures" nor the folder inside it exists yet, so the album has to make both levels.
  const fs::path folder = fs::path(dir.path()) / "Pictures" / "Lumavista Show";
  FolderPhotoAlbum album(folder);
  EXPECT_EQ(album.SavePng("Painting", Bytes("one")), folder / "Painting.png");
  EXPECT_EQ(album.SavePng("Painting", Bytes("two")), folder / "Painting (2).png");
  // A name someone else took in between is skipped, and its file kept.
  WriteFileAtomically(folder / "Painting (3).png", std::string_view("theirs"));
  // Numbers 1 and 2 are the album's own files and 3 is the foreign one, so the first free number
  // is 4.
  EXPECT_EQ(album.SavePng("Painting", Bytes("four")), folder / "Painting (4).png");
  EXPECT_EQ(*ReadWholeFile(folder / "Painting.png"), "one");
  EXPECT_EQ(*ReadWholeFile(folder / "Painting (2).png"), "two");
  EXPECT_EQ(*ReadWholeFile(folder / "Painting (3).png"), "theirs");
  EXPECT_EQ(*ReadWholeFile(folder / "Painting (4).png"), "four");
  // No temporary file is left.
  EXPECT_EQ(Names(folder).size(), 4u);
}

TEST(PhotoAlbum, SavesFromManyThreadsAtOnceGetOneFileEach) {
  fixture::TempDir dir;
  FolderPhotoAlbum album(dir.path());
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&album, i] { album.SavePng("Same second", Bytes(std::to_string(i))); });
  // All threads are joined before the folder is listed, and before `album`, which they hold by
  // reference, goes away.
  for (auto& thread : threads) thread.join();
  const std::vector<std::string> names = Names(dir.path());
  // Two threads settling on the same name would leave fewer than eight files.
  ASSERT_EQ(names.size(), 8u);
  // The names come sorted by byte: "Same second (2).png" has a space where "Same second.png" has a
  // dot, and the space sorts first. The unnumbered file is therefore last.
  EXPECT_EQ(names.front(), "Same second (2).png");
  EXPECT_EQ(names.back(), "Same second.png");
}

TEST(PhotoAlbum, AFolderThatCannotBeWrittenFailsWithTheReasonAndLeavesNothing) {
  fixture::TempDir dir;
  // A regular file stands where a parent folder is needed, so "Saved" cannot be created below it,
  // whoever runs the test.
  const fs::path blocked = fs::path(dir.path()) / "file";
  WriteFileAtomically(blocked, std::string_view("x"));
  FolderPhotoAlbum in_file(blocked / "Saved");
  EXPECT_THROW(in_file.SavePng("Painting", Bytes("x")), FileError);
  if (::geteuid() != 0) {  // permissions do not hold the super-user back
    const fs::path read_only = fs::path(dir.path()) / "read-only";
    fs::create_directory(read_only);
    // Read and execute stay, so the folder can still be entered and listed; only creating files in
    // it is barred.
    fs::permissions(read_only, fs::perms::owner_read | fs::perms::owner_exec);
    FolderPhotoAlbum album(read_only);
    // The exception is caught by hand because its message is checked too: it must carry the
    // system's reason.
    try {
      album.SavePng("Painting", Bytes("x"));
      ADD_FAILURE() << "saved into a read-only folder";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
    }
    fs::permissions(read_only, fs::perms::owner_all);
    EXPECT_TRUE(Names(read_only).empty());
  }
  // Names that would leave the folder or hide the file are refused.
  FolderPhotoAlbum album(dir.path());
  for (const char* name : {"", "../escape", "a/b", ".hidden"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(album.SavePng(name, Bytes("x")), FileError);
  }
}

TEST(PhotoAlbum, NumberedNames) {
  // Number 1 gives the bare name; brackets start at 2. The dots inside the time are kept and not
  // taken for an extension.
  EXPECT_EQ(NumberedPngName("Lumavista Show 2024-03-07 14.05.09", 1), "Lumavista Show 2024-03-07 14.05.09.png");
  EXPECT_EQ(NumberedPngName("x", 2), "x (2).png");
  EXPECT_EQ(NumberedPngName("x", 12), "x (12).png");
}

TEST(PhotoAlbum, TheUsersPicturesFolder) {
  fixture::TempDir home;
  // HOME points at an empty temporary folder and the two XDG variables are given no value, so the
  // user's real settings don't reach the result.
  fixture::ScopedEnv home_env("HOME", home.path().c_str());
  fixture::ScopedEnv config_env("XDG_CONFIG_HOME", nullptr);
  fixture::ScopedEnv pictures_env("XDG_PICTURES_DIR", nullptr);
  EXPECT_EQ(UserPicturesFolder(), fs::path(home.path()) / "Pictures");
  // The wanted entry is the second line, so the music entry has to be passed over, and $HOME in
  // the value must be replaced by the folder set above.
  home.Write(".config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  EXPECT_EQ(UserPicturesFolder(), fs::path(home.path()) / "Bilder");
  // The file still names "Bilder", which shows that the environment variable wins over it.
  fixture::ScopedEnv xdg("XDG_PICTURES_DIR", "/srv/pictures");
  EXPECT_EQ(UserPicturesFolder(), fs::path("/srv/pictures"));
}

TEST(Dates, FileNameDateTimeInTheLocalZone) {
  // A fixed zone makes the expected text the same on every machine. The .7 in the time below is
  // cut off, not rounded: the seconds stay 05.
  const fixture::ScopedEnv tz("TZ", "UTC0");
  // 2024-03-07 21:30:05 UTC.
  EXPECT_EQ(FormatFileNameDateTime(1709847005.7), "2024-03-07 21.30.05");
  // A time far beyond any calendar date gives an empty string, not a made-up date.
  EXPECT_EQ(FormatFileNameDateTime(1e300), "");
}

}  // namespace
}  // namespace platform
