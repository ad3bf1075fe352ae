// Keyed archives: class-named objects nested in a property list, read back whole; a damaged archive reads
// as missing, so the store's defaults apply.
#include "platform/services/keyed_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/services/tests/service_fixtures.h"
#include "platform/tests/scoped_fixtures.h"

namespace {

namespace fs = std::filesystem;
using platform::ArchiveDecoder;
using platform::ArchiveEncoder;

// Small model classes shaped like the application's settings and picture list.
struct User {
  // Stored with each object under "$class". The name is part of the file format: a file that names
  // another class is refused when this type is asked for.
  static constexpr std::string_view kArchiveClassName = "User";
  int64_t uid = 0;
  std::string name;
  void EncodeWithCoder(ArchiveEncoder& coder) const {
    coder.EncodeInt("uid", uid);
    coder.EncodeString("name", name);
  }
  // Decodes to a plain value, while Picture decodes to a shared pointer; the decoder has to
  // support both forms.
  static User DecodeWithCoder(ArchiveDecoder& coder) {
    return User{coder.DecodeInt("uid"), coder.DecodeString("name").value_or("")};
  }
  bool operator==(const User&) const = default;
};

struct Picture {
  static constexpr std::string_view kArchiveClassName = "Picture";
  std::string url;
  std::string caption;
  bool device = false;
  void EncodeWithCoder(ArchiveEncoder& coder) const {
    // Written but not read back by DecodeWithCoder, so a key the reader doesn't ask for must do no
    // harm.
    coder.EncodeDouble("VERSION", 1.0);
    coder.EncodeString("url", url);
    coder.EncodeString("cap", caption);
    coder.EncodeBool("iPadPicture", device);
  }
  static std::shared_ptr<Picture> DecodeWithCoder(ArchiveDecoder& coder) {
    auto picture = std::make_shared<Picture>();
    picture->url = coder.DecodeString("url").value_or("");
    picture->caption = coder.DecodeString("cap").value_or("");
    picture->device = coder.DecodeBool("iPadPicture");
    return picture;
  }
};

struct AppConfig {
  static constexpr std::string_view kArchiveClassName = "AppConfig";
  bool comments = false;
  std::optional<User> login;
  std::vector<std::string> albums;
  int32_t speed = 0;
  void EncodeWithCoder(ArchiveEncoder& coder) const {
    coder.EncodeBool("FacebookComment", comments);
    // An empty login leaves the key out altogether. DecodeObject gives an empty optional for an
    // absent key, so "nobody logged in" survives the round trip without a placeholder object.
    if (login) coder.EncodeObject("LoginUser", *login);
    coder.EncodeStrings("SelectedAlbums", albums);
    coder.EncodeInt("Speed", speed);
  }
  static AppConfig DecodeWithCoder(ArchiveDecoder& coder) {
    AppConfig config;
    config.comments = coder.DecodeBool("FacebookComment");
    config.login = coder.DecodeObject<User>("LoginUser");
    config.albums = coder.DecodeStrings("SelectedAlbums").value_or(std::vector<std::string>{});
    // The 32-bit read throws when the stored number doesn't fit, so an oversized speed counts as
    // damage instead of being cut down silently.
    config.speed = coder.DecodeInt32("Speed");
    return config;
  }
};

// Reads the settings as the application does: a missing or damaged file gives the defaults.
AppConfig ReadSettingsOrDefaults(const fs::path& path) {
  // An ArchiveError thrown anywhere in this callback, by the decoder or by the checks below, makes
  // ReadArchiveFile return an empty optional. That is how one bad field discards the whole file
  // instead of giving half-read settings.
  std::optional<AppConfig> read = platform::ReadArchiveFile(path, [](ArchiveDecoder& root) {
    std::optional<ArchiveDecoder> settings = root.DecodeDictionary("Settings");
    // An absent key is not an error to the decoder, which returns an empty optional. Here both
    // levels are required, so absence is turned into the error that leads to the defaults.
    if (!settings) throw platform::ArchiveError("no \"Settings\" dictionary");
    std::optional<AppConfig> config = settings->DecodeObject<AppConfig>("AppSettings");
    if (!config) throw platform::ArchiveError("no \"AppSettings\" object");
    return *config;
  });
  if (read) return *read;
  // The defaults differ from the struct's own initial values (comments true against false, speed 1
  // against 0), so a test can tell the fallback from a config that was merely left unfilled.
  AppConfig defaults;
  defaults.comments = true;
  defaults.speed = 1;
  return defaults;
}

void WriteSettings(const fs::path& path, const AppConfig& config) {
  platform::WriteArchiveFile(path, [&](ArchiveEncoder& root) {
    // The two levels and their keys must match those ReadSettingsOrDefaults asks for; a key
    // changed on one side only makes every file read as the defaults.
    root.EncodeDictionary("Settings", [&](ArchiveEncoder& settings) { settings.EncodeObject("AppSettings", config); });
  });
}

TEST(KeyedArchive, NestedObjectsComeBackWhole) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "Settings.plist";
  AppConfig config;
  config.comments = false;
  config.login = User{int64_t{100000123456789}, "Zoë"};  // a uid above 2^32
  config.albums = {"11", "12"};
  config.speed = 2;
  WriteSettings(path, config);

