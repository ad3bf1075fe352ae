/*
 * Resolves default file names for content types and supplies the mostly inert behaviour of the
 * content objects. A name comes from a table row indexed by type: either a literal, or a list and
 * index pair that is looked up in the string tables after the platform has been taken into
 * account. ContentsManager is created on the first GetInstance call and holds the content objects
 * as members, so they live as long as it does.
 */
#include "engine/foundation/services/contents_manager.h"

#include <iterator>

#include "engine/foundation/strings/string_table.h"

namespace {

// The name of a content type: an indexed string (list, index), with another index for platform 1 when
// platformOneIndex is not 0, or a fixed name.
struct DefaultName {
  short list;
  short index;  // -1: the type has no name
  // Must be above 0 to be used; rows with 0 keep their general index on platform 1 as well.
  short platformOneIndex;
  // When set, the row's index is 0, which keeps the string table lookup from replacing the
  // literal.
  const char* fixedName;
};

// Indexed by content type.
constexpr DefaultName kDefaultNames[] = {
    {3, -1, 0, nullptr},                         // 0
    {3, 7, 0, nullptr},                          // 1
    {3, 11, 0, nullptr},                         // 2
    {3, 6, 5, nullptr},                          // 3
    {1003, 3, 0, nullptr},                       // 4
    {3, -1, 0, nullptr},                         // 5
    {1003, 4, 0, nullptr},                       // 6
    {3, 4, 3, nullptr},                          // 7
    {3, 41, 41, nullptr},                        // 8
    {3, 27, 26, nullptr},                        // 9
    {3, 10, 9, nullptr},                         // 10
    {3, -1, 0, nullptr},                         // 11
    {3, 39, 39, nullptr},                        // 12
    {1003, 5, 0, nullptr},                       // 13
    {3, 29, 28, nullptr},                        // 14
    {3, 75, 0, nullptr},                         // 15
    {3, 1, 0, nullptr},                          // 16
    {3, 77, 76, nullptr},                        // 17
    {3, 78, 0, nullptr},                         // 18
    {1003, 1, 0, nullptr},                       // 19
    {1003, 7, 0, nullptr},                       // 20
    {3, -1, 0, nullptr},                         // 21
    {3, 0, 0, "Workspace.xml"},                  // 22
    {3, 0, 0, "UserPrefs.xml"},                  // 23
    {3, 0, 0, "Auto Painting Styles"},           // 24
    {3, 0, 0, "Smart Stroke Styles"},            // 25
    {3, 0, 0, "Auto Painting Presets"},          // 26
    {3, 0, 0, "Custom AP Style.xml"},            // 27
    {3, 0, 0, "Tinvolo Keys.keys"},              // 28
    {3, 0, 0, "Presets"},                        // 29
    {3, 0, 0, "Papers Cache"},                   // 30
};

}  // namespace

TinvoloContents::~TinvoloContents() = default;

// Throws a character pointer, not a std::exception, so a handler has to catch char const* or use a
// catch-all.
void TinvoloContents::Close() { throw "Unimplemented Close() for this TinvoloContents"; }

bool TinvoloContents::Open(TKdStringUTF8 path, ContentDomain domain, UInt32 options, bool flag) {
  (void)path;
  (void)domain;
  (void)options;
  (void)flag;
  return false;
}

ContentsFolder::~ContentsFolder() = default;

DataFile::~DataFile() = default;

ResourceFile::~ResourceFile() = default;

void ResourceFile::Close() { SetFRefNum(-1, true); }

ContentsManager* ContentsManager::s_contentsManager = nullptr;

ContentsManager* ContentsManager::GetInstance() {
  if (s_contentsManager == nullptr) s_contentsManager = new ContentsManager();
  return s_contentsManager;
}

ContentsManager::ContentsManager() = default;

// The call is not virtual dispatch to a derived class: during destruction it resolves to this
// class's own version.
ContentsManager::~ContentsManager() { DeactivateEmbeddedFonts(); }

void ContentsManager::DeactivateEmbeddedFonts() {}

TKdStringUTF8 ContentsManager::GetDefaultFileName(ContentType type, PlatformType platform) {
  TKdStringUTF8 result;
  // These defaults describe a nameless type, so a type past the end of the table skips the row and
  // returns an empty string.
  short list = 3;
  short index = -1;
  short platformOneIndex = 0;
  if (type < std::size(kDefaultNames)) {
    const DefaultName& entry = kDefaultNames[type];
    list = entry.list;
    index = entry.index;
    platformOneIndex = entry.platformOneIndex;
    if (entry.fixedName != nullptr) result = entry.fixedName;
  }
  // Platform 0 enters only without a general index and then counts as 1. Type 3 shows the choice:
  // platform 0 keeps index 6, platform 1 takes 5, and platform 2 enters but keeps 6. Types with
  // index -1 have no platform-1 index in the table either, so they stay nameless.
  if (index < 0 || platform != 0) {
    const int effectivePlatform = platform == 0 ? 1 : platform;
    if (effectivePlatform == 1 && platformOneIndex > 0) index = platformOneIndex;
  }
  // Index 0 and -1 both stop here, leaving the literal or the empty string. The existence check
  // comes first so that a missing string also leaves result empty.
  if (index > 0 && IndexStringExists(list, index)) GetIndexString(result, list, index);
  return result;
}
