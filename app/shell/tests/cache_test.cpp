// The Cache singleton and the small stores of the Documents folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/cache.h"
#include "app/shell/tests/app_fixture.h"
#include "platform/core/files.h"
#include "platform/services/fakes.h"
#include "platform/services/property_list.h"

namespace lumavista {
namespace {

namespace fs = std::filesystem;
namespace plist = platform::plist;
using testing::AppDataTest;

// Checks the Cache singleton against real files in the Documents folder that AppDataTest supplies.
// A test typically calls Cache's static functions, then reads the property list or picture folder
// they touched, so that memory and disk are both checked. State lives in the singleton and in
// those files, and Cache::reset() stands for a new launch: the first is forgotten, the second
// stays. The tests of the picture list must also set appSettings, because loading and saving work
// on its iPadPictures.
class CacheTest : public AppDataTest {
 protected:
  // Reads from disk and not through Cache, so a value that was merely kept in memory does not
  // pass. The getter or setter that writes the file has to run first.
  std::optional<plist::Dictionary> Store(std::string_view name) const {
    return plist::ReadDictionaryFile(documents() / name);
  }
  // An absent key and a value that is not a string both give "<missing>", so a mismatch shows up
  // as a readable failed comparison instead of a null dereference.
  static std::string Text(const plist::Dictionary& dict, std::string_view key) {
    const plist::Value* value = dict.Find(key);
    const std::string* text = value != nullptr ? value->As<std::string>() : nullptr;
    return text != nullptr ? *text : "<missing>";
  }
  // The one byte "x" is no picture, so a test built on these files can rest on names and file
  // kinds but not on decoding.
  void Touch(const fs::path& path) const { platform::WriteFileAtomically(path, std::string_view("x")); }
};

TEST_F(CacheTest, FirstLaunchShowsTheHintsAndWritesTheMarker) {
  Cache& cache = Cache::cache();
  EXPECT_TRUE(cache.firstAppRun);
  ASSERT_TRUE(cache.tinvoloStyleSettings);
  EXPECT_EQ(cache.preferredStockImageIndex, 0);
  EXPECT_TRUE(Cache::getFacebookAlbumsHintVisibility());
  EXPECT_TRUE(Cache::getFacebookErrorHintVisibility());
  EXPECT_TRUE(Cache::getPlayControlsHintVisibility());
  EXPECT_TRUE(Cache::getSlideshowControlsHintVisibility());
  // Closing one hint must leave the others alone, which the Facebook albums hint checked two lines
  // below confirms.
  Cache::setPlayControlsHintVisibility(false);
  EXPECT_FALSE(Cache::getPlayControlsHintVisibility());
  EXPECT_TRUE(Cache::getFacebookAlbumsHintVisibility());
  const std::optional<plist::Dictionary> marker = Store("HintDialogSettings.plist");
  ASSERT_TRUE(marker);
  // The switch is stored as the string "YES" and not as a plist boolean; Text() would report a
  // boolean as "<missing>".
  EXPECT_EQ(Text(*marker, "HintDialogsConfigured"), "YES");

  // The next launch finds the marker: no hint, even one never closed.
  Cache::reset();
  // Goes through Cache::cache() again, not through the reference taken before the reset, because
  // the reset starts the singleton over.
  EXPECT_FALSE(Cache::cache().firstAppRun);
  EXPECT_FALSE(Cache::getFacebookAlbumsHintVisibility());
  EXPECT_FALSE(Cache::getSlideshowControlsHintVisibility());
  // Once the marker has been found, even an explicit true does not bring a hint back.
  Cache::setFacebookAlbumsHintVisibility(true);
  EXPECT_FALSE(Cache::getFacebookAlbumsHintVisibility());
}

TEST_F(CacheTest, SwitchFilesWriteTheirDefaultsAndKeepOtherKeys) {
  // Asking is enough to create the file: the getter finds none, answers with the default and
  // writes it. The defaults differ, YES for the progress bar and NO for Paint and Share.
  EXPECT_TRUE(Cache::getProgressBarVisibility());
  EXPECT_EQ(Text(*Store("ProgressBarSettings.plist"), "ShowProgressBar"), "YES");
  EXPECT_FALSE(Cache::getPaintAndShareStatus());
  EXPECT_EQ(Text(*Store("PaintAndShareSettings.plist"), "Paint and Share"), "NO");

  Cache::setProgressBarVisibility(false);
  EXPECT_FALSE(Cache::getProgressBarVisibility());
  EXPECT_EQ(Text(*Store("ProgressBarSettings.plist"), "ShowProgressBar"), "NO");
  Cache::setPaintAndShareStatus(true);
  EXPECT_TRUE(Cache::getPaintAndShareStatus());

  // Replaces the whole file by one that lacks the "Paint and Share" key. The setter then has to
  // read what is there, add its key and write both back. The status was already true before this
  // call, so a setter that skipped unchanged values would leave the key missing.
  plist::Dictionary other;
  other.Set("Other", plist::Value("kept"));
  plist::WriteFile(documents() / "PaintAndShareSettings.plist", plist::Value(std::move(other)));
  Cache::setPaintAndShareStatus(true);
  EXPECT_EQ(Text(*Store("PaintAndShareSettings.plist"), "Other"), "kept");
  EXPECT_EQ(Text(*Store("PaintAndShareSettings.plist"), "Paint and Share"), "YES");
}

TEST_F(CacheTest, HighestImportedFileNumber) {
  EXPECT_EQ(Cache::photoLibraryPath(), documents() / "iPadImages");
  // The folder exists as soon as its path has been asked for; the tests below put files into it
  // without creating it first.
  EXPECT_TRUE(fs::is_directory(Cache::photoLibraryPath()));
  EXPECT_EQ(Cache::GetMaxiPadFileNumber(), 0);  // empty folder

  // Starts the singleton over so that the next question scans the folder, whatever the answer for
  // the empty folder left behind.
  Cache::reset();
  // The numbers have to be compared as numbers: as text "3" would come after "12". A name without
  // a number, such as notes.txt, must not disturb the result, and 7b.jpg cannot win whether it
  // counts as 7 or not at all.
  for (const char* name : {"3.jpg", "12.png", "notes.txt", "7b.jpg"}) Touch(Cache::photoLibraryPath() / name);
  EXPECT_EQ(Cache::GetMaxiPadFileNumber(), 12);
  Touch(Cache::photoLibraryPath() / "40.jpg");
  EXPECT_EQ(Cache::GetMaxiPadFileNumber(), 12);  // kept, not scanned again
  // The number set by hand wins over the folder, which holds 40.jpg by now, so setting it does not
  // cause a scan either.
  Cache::SetMaxiPadFileNumber(13);
  EXPECT_EQ(Cache::GetMaxiPadFileNumber(), 13);
}

TEST_F(CacheTest, ImportedPictureListRoundTripsAndDamageReadsAsEmpty) {
  Cache& cache = Cache::cache();
  cache.appSettings = std::make_shared<AppConfig>();
  // With no list saved yet, loading still reports success and leaves the list empty.
  EXPECT_TRUE(Cache::LoadIPadPicturesFromPList());
  EXPECT_TRUE(cache.appSettings->iPadPictures.empty());

  for (int n : {1, 2}) {
    auto picture = std::make_shared<Picture>();
    picture->isiPadPicture = true;
    picture->URL = (Cache::photoLibraryPath() / (std::to_string(n) + ".jpg")).string();
    picture->pid = std::to_string(n);
    // Only ellipsiscaption is filled in here, yet the text is expected in caption after loading:
    // saving takes it from the one field and loading puts it into the other.
    picture->ellipsiscaption = "photo " + std::to_string(n);
    cache.appSettings->iPadPictures.push_back(picture);
  }
  Cache::SaveIPadPicturesIntoPList();
  // Emptied first so that the two pictures counted below can only have come from the file.
  cache.appSettings->iPadPictures.clear();
  Cache::LoadIPadPicturesFromPList();
  ASSERT_EQ(cache.appSettings->iPadPictures.size(), 2u);
  EXPECT_EQ(cache.appSettings->iPadPictures[1]->pid, "2");
  EXPECT_EQ(cache.appSettings->iPadPictures[1]->caption, "photo 2");
  EXPECT_TRUE(cache.appSettings->iPadPictures[1]->isiPadPicture);

  const std::string whole = platform::ReadWholeFile(Cache::photoLibraryXMLPath()).value();
  // Dropping the last 20 bytes leaves a list whose end is missing, as if writing it had been
  // broken off.
  const std::string damaged = whole.substr(0, whole.size() - 20);
  platform::WriteFileAtomically(Cache::photoLibraryXMLPath(), damaged);
  // The list still holds the two pictures of the previous load, so finding it empty shows that
  // loading replaces the contents and does not keep old entries when the file cannot be read.
  Cache::LoadIPadPicturesFromPList();
  EXPECT_TRUE(cache.appSettings->iPadPictures.empty());
  // Copied once and written anew, empty: asked again (as the album chooser and the Facebook start-up
  // both ask while the list is empty), it is neither read nor copied again, and the next launch finds
  // it whole.
  const fs::path copy = Cache::photoLibraryXMLPath().string() + ".damaged";
  EXPECT_EQ(platform::ReadWholeFile(copy), damaged);
  Cache::LoadIPadPicturesFromPList();
  // The new singleton remembers nothing about the file, so the load that follows depends on what
  // is on disk. It also has no appSettings of the test's own, hence the next line.
  Cache::reset();
  Cache::cache().appSettings = std::make_shared<AppConfig>();
  Cache::LoadIPadPicturesFromPList();
  EXPECT_TRUE(Cache::cache().appSettings->iPadPictures.empty());
  // A second copy would need a name of its own beside ".damaged"; its absence shows that the
  // damage was dealt with once.
  EXPECT_FALSE(fs::exists(Cache::photoLibraryXMLPath().string() + ".damaged-2"));
  EXPECT_TRUE(platform::plist::ReadFile(Cache::photoLibraryXMLPath()).has_value());
}

// An empty list of imported pictures is read once while its file stays as it was, however often it is
// asked for (the album chooser and the Facebook start-up both ask while it is empty), and read again
// once the file changes.
TEST_F(CacheTest, AnEmptyImportedPictureListIsNotReadAgainWhileItsFileStays) {
  Cache& cache = Cache::cache();
  cache.appSettings = std::make_shared<AppConfig>();
  // The list of one picture, as another instance of the program would write it later.
  auto picture = std::make_shared<Picture>();
  picture->isiPadPicture = true;
  picture->URL = (Cache::photoLibraryPath() / "1.jpg").string();
  picture->pid = "1";
  cache.appSettings->iPadPictures.push_back(picture);
  Cache::SaveIPadPicturesIntoPList();
  // Keeps the exact bytes of the one-picture list, to be put back further down without going
  // through Cache, which would know of its own write.
  const std::string one = platform::ReadWholeFile(Cache::photoLibraryXMLPath()).value();
  cache.appSettings->iPadPictures.clear();
  Cache::SaveIPadPicturesIntoPList();  // the file of an empty list

  // The observer lambda captures nothing, so what it uses must be static. Both are assigned again
  // in the body because statics keep their values when the test is repeated in the same process.
  static fs::path list;
  static int reads = 0;
  list = Cache::photoLibraryXMLPath();
  reads = 0;
  // Counts reads of this one file; other property lists read in the meantime do not matter.
  plist::SetReadObserver([](const fs::path& path) { reads += path == list ? 1 : 0; });
  for (int ask = 0; ask < 3; ++ask) {
    EXPECT_TRUE(Cache::LoadIPadPicturesFromPList());
    EXPECT_TRUE(cache.appSettings->iPadPictures.empty());
  }
  EXPECT_EQ(reads, 1);
  platform::WriteFileAtomically(list, one);
  Cache::LoadIPadPicturesFromPList();
  // The observer is global and is removed before the ASSERT below, which could leave the test
  // early and let the observer stay on for later tests.
  plist::SetReadObserver(nullptr);
  EXPECT_EQ(reads, 2);
  ASSERT_EQ(cache.appSettings->iPadPictures.size(), 1u);
  EXPECT_EQ(cache.appSettings->iPadPictures[0]->pid, "1");
}

// A data folder moved or restored elsewhere: the records hold the full paths of where it was, and each
// imported picture is found by its name in the imported-pictures folder where it is now.
TEST_F(CacheTest, ImportedPicturesAreFoundByNameInTheFolderWhereverItIs) {
  const fs::path folder = Cache::photoLibraryPath();
  const fs::path before = "/home/former-name/.local/share/lumavista-show/Documents/iPadImages";
  Touch(folder / "1.jpg");
  Touch(folder / "2.jpg");
  fs::create_directories(folder / "3.jpg.d");
  // The link points to a proper file in the same folder and is still not accepted, so the rule is
  // about links as such and not about where they lead.
  fs::create_symlink(folder / "1.jpg", folder / "4.jpg");
  // Each record is written with its stored path and loaded again. Only the last part of the path
  // is looked up in the current folder: "/home/former-name/.../1.jpg" gives "1.jpg", which is
  // there, so the new path is used. For ".." the lookup would lead out of the folder to Documents,
  // so that record stays as stored.
  const struct {
    std::string stored;
    std::string found;  // empty: kept as stored
  } cases[] = {
      {(before / "1.jpg").string(), (folder / "1.jpg").string()},  // moved
      {"2.jpg", (folder / "2.jpg").string()},                      // a name alone
      {(folder / "1.jpg").string(), ""},                           // where it is
      {(before / "9.jpg").string(), ""},                           // not in the folder
      {(before / "3.jpg.d").string(), ""},                         // not a file
      {(before / "4.jpg").string(), ""},                           // a link
      {(before / "..").string(), ""},
  };
  Cache& cache = Cache::cache();
  cache.appSettings = std::make_shared<AppConfig>();
  for (const auto& c : cases) {
    auto picture = std::make_shared<Picture>();
    picture->isiPadPicture = true;
    picture->URL = c.stored;
    cache.appSettings->iPadPictures.push_back(picture);
  }
  Cache::SaveIPadPicturesIntoPList();
  cache.appSettings->iPadPictures.clear();
  Cache::LoadIPadPicturesFromPList();
  // A record that cannot be found is kept, not dropped; otherwise the indexes below would no
  // longer match the table.
  ASSERT_EQ(cache.appSettings->iPadPictures.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].stored);
    EXPECT_EQ(cache.appSettings->iPadPictures[i]->URL, cases[i].found.empty() ? cases[i].stored : cases[i].found);
  }
}

