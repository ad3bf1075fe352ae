// The file helpers: atomic writes that leave the old file on failure, capped reads, copies, listings, and
// removal that stays inside its folder and never follows a link.
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/tests/scoped_fixtures.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::FileError;
using platform::FolderEntry;

// Reads without the platform helpers, so their results are checked independently. A file that
// cannot be opened also gives an empty string.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps the order of ListFolder, so the comparisons below rely on its sorting. Names starting with
// a dot are included, which is how a leftover temporary file would show up.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const FolderEntry& entry : platform::ListFolder(folder)) names.push_back(entry.name);
  return names;
}

// Limits the size of any file this process writes, for the life of the object (root ignores permissions,
// so this is how a write is made to fail in a test that runs as root too).
class FileSizeLimit {
 public:
  // Lowers only the soft limit. The hard limit stays as it was, so the destructor can raise the
  // soft one again without special rights.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // Crossing the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the code under test can report.
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Both settings belong to the whole process, so they must be put back before anything else
  // writes a larger file.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_;
};

TEST(Files, AtomicWriteReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  const fixture::TempDir dir;
  const fs::path target = fs::path(dir.path()) / "store.plist";
  platform::WriteFileAtomically(target, std::string_view("first"));
  platform::WriteFileAtomically(target, std::string_view("second, longer"));
  EXPECT_EQ(Slurp(target), "second, longer");
  // A listing with the target alone shows that neither write left its temporary file behind.
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"store.plist"});

  const fs::path secret = fs::path(dir.path()) / "private.conf";
  platform::WriteFileAtomically(secret, std::string_view("key = x"), 0600);
  // The mask keeps the nine permission bits and drops the others, such as set-user-id.
  EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Files, FailedAtomicWriteLeavesTheOldFile) {
  const fixture::TempDir dir;
  const fs::path target = fs::path(dir.path()) / "Settings.plist";
  platform::WriteFileAtomically(target, std::string_view("the old settings"));
  // 65536 bytes against a limit of 4096: the write starts but cannot finish, which is the case
  // where a partly written file could be left behind.
  const std::string big(1 << 16, 'x');
  {
    // The limit covers every regular file the process writes, including test output redirected to
    // a file, so the block keeps it as short as possible.
    const FileSizeLimit limit(4096);  // the new data cannot all be written
    EXPECT_THROW(platform::WriteFileAtomically(target, big), FileError);
  }
  EXPECT_EQ(Slurp(target), "the old settings");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"Settings.plist"}) << "the temporary file is removed";

  // A folder that does not exist: nothing is written anywhere.
  EXPECT_THROW(platform::WriteFileAtomically(fs::path(dir.path()) / "missing" / "x", std::string_view("x")), FileError);
}

TEST(Files, ReadWholeFileTellsMissingFromUnreadable) {
  const fixture::TempDir dir;
  const fs::path root = dir.path();
  EXPECT_FALSE(platform::ReadWholeFile(root / "absent").has_value());
  // A missing parent folder counts as a missing file too: an empty result, not an exception.
  EXPECT_FALSE(platform::ReadWholeFile(root / "absent" / "deeper").has_value());
  dir.Write("small", "12345");
  EXPECT_EQ(platform::ReadWholeFile(root / "small"), "12345");
  // The cap is inclusive: 5 bytes pass a cap of 5, and the next line shows that 4 is too small.
  EXPECT_EQ(platform::ReadWholeFile(root / "small", 5), "12345");
  EXPECT_THROW(platform::ReadWholeFile(root / "small", 4), FileError);  // over the cap: refused, not cut
  EXPECT_THROW(platform::ReadWholeFile(root), FileError);               // a folder
  // An ordinary blocking open of a pipe for reading waits until a writer appears. A helper that
  // opened it that way would hang this test instead of failing it.
  ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
  EXPECT_THROW(platform::ReadWholeFile(root / "pipe"), FileError);  // refused without waiting for a writer
  // An empty file is a result with no bytes, distinct from the missing result expected above.
  dir.Write("empty", "");
  EXPECT_EQ(platform::ReadWholeFile(root / "empty"), "");
}