  const AppConfig back = ReadSettingsOrDefaults(path);
  EXPECT_FALSE(back.comments);
  ASSERT_TRUE(back.login.has_value());
  EXPECT_EQ(*back.login, *config.login);
  EXPECT_EQ(back.albums, config.albums);
  EXPECT_EQ(back.speed, 2);

  // A negative 64-bit value and the extremes.
  for (int64_t uid : {int64_t{-5}, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}) {
    // The login set above stays in place and only its uid changes, so each round rewrites the same
    // file and reads it back with the sign and all 64 bits intact.
    config.login->uid = uid;
    WriteSettings(path, config);
    EXPECT_EQ(ReadSettingsOrDefaults(path).login->uid, uid);
  }
}

TEST(KeyedArchive, ListsOfObjectsThroughPointers) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "ipadimages.plist";
  std::vector<std::shared_ptr<Picture>> pictures = {
      std::make_shared<Picture>(Picture{"/data/iPadImages/1.jpg", "Beach", true}),
      std::make_shared<Picture>(Picture{"/data/iPadImages/2.jpg", "Hills <2>", false}),
  };
  platform::WriteArchiveFile(path, [&](ArchiveEncoder& root) { root.EncodeObjects("PhotoLib", pictures); });
  const auto back = platform::ReadArchiveFile(path, [](ArchiveDecoder& root) {
    return root.DecodeObjects<Picture>("PhotoLib").value_or(std::vector<std::shared_ptr<Picture>>{});
  });
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[1]->url, "/data/iPadImages/2.jpg");
  // The angle brackets are XML markup characters, so this passes only if the caption is escaped on
  // writing and unescaped on reading.
  EXPECT_EQ((*back)[1]->caption, "Hills <2>");
  EXPECT_TRUE((*back)[0]->device);
  EXPECT_FALSE((*back)[1]->device);

  // On disk each object is a dictionary naming its class.
  const std::string xml = *platform::ReadWholeFile(path);
  EXPECT_NE(xml.find("<key>$class</key>"), std::string::npos);
  EXPECT_NE(xml.find("<string>Picture</string>"), std::string::npos);
}