TEST_F(CacheTest, DemoPicturesAreListedByNameWithThePreferredOneFound) {
  const fs::path folder = bundle() / "DemoPictures.bundle/images";
  // The subfolder must not be listed: three files and one folder give three pictures.
  fs::create_directories(folder / "sub");
  for (const char* name : {"coast.jpg", "42-24379575.png", "bridge.png"}) Touch(folder / name);
  // The index is already 0 on a fresh Cache, so it is set to -1 first; otherwise the 0 expected
  // later would prove nothing.
  Cache::cache().preferredStockImageIndex = -1;
  Cache::getDemoPictures();
  // Taken once and used after the later calls as well, which refill this same show instead of
  // making a new one.
  const SlideShow& show = *Cache::cache().slideShowSettings;
  ASSERT_EQ(show.pictures.size(), 3u);
  // The files were created in another order; sorted by name the digit comes before the letters.
  // The captions lose the extension, and the pid counts from 1 while the index counts from 0.
  const char* expected[] = {"42-24379575", "bridge", "coast"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Picture& picture = *show.pictures[i];
    EXPECT_EQ(picture.caption, expected[i]);
    EXPECT_EQ(picture.pid, std::to_string(i + 1));
    EXPECT_TRUE(picture.isiPadPicture);
    EXPECT_TRUE(picture.isSelected);
    EXPECT_EQ(fs::path(*picture.URL).parent_path(), folder);
  }
  EXPECT_EQ(Cache::cache().preferredStockImageIndex, 0);
  EXPECT_TRUE(show.containsiPadPictures);
  EXPECT_FALSE(show.containsFacebookPictures);

  // Without the preferred picture the index stays as it was.
  fs::remove(folder / "42-24379575.png");
  Cache::cache().preferredStockImageIndex = -1;
  Cache::getDemoPictures();
  EXPECT_EQ(show.pictures.size(), 2u);
  EXPECT_EQ(Cache::cache().preferredStockImageIndex, -1);

  // No demo folder: no pictures.
  fs::remove_all(bundle() / "DemoPictures.bundle");
  Cache::getDemoPictures();
  EXPECT_TRUE(show.pictures.empty());
}