TEST(Files, CopyReplacesTheTargetOrLeavesIt) {
  const fixture::TempDir dir;
  const fs::path root = dir.path();
  dir.Write("Temp.png", "painting");
  dir.Write("Temp3.png", "older painting");
  platform::CopyFileReplacing(root / "Temp.png", root / "Temp3.png");
  EXPECT_EQ(Slurp(root / "Temp3.png"), "painting");
  // Neither a missing source nor a folder as source may touch the target, which must still hold
  // the copy made above.
  EXPECT_THROW(platform::CopyFileReplacing(root / "absent.png", root / "Temp3.png"), FileError);
  EXPECT_THROW(platform::CopyFileReplacing(root, root / "Temp3.png"), FileError);
  EXPECT_EQ(Slurp(root / "Temp3.png"), "painting");
  EXPECT_EQ(Names(root), (std::vector<std::string>{"Temp.png", "Temp3.png"}));
}

TEST(Files, ListingIsSortedAndReportsLinksAsLinks) {
  const fixture::TempDir dir;
  const fs::path root = dir.path();
  dir.Write("b.jpg", "b");
  dir.Write("a/inner.txt", "a");
  // The link points to a folder, yet the listing must call it a link: the kind comes from the
  // entry itself, not from what it leads to.
  fs::create_symlink(root / "a", root / "c-link");
  const std::vector<FolderEntry> entries = platform::ListFolder(root);
  // The indexing below needs three entries, so a wrong count ends the test here.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a");
  EXPECT_EQ(entries[0].kind, FolderEntry::Kind::kFolder);
  EXPECT_EQ(entries[1].name, "b.jpg");
  EXPECT_EQ(entries[1].kind, FolderEntry::Kind::kFile);
  EXPECT_EQ(entries[2].name, "c-link");
  EXPECT_EQ(entries[2].kind, FolderEntry::Kind::kLink);
  // A missing folder lists as empty, while a path that is there but is no folder is an error.
  EXPECT_TRUE(platform::ListFolder(root / "absent").empty());
  EXPECT_THROW(platform::ListFolder(root / "b.jpg"), FileError);
}

TEST(Files, CreateFoldersMakesPrivateParentsAndRefusesAFileInTheWay) {
  const fixture::TempDir dir;
  const fs::path deep = fs::path(dir.path()) / "x" / "y" / "z";
  platform::CreateFolders(deep);
  platform::CreateFolders(deep);  // already there: nothing happens
  EXPECT_TRUE(fs::is_directory(deep));
  // The mode must be exactly 0700: nothing for the group or for others.
  EXPECT_EQ(fs::status(deep).permissions() & fs::perms::all, fs::perms::owner_all);
  dir.Write("file", "f");
  EXPECT_THROW(platform::CreateFolders(fs::path(dir.path()) / "file" / "sub"), FileError);
}

