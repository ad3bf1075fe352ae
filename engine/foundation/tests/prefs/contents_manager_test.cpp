// Content objects and the default file names of content types.
#include "engine/foundation/services/contents_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/tests/resources/fixture.h"

namespace {

using Ombrix::Tinvolo::Utility::String::Table;

// Plain integers let the tests pass values such as 255 that may have no enumerator. The text is
// copied into a std::string before the temporary that holds it is destroyed.
std::string Name(int type, int platform) {
  return ContentsManager::GetInstance()
      ->GetDefaultFileName(static_cast<ContentType>(type), static_cast<PlatformType>(platform))
      .GetUTF8();
}

TEST(ContentsManager, FixedNames) {
  const std::vector<std::pair<int, std::string>> fixed = {
      {22, "Workspace.xml"},        {23, "UserPrefs.xml"},       {24, "Auto Painting Styles"},
      {25, "Smart Stroke Styles"},  {26, "Auto Painting Presets"}, {27, "Custom AP Style.xml"},
      {28, "Tinvolo Keys.keys"},    {29, "Presets"},             {30, "Papers Cache"},
  };
  // A fixed name ignores the platform, even an unknown one such as 255.
  for (const auto& [type, name] : fixed)
    for (int platform : {0, 1, 2, 255}) EXPECT_EQ(Name(type, platform), name) << type << "/" << platform;
}

TEST(ContentsManager, TypesWithoutANameGiveTheEmptyString) {
  for (int type : {0, 5, 11, 21, 31, 255})
    for (int platform : {0, 1, 2}) EXPECT_EQ(Name(type, platform), "") << type << "/" << platform;
}

TEST(ContentsManager, IndexedNamesFollowThePlatform) {
  // Distinct texts for the entries the table may pick.
  fixture::TempDir dir;
  // Keys are a list number and an entry number joined by an underscore. Type 9 reads entry 26 of
  // list 3 on platform 1 and entry 27 on platforms 0 and 2, so those two need different texts to
  // be told apart.
  const std::string path = dir.Write("names.xml",
                                     "<s><category key='Str#'>"
                                     "<string key='3_26' value='nine for platform one'/>"
                                     "<string key='3_27' value='nine'/>"
                                     "<string key='3_41' value='eight'/>"
                                     "<string key='1003_3' value='four'/>"
                                     "</category></s>");
  // The texts go into the shared table that the manager reads. Without them the expectations below
  // mean nothing, so a failed load ends the test here.
  ASSERT_TRUE(Table::instance()->load(TKdStringUTF8(path), false, false));

  EXPECT_EQ(Name(9, 0), "nine");
  EXPECT_EQ(Name(9, 1), "nine for platform one");
  EXPECT_EQ(Name(9, 2), "nine");
  EXPECT_EQ(Name(8, 1), "eight");
  EXPECT_EQ(Name(4, 0), "four");  // list 1003
  EXPECT_EQ(Name(4, 1), "four");
  // The application's own table names the brush library.
  EXPECT_EQ(Name(15, 0), "Tinvolo Brushes");
  // Entries the tables lack give the empty string, not the missing-text marker.
  EXPECT_EQ(Name(1, 0), "");
  EXPECT_EQ(Name(10, 1), "");
}

TEST(ContentsManager, ContentObjectsAreInert) {
  ContentsManager* manager = ContentsManager::GetInstance();
  EXPECT_EQ(manager, ContentsManager::GetInstance());
  DataFile* prefs = manager->GetUserPrefs();
  // The manager hands out the same object each time, so callers share it and must not delete it.
  EXPECT_EQ(prefs, manager->GetUserPrefs());
  EXPECT_FALSE(prefs->Validate());
  EXPECT_FALSE(prefs->Validate());
  EXPECT_FALSE(prefs->Open(TKdStringUTF8("UserPrefs.xml"), static_cast<ContentDomain>(3), 0, false));

  try {
    prefs->Close();
    // Reached only if Close returns; without it a missing exception would pass unnoticed.
    ADD_FAILURE() << "Close of a data file returned";
  } catch (const char* message) {
    // The thrown value is a plain C string, which a handler for std::exception would not catch.
    EXPECT_STREQ(message, "Unimplemented Close() for this TinvoloContents");
  }
  ContentsFolder folder;
  EXPECT_THROW(folder.Close(), const char*);
  EXPECT_FALSE(folder.Validate());

  ResourceFile resources(true);
  // Unlike the data file and the folder, a resource file has a Close that returns normally.
  EXPECT_NO_THROW(resources.Close());
  EXPECT_FALSE(resources.Validate());
}

}  // namespace