TEST(KeyedArchive, MissingKeysReadAsZeroAndNumbersConvert) {
  // The dictionary is built by hand, without the encoder, so that a field can hold a different
  // kind of value from the one it is later read as.
  platform::plist::Dictionary fields;
  fields.Set("$class", platform::plist::Value("Thing"));
  fields.Set("flag-as-int", platform::plist::Value(int32_t{1}));
  fields.Set("int-as-bool", platform::plist::Value(true));
  fields.Set("int-as-real", platform::plist::Value(2.9));
  // 2^40 fits a 64-bit read but not a 32-bit one. The cast comes before the shift because shifting
  // a 32-bit int by 40 is undefined.
  fields.Set("big", platform::plist::Value(int64_t{1} << 40));
  fields.Set("text", platform::plist::Value("YES"));
  const ArchiveDecoder coder(fields);
  EXPECT_EQ(coder.ClassName(), "Thing");
  EXPECT_FALSE(coder.DecodeBool("absent"));
  EXPECT_EQ(coder.DecodeInt("absent"), 0);
  EXPECT_EQ(coder.DecodeDouble("absent"), 0.0);
  EXPECT_FALSE(coder.DecodeString("absent").has_value());
  // Absent gives an empty optional, whereas a present value that is not an object throws, as
  // "text" does below.
  EXPECT_FALSE(coder.DecodeObject<User>("absent").has_value());
  EXPECT_TRUE(coder.DecodeBool("flag-as-int"));
  EXPECT_EQ(coder.DecodeInt("int-as-bool"), 1);
  // The fraction is dropped, not rounded: 2.9 reads as 2.
  EXPECT_EQ(coder.DecodeInt("int-as-real"), 2);
  EXPECT_EQ(coder.DecodeInt("big"), int64_t{1} << 40);
  // The wrong kind, or a number too large for its 32-bit field, means the archive is damaged.
  EXPECT_THROW(coder.DecodeInt32("big"), platform::ArchiveError);
  EXPECT_THROW(coder.DecodeBool("text"), platform::ArchiveError);
  EXPECT_THROW(coder.DecodeString("flag-as-int"), platform::ArchiveError);
  EXPECT_THROW(coder.DecodeObject<User>("text"), platform::ArchiveError);
}

TEST(KeyedArchive, ADamagedSettingsFileReadsAsTheDefaults) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "Settings.plist";
  AppConfig stored;
  // Must differ from the default speed of 1; otherwise a damaged file that was wrongly accepted
  // would look like the fallback. The comments flag, stored as false against a default of true,
  // serves the same end.
  stored.speed = 2;
  WriteSettings(path, stored);
  const std::string whole = *platform::ReadWholeFile(path);

  const std::string other_class = [&] {
    std::string text = whole;
    // 26 is the length of the text searched for, and the replacement is just as long. If the text
    // is not found, replace() throws on the npos position, so a change of format can't leave this
    // case testing an undamaged file.
    text.replace(text.find("<string>AppConfig</string>"), 26, "<string>SlideShow</string>");
    return text;
  }();
  const std::string wrong_kind = [&] {
    std::string text = whole;
    // No login is stored, so the speed is the only integer field the config writes. The result is
    // still well-formed XML; only the kind of one field is wrong, which DecodeInt32 must notice.
    text.replace(text.find("<integer>2</integer>"), 20, "<string>fast</string>");
    return text;
  }();
  const std::string foreign = [&] {
    std::string text = whole;
    text.replace(text.find("LumavistaShowArchive"), 20, "SomebodyElsesArchive");
    return text;
  }();
  // The cases fail at different depths: text cut off halfway, a wrong class, a wrong kind of
  // field, a foreign archive, and a valid property list with nothing in it.
  for (const std::string& damaged : {whole.substr(0, whole.size() / 2), other_class, wrong_kind, foreign,
                                     std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>")}) {
    platform::WriteFileAtomically(path, damaged);
    // Started after the damaged file is written and renewed each round, so the count below covers
    // this one read.
    const fixture::LogCapture log;
    const AppConfig read = ReadSettingsOrDefaults(path);
    EXPECT_TRUE(read.comments) << damaged;
    EXPECT_EQ(read.speed, 1) << damaged;
    EXPECT_EQ(log.lines().size(), 1u) << damaged;
  }
  // No file at all: the defaults, silently.
  std::filesystem::remove(path);
  const fixture::LogCapture log;
  EXPECT_EQ(ReadSettingsOrDefaults(path).speed, 1);
  EXPECT_TRUE(log.lines().empty());
}

TEST(KeyedArchive, TheFormatsOwnKeysAreReserved) {
  ArchiveEncoder coder;
  EXPECT_THROW(coder.EncodeString("$class", "Sneaky"), platform::ArchiveError);
  EXPECT_THROW(coder.EncodeInt("", 1), platform::ArchiveError);
  coder.EncodeString("class", "fine");
  // The one field is "class", which is an ordinary key without the dollar sign; the two refused
  // calls left nothing behind.
  EXPECT_EQ(coder.fields().size(), 1u);
}

}  // namespace