// A folder inside the confining folder that is there but may not be opened (mode 000) cannot be read;
// it is not reported as one that cannot be made. Mode 000 stops no reader with root's rights: the call runs
// in a child that, under root, takes the rights of "nobody".
TEST(Files, CreateFoldersSaysThatAFolderItMayNotOpenCannotBeRead) {
  // Root passes permission checks, so under root the child must change its user, and then every
  // folder above the test's own must let that user through.
  const bool root = ::geteuid() == 0;
  const fs::path base = root ? fixture::FolderOthersCanReach() : fs::temp_directory_path();
  if (base.empty()) GTEST_SKIP() << "no temporary folder that uid 65534 can reach";
  const fixture::TempDir dir(base);
  // 0711 lets uid 65534 pass through the folder to "data" without being able to list it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
  const fs::path data = fs::path(dir.path()) / "data";
  fs::create_directories(data / "Documents");
  if (root) {
    // The child must own both folders, so that the mode of "Documents" alone stands in its way.
    ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((data / "Documents").c_str(), 65534, 65534), 0);
  }
  // Set last, once everything inside the folder is prepared. Even the owner is refused by mode
  // 000.
  ASSERT_EQ(::chmod((data / "Documents").c_str(), 0), 0);
  // Giving up root's rights cannot be undone in the same process, so it happens in a child and the
  // test process keeps its own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The groups must go before the user: after setuid the process no longer has the right to
    // change them. Exit code 77 tells the parent to skip, as opposed to 1 for a wrong outcome.
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
    // Set in the child, so the parent's own confinement is not changed.
    platform::ConfineWritesTo(data);
    try {
      platform::CreateFolders(data / "Documents");
    } catch (const FileError& e) {
      const std::string want = (data / "Documents").string() + ": cannot read folder: Permission denied";
      // _exit leaves without running destructors or exit handlers. Otherwise the child would also
      // run the clean-up of the temporary folder that the parent still uses.
      if (e.what() == want) ::_exit(0);
      std::fprintf(stderr, "%s\n", e.what());
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod((data / "Documents").c_str(), 0700);
  // Checked after the mode is back to 0700, so that a return from here on leaves a folder that can
  // be opened for clean-up.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot take the rights of uid 65534";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Files, RemovalRefusesEveryPathOutsideItsFolder) {
  const fixture::TempDir dir;
  const fs::path root = dir.path();
  const fs::path documents = root / "Documents";
  dir.Write("Documents/Temp.png", "p");
  dir.Write("outside.txt", "keep me");
  // The paths climb out directly, by an absolute path, or by more ".." than folders:
  // "a/../../outside.txt" comes down to "../outside.txt". Others name the folder itself, which may
  // not be removed either, and the last is the root.
  for (const fs::path& bad : {fs::path("../outside.txt"), root / "outside.txt", fs::path("a/../../outside.txt"),
                              documents, fs::path("."), fs::path(""), fs::path("/")}) {
    EXPECT_THROW(platform::RemoveInsideFolder(documents, bad), FileError) << bad;
    EXPECT_THROW(platform::RemoveFileInsideFolder(documents, bad), FileError) << bad;
  }
  EXPECT_EQ(Slurp(root / "outside.txt"), "keep me");
  EXPECT_TRUE(fs::exists(documents / "Temp.png"));
  // Inside, by a relative or an absolute path, with "." and ".." that stay inside.
  EXPECT_TRUE(platform::RemoveInsideFolder(documents, "sub/../Temp.png"));
  // The result tells whether something was removed: true above, false now that the file is gone. A
  // missing path inside the folder is not an error.
  EXPECT_FALSE(platform::RemoveInsideFolder(documents, documents / "Temp.png"));  // already gone
  EXPECT_FALSE(platform::RemoveInsideFolder(documents, "absent/deeper"));
}

TEST(Files, RemovalNeverFollowsASymbolicLink) {
  const fixture::TempDir dir;
  const fs::path root = dir.path();
  const fs::path documents = root / "Documents";
  dir.Write("user/photo.jpg", "precious");
  dir.Write("Documents/own.png", "p");
  // One link to a folder and one to a file, both leading out of "Documents", so that passing
  // through a link and removing a link are tested apart.
  fs::create_symlink(root / "user", documents / "linked-folder");
  fs::create_symlink(root / "user" / "photo.jpg", documents / "linked-file");

  // Through a link to a folder: refused.
  EXPECT_THROW(platform::RemoveInsideFolder(documents, "linked-folder/photo.jpg"), FileError);
  EXPECT_THROW(platform::RemoveFileInsideFolder(documents, "linked-folder/photo.jpg"), FileError);
  // A link as such: the file helper refuses it; the general one removes the link, never its target.
  EXPECT_THROW(platform::RemoveFileInsideFolder(documents, "linked-file"), FileError);
  EXPECT_TRUE(platform::RemoveInsideFolder(documents, "linked-file"));
  EXPECT_TRUE(platform::RemoveInsideFolder(documents, "linked-folder"));
  EXPECT_EQ(Slurp(root / "user" / "photo.jpg"), "precious");
  // symlink_status looks at the link itself. Asking about the plain path would follow it to its
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(documents / "linked-folder")));

  // A folder that is itself a link (Documents pointing at the user's files) is never worked in.
  fs::rename(documents, root / "real-documents");
  // The name "Documents" now leads to the user's folder, so "photo.jpg" would be a valid relative
  // path if the link were followed.
  fs::create_symlink(root / "user", documents);
  EXPECT_THROW(platform::RemoveInsideFolder(documents, "photo.jpg"), FileError);
  EXPECT_THROW(platform::EmptyFolder(documents), FileError);
  EXPECT_EQ(Slurp(root / "user" / "photo.jpg"), "precious");
}