TEST_F(CacheTest, TheShippedDemoPicturesIncludeThePreferredOne) {
  platform::SetMainBundlePath((fs::path(TINVOLO_SOURCE_ROOT) / "resources").string());
  Cache::cache().preferredStockImageIndex = -1;
  Cache::getDemoPictures();
  const SlideShow& show = *Cache::cache().slideShowSettings;
  // A lower bound, so pictures can be added to the resources without touching the test.
  ASSERT_GE(show.pictures.size(), 4u);
  const int32_t preferred = Cache::cache().preferredStockImageIndex;
  // Must stop the test when the picture was not found: -1 cast to size_t would be a huge index.
  ASSERT_GE(preferred, 0);
  EXPECT_EQ(show.pictures[static_cast<size_t>(preferred)]->caption, "42-24379575");
  // Ties the list to the path check tested below: a shipped picture that the check refused would
  // be listed but never read.
  for (const auto& picture : show.pictures) EXPECT_TRUE(Cache::isReadableDevicePicturePath(*picture->URL));
}

TEST_F(CacheTest, OnlyFilesDirectlyInsideThePictureFoldersAreRead) {
  const fs::path library = Cache::photoLibraryPath();
  Touch(library / "8.jpg");
  Touch(documents() / "elsewhere.jpg");
  fs::create_symlink(documents() / "elsewhere.jpg", library / "9.jpg");
  fs::create_directories(library / "10.jpg");
  // Paths with ".." are refused even when they lead to an existing file. The table expects a.jpg
  // in the demo folder to be readable though this test does not create it, whereas the absent
  // 11.jpg in the library is refused.
  const struct {
    fs::path path;
    bool readable;
  } cases[] = {
      {library / "8.jpg", true},
      {library / "9.jpg", false},   // a link out of the folder
      {library / "10.jpg", false},  // a folder
      {library / "11.jpg", false},  // nothing there
      {library / "../elsewhere.jpg", false},
      {documents() / "elsewhere.jpg", false},
      {"8.jpg", false},  // relative
      {Cache::demoPicturesPath() / "a.jpg", true},
      {Cache::demoPicturesPath() / "../a.jpg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Cache::isReadableDevicePicturePath(c.path.string()), c.readable) << c.path;
}

TEST_F(CacheTest, ConnectionProbeIsTheConfiguredOne) {
  // With no probe set the answer is no.
  EXPECT_FALSE(Cache::isConnectionAvailable());
  auto probe = std::make_shared<platform::FakeConnectionProbe>();
  probe->available = true;
  Cache::setConnectionProbe(probe);
  EXPECT_TRUE(Cache::isConnectionAvailable());
  // One call for one question: the question before the probe was set did not reach it.
  EXPECT_EQ(probe->calls, 1);
}

}  // namespace
}  // namespace lumavista