TEST(Files, RemovalTakesWholeTreesAndFileRemovalOnlyFiles) {
  const fixture::TempDir dir;
  const fs::path documents = fs::path(dir.path()) / "Documents";
  dir.Write("Documents/iPadImages/1.jpg", "1");
  dir.Write("Documents/iPadImages/deeper/2.jpg", "2");
  dir.Write("Documents/3.jpg", "3");
  // The file helper refuses a folder outright, while the general one below takes it with
  // everything in it, including "deeper".
  EXPECT_THROW(platform::RemoveFileInsideFolder(documents, "iPadImages"), FileError);
  EXPECT_TRUE(platform::RemoveFileInsideFolder(documents, "3.jpg"));
  EXPECT_TRUE(platform::RemoveInsideFolder(documents, "iPadImages"));
  EXPECT_TRUE(Names(documents).empty());
}

TEST(Files, EmptyFolderKeepsTheNamedEntriesAndLinkTargets) {
  const fixture::TempDir dir;
  const fs::path root = dir.path();
  const fs::path documents = root / "Documents";
  dir.Write("Documents/saveData.plist", "count");
  dir.Write("Documents/Settings.plist", "s");
  dir.Write("Documents/iPadImages/1.jpg", "1");
  dir.Write("user/photo.jpg", "precious");
  // Emptying must remove this link as an entry of its own and not empty the folder behind it.
  fs::create_symlink(root / "user", documents / "escape");
  const std::vector<std::string> keep = {"saveData.plist"};
  std::vector<std::string> removed;
  platform::EmptyFolder(documents, keep, &removed);
  EXPECT_EQ(Names(documents), std::vector<std::string>{"saveData.plist"});
  // The names are in byte order, where capitals come before small letters, so "Settings.plist"
  // precedes "escape". The link is reported under its own name, and a removed folder appears once,
  // without its contents.
  EXPECT_EQ(removed, (std::vector<std::string>{"Settings.plist", "escape", "iPadImages"}));
  EXPECT_EQ(Slurp(root / "user" / "photo.jpg"), "precious");
  platform::EmptyFolder(root / "absent");  // nothing there: nothing happens
}

// The id of a process that has ended (and been waited for).
pid_t DeadProcessId() {
  // Waiting matters: a child that has ended but has not been waited for still holds its process id
  // and could pass for a live one. If fork fails the result is negative, which the caller must
  // check.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return child;
}

// A dead writer's temporary is found and removed whether the folder is given absolute, relative with
// folders, through "." or "..", or as the current folder itself; a live writer's stays.
TEST(Files, DeadWritersTemporariesAreRemovedWhateverFormTheFolderIsGivenIn) {
  const pid_t dead = DeadProcessId();
  ASSERT_GT(dead, 0);
  const fixture::TempDir dir;
  const fs::path paintings = fs::path(dir.path()) / "a" / "paintings";
  fs::create_directories(paintings);
  // The name joins the target's name, the writer's process id and a number: for id 4321 it is
  // ".p.png.tmp-4321-0". It has to match the form that the clean-up recognizes.
  const std::string stale = ".p.png.tmp-" + std::to_string(dead) + "-0";
  // The test's own id certainly belongs to a running process, so this file must stay.
  const std::string running = ".p.png.tmp-" + std::to_string(::getpid()) + "-0";
  // Each case pairs the folder to work from with the form in which "paintings" is passed; all of
  // them lead to the same place.
  const struct {
    fs::path current;
    fs::path folder;
  } cases[] = {
      {paintings.parent_path(), "paintings"},  {paintings.parent_path(), "./paintings"},
      {paintings.parent_path(), "../a/paintings"}, {paintings.parent_path(), "paintings/"},
      {paintings, "."},                           {paintings, paintings},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string());
    // Both files are written anew for each case, because the previous round removed the stale one.
    for (const std::string& name : {stale, running}) std::ofstream(paintings / name) << "partial";
    // Lasts for one round, so the next case starts from the original current folder again.
    const fixture::ScopedCurrentFolder current(c.current);
    const std::vector<std::string> removed =
        platform::RemoveDeadWritersTemporaries(c.folder, [](std::string_view target) { return target == "p.png"; });
    EXPECT_EQ(removed, std::vector<std::string>{stale});
    EXPECT_EQ(Names(paintings), std::vector<std::string>{running});
  }
}

// Writes and folders below the confining folder go through real folders only.
class ConfinedFiles : public ::testing::Test {
 protected:
  // "data" is named as the confining folder but not created here, so that a test can make it a
  // real folder or a link. The canary lies outside it, and a write that escapes shows up beside it
  // or in its contents.
  void SetUp() override {
    dir_.Write("outside/canary", "the user's");
    platform::ConfineWritesTo(data());
    previous_sink_ = platform::SetLogSink([this](std::string_view line) { log_.emplace_back(line); });
  }
  // The sink captures this fixture, so it must be replaced before the fixture is destroyed. The
  // confinement belongs to the process and would otherwise reach into later tests.
  void TearDown() override {
    platform::SetLogSink(previous_sink_);
    platform::ConfineWritesTo("");
  }
  fs::path data() const { return fs::path(dir_.path()) / "data"; }
  fs::path outside() const { return fs::path(dir_.path()) / "outside"; }

  fixture::TempDir dir_;
  // Collects the log lines of one test, so that moving something aside can be checked to be
  // reported, and reported once.
  std::vector<std::string> log_;

 private:
  platform::LogSink previous_sink_;
};

TEST_F(ConfinedFiles, NothingIsWrittenThroughALinkedFolderAndMakingTheFolderMovesTheLinkAside) {
  fs::create_directories(data());
  // "Documents" is a link out of the confining folder, so every path through it would end up in
  // "outside".
  fs::create_directory_symlink(outside(), data() / "Documents");
  const std::string payload = "settings";
  EXPECT_THROW(platform::WriteFileAtomically(data() / "Documents" / "Settings.plist", payload), FileError);
  EXPECT_THROW(platform::CopyFileReplacing(outside() / "canary", data() / "Documents" / "Temp.png"), FileError);
  // The canary is still alone: the refused write and copy did not even leave a temporary file in
  // the linked folder.
  EXPECT_EQ(Names(outside()), std::vector<std::string>{"canary"});

  // Making folders repairs what writing refuses: the link is renamed and real folders take its
  // place. The link is kept, still pointing to "outside", so nothing of the user's is lost.
  platform::CreateFolders(data() / "Documents" / "iPadImages");
  EXPECT_TRUE(fs::is_symlink(data() / "Documents.moved-aside"));
  EXPECT_EQ(fs::read_symlink(data() / "Documents.moved-aside"), outside());
  EXPECT_FALSE(fs::is_symlink(data() / "Documents"));
  EXPECT_TRUE(fs::is_directory(data() / "Documents" / "iPadImages"));
  // Two folders were made but one thing was moved, so one line is expected.
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("Documents is a symbolic link to " + outside().string()), std::string::npos) << log_[0];
  EXPECT_NE(log_[0].find("moved aside as Documents.moved-aside"), std::string::npos) << log_[0];

  // The same write that was refused above now succeeds, because "Documents" has become a real
  // folder.
  platform::WriteFileAtomically(data() / "Documents" / "Settings.plist", payload);
  EXPECT_EQ(Slurp(data() / "Documents" / "Settings.plist"), "settings");
  EXPECT_EQ(Names(outside()), std::vector<std::string>{"canary"});
  EXPECT_EQ(Slurp(outside() / "canary"), "the user's");
}

TEST_F(ConfinedFiles, EverythingInTheWayOfAFolderIsMovedAsideUnderAFreeName) {
  fs::create_directories(data() / "Documents");
  dir_.Write("data/Outbox", "a file");
  // The first name to move to is already taken, which forces the next free one,
  // "Outbox.moved-aside-2". The older file must not be overwritten.
  dir_.Write("data/Outbox.moved-aside", "an older one");
  // This link leads to its own parent and so stays inside the confining folder. It is moved aside
  // all the same: being a link is enough, wherever it points.
  fs::create_directory_symlink(data() / "Documents", data() / "Documents" / "iPadImages");  // a link inside
  platform::CreateFolders(data() / "Outbox");
  platform::CreateFolders(data() / "Documents" / "iPadImages");
  EXPECT_TRUE(fs::is_directory(data() / "Outbox"));
  EXPECT_EQ(Slurp(data() / "Outbox.moved-aside"), "an older one");
  EXPECT_EQ(Slurp(data() / "Outbox.moved-aside-2"), "a file");
  EXPECT_TRUE(fs::is_symlink(data() / "Documents" / "iPadImages.moved-aside"));
  // Asks about the entry itself, since a link to a folder would also pass a plain is_directory.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(data() / "Documents" / "iPadImages")));
  EXPECT_EQ(log_.size(), 2u);
}

TEST_F(ConfinedFiles, ALinkInPlaceOfAFileIsReplacedNotWrittenThrough) {
  fs::create_directories(data() / "Documents");
  fs::create_symlink(outside() / "canary", data() / "Documents" / "Settings.plist");
  const std::string payload = "settings";
  // Opening this path for writing would follow the link and overwrite the canary. The new file
  // must take the link's place instead.
  platform::WriteFileAtomically(data() / "Documents" / "Settings.plist", payload);
  EXPECT_FALSE(fs::is_symlink(data() / "Documents" / "Settings.plist"));
  EXPECT_EQ(Slurp(data() / "Documents" / "Settings.plist"), "settings");
  EXPECT_EQ(Slurp(outside() / "canary"), "the user's");
}

TEST_F(ConfinedFiles, TheConfiningFolderMayBeALinkAndFoldersOutsideItAreLeftAsTheyAre) {
  fs::create_directories(outside() / "real-data" / "Documents");
  // Here the confining folder itself is the link. The rule covers what lies below it, so a user
  // may keep the whole data folder elsewhere.
  fs::create_directory_symlink(outside() / "real-data", data());
  const std::string payload = "x";
  platform::WriteFileAtomically(data() / "Documents" / "a", payload);
  EXPECT_EQ(Slurp(outside() / "real-data" / "Documents" / "a"), "x");
  // Outside the confining folder a linked folder is written through, as any program does.
  fs::create_directory_symlink(outside(), fs::path(dir_.path()) / "elsewhere");
  // "elsewhere" lies beside "data", not below it, so the rule does not apply and the file arrives
  // in "outside".
  platform::WriteFileAtomically(fs::path(dir_.path()) / "elsewhere" / "b", payload);
  EXPECT_EQ(Slurp(outside() / "b"), "x");
  // Nothing had to be moved aside, so nothing is logged.
  EXPECT_TRUE(log_.empty());
}

}  // namespace
