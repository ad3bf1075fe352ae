/*
 * Moves the two settings objects between the Cache and the settings archive, and fills the
 * slideshow's menu lists from constant tables. Loading puts a stored or default object in each
 * place, then builds the menus on the slideshow object just installed, so that order matters.
 * Saving encodes the same two objects and gives any failure back as text. Menu images come through
 * one replaceable function shared by the whole program, which affects only menus built after it is
 * set.
 */
#include "app/shell/config_manager.h"

#include <span>
#include <string>

#include "app/shell/cache.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/graphics/image_codec.h"
#include "platform/services/keyed_archive.h"
#include "platform/services/property_list.h"

namespace lumavista {
namespace {

// One entry of a menu table; an empty file name means no image.
struct MenuRow {
  int32_t id;
  std::string_view caption;
  std::string_view image;
  std::string_view selected_image;
  std::string_view disabled_image = {};
};

// The image names do not follow the captions: "Effect" uses the Style_ files and "Style" the
// transition_ files. Only the last row has a disabled image; the others take the empty default.
constexpr MenuRow kMainMenu[] = {
    {menu_id::kEffect, "Effect", "Style_white.png", "Style_blue.png"},
    {menu_id::kStyle, "Style", "transition_white.png", "transition_blue.png"},
    {menu_id::kMusic, "Music", "music_white.png", "music_blue.png"},
    {menu_id::kSaveShare, "Save & Share", "save&share_white.png", "save&share_blue.png", "save&share_grey.png"},
};
constexpr MenuRow kPaintStyles[] = {
    {menu_id::kOil, "Oil", "OilPainting.png", "OilPainting_ontap.png"},
    {menu_id::kImpressionist, "Impressionist", "Impressionist.png", "Impressionist_ontap.png"},
    {menu_id::kModern, "Modern", "modern.png", "modern_ontap.png"},
    {menu_id::kPenAndInk, "Pen & Ink", "Pen&Ink.png", "Pen&Ink_ontap.png"},
    {menu_id::kIllustration, "Illustration", "Illustration.png", "Illustration_ontap.png"},
    {menu_id::kRandom, "Random", "random.png", "random_ontap.png"},
};
constexpr MenuRow kTransitions[] = {
    {menu_id::kPaintTransition, "Paint", "paint.png", "paint_ontap.png"},
    {menu_id::kSimpleTransition, "Simple", "none.png", "none_ontap.png"},
};
// These rows have no images, so the image source is not asked for them.
constexpr MenuRow kSoundItems[] = {
    {menu_id::kMusicOnOff, "Music", "", ""},
    {menu_id::kMusicShuffle, "Shuffle", "", ""},
    {menu_id::kMusicRepeat, "Repeat", "", ""},
    {menu_id::kMusicTrack, "Track", "", ""},
};
constexpr MenuRow kSaveShareItems[] = {
    {menu_id::kPost, "Post", "postFB.png", "postFB_ontap.png"},
    {menu_id::kEmail, "Email", "mail.png", "mail_ontap.png"},
    {menu_id::kSave, "Save", "save.png", "save_ontap.png"},
};
constexpr MenuRow kSpeedItems[] = {
    {menu_id::kLowSpeed, "Low", "slow.png", "slow_ontap.png"},
    {menu_id::kMediumSpeed, "Medium", "medium.png", "medium_ontap.png"},
    {menu_id::kHighSpeed, "High", "High.png", "High_ontap.png"},
};

// A picture that is not found or cannot be decoded gives an empty image instead of an error, so
// its menu entry is still built with its caption and id.
platform::Image BundleImage(std::string_view name) {
  const std::optional<std::string> path = platform::BundleResourcePath(platform::MainBundlePath(), std::string(name));
  if (!path) return {};
  try {
    return platform::DecodeImageFile(*path);
  } catch (const std::exception&) {
    return {};
  }
}

// The function-local static is created on first use, so it does not depend on the initialization
// order of other globals.
ConfigManager::ImageSource& ImageSourceSlot() {
  static ConfigManager::ImageSource source;
  return source;
}

platform::Image MenuImage(std::string_view name) {
  // Tested before the source is chosen, so a replacement source need not handle an empty name.
  if (name.empty()) return {};
  const ConfigManager::ImageSource& source = ImageSourceSlot();
  return source ? source(name) : BundleImage(name);
}

// A template because the paint styles and the other menus use different item types; each must
// offer the fields assigned below. The items keep the order of the table.
template <class Item>
std::vector<std::shared_ptr<Item>> BuildMenu(std::span<const MenuRow> rows) {
  std::vector<std::shared_ptr<Item>> items;
  items.reserve(rows.size());
  for (const MenuRow& row : rows) {
    auto item = std::make_shared<Item>();
    item->menuID = row.id;
    item->text = std::string(row.caption);
    item->image = MenuImage(row.image);
    item->selectedImage = MenuImage(row.selected_image);
    item->disableImage = MenuImage(row.disabled_image);
    item->imageName = std::string(row.image);
    item->selectedImageName = std::string(row.selected_image);
    item->disableImageName = std::string(row.disabled_image);
    items.push_back(std::move(item));
  }
  return items;
}

std::shared_ptr<AppConfig> DefaultAppConfig() {
  auto config = std::make_shared<AppConfig>();
  config->showFacebookComments = AppConfig::kDefaultShowFacebookComments;
  return config;
}

std::shared_ptr<SlideShow> DefaultSlideShow() {
  auto settings = std::make_shared<SlideShow>();
  settings->speed = SlideShow::kDefaultSpeed;
  // Runs after the speed is assigned, so that it works from the default speed.
  settings->updateOnSpeedChange();
  settings->selectedPaintStyle = SlideShow::kDefaultPaintStyle;
  settings->selectedTransition = SlideShow::kDefaultTransition;
  settings->shuffleImages = SlideShow::kDefaultShuffleImages;
  return settings;
}

// Carries both results out of the decoding callback. Either pointer may be null on its own, which
// tells ReadConfig to use that object's defaults.
struct StoredSettings {
  std::shared_ptr<AppConfig> app;
  std::shared_ptr<SlideShow> slide_show;
};

}  // namespace

void ConfigManager::SetImageSource(ImageSource source) { ImageSourceSlot() = std::move(source); }

void ConfigManager::ReadConfig() {
  const std::filesystem::path path = Cache::documentsPath() / kSettingsFileName;
  const std::optional<StoredSettings> stored =
      platform::ReadArchiveFile(path, [](platform::ArchiveDecoder& root) {
        StoredSettings settings;
        // Each object on its own: one that is not such an object gives its defaults, the other stays.
        if (const std::optional<platform::ArchiveDecoder> dict = root.DecodeDictionary(kRootKey)) {
          settings.app = dict->DecodeObjectOrNull<AppConfig>(kAppSettingsKey);
          settings.slide_show = dict->DecodeObjectOrNull<SlideShow>(kSlideShowSettingsKey);
        }
        return settings;
      });
  Cache& cache = Cache::cache();
  // Absence has two levels: `stored` is empty when the archive gave nothing, and a pointer inside
  // it is null when only that object failed. With a good "AppSettings" and a damaged
  // "SlideShowSettings", the stored AppConfig is kept and only the slideshow falls back.
  cache.appSettings = stored && stored->app ? stored->app : DefaultAppConfig();
  cache.slideShowSettings = stored && stored->slide_show ? stored->slide_show : DefaultSlideShow();
  // These two resets follow the choice above, so they apply to stored and default objects alike
  // and no earlier value lasts into this launch.
  cache.slideShowSettings->styleIndexRandomized = false;
  cache.appSettings->songTitle.reset();
  PrepareSlideShowConfig();
}

std::string ConfigManager::SaveConfigs() {
  Cache& cache = Cache::cache();
  // Both objects are needed, since the file is written as a whole and holds the two together. The
  // empty result here looks the same to the caller as a successful save.
  if (!cache.appSettings || !cache.slideShowSettings) return {};
  // Done before encoding, so that the archive receives the updated album selection.
  cache.appSettings->UpdateSelectedAlbums();
  const std::filesystem::path file = Cache::documentsPath() / kSettingsFileName;
  try {
    // There are three ways to fail. A false result means the existing file is being held, and the
    // text explains why. PlistTooLarge has its own handler, placed ahead of the general one so
    // that the user is told what to shorten. Other exceptions return their own message.
    const bool written = platform::WriteArchiveFile(file, [&](platform::ArchiveEncoder& root) {
      root.EncodeDictionary(kRootKey, [&](platform::ArchiveEncoder& dict) {
        dict.EncodeObject(kAppSettingsKey, *cache.appSettings);
        dict.EncodeObject(kSlideShowSettingsKey, *cache.slideShowSettings);
      });
    });
    if (!written)
      return file.string() + " " + platform::plist::HeldBecause(file) + ", so it is kept as it is (see the log)";
    return {};
  } catch (const platform::plist::PlistTooLarge& e) {
    // The lists the user makes are what can grow so far: say which to shorten.
    const AppConfig& app = *cache.appSettings;
    // Names the longer of the two lists, and the songs on a tie: 300 songs and 12 albums give
    // "pick fewer songs".
    const std::string shorten =
        app.selectedSongs.size() >= app.selectedAlbums.size()
            ? "the song list holds " + std::to_string(app.selectedSongs.size()) + " songs: pick fewer songs"
            : "the album selection holds " + std::to_string(app.selectedAlbums.size()) + " albums: select fewer albums";
    const std::string why = std::string(e.what()) + "; " + shorten;
    platform::LogLine("could not write the settings: " + why);
    return why;
  } catch (const std::exception& e) {
    platform::LogLine(std::string("could not write the settings: ") + e.what());
    return e.what();
  }
}

bool ConfigManager::PrepareSlideShowConfig() {
  Cache& cache = Cache::cache();
  // Lets the menus be built before any settings were loaded. This object is a plain SlideShow,
  // without the choices DefaultSlideShow makes.
  if (!cache.slideShowSettings) cache.slideShowSettings = std::make_shared<SlideShow>();
  SlideShow& settings = *cache.slideShowSettings;
  initMainMenuItems(settings);
  ReadPaintStyles(settings);
  ReadTransitions(settings);
  initSoundItems(settings);
  initSaveShareItems(settings);
  return true;
}

// Each of these builders assigns a complete new list, so calling one again replaces the entries
// and does not duplicate them.
void ConfigManager::initMainMenuItems(SlideShow& settings) { settings.optionMenuItems = BuildMenu<MenuItem>(kMainMenu); }
void ConfigManager::ReadPaintStyles(SlideShow& settings) { settings.paintStyles = BuildMenu<PaintStyle>(kPaintStyles); }
void ConfigManager::ReadTransitions(SlideShow& settings) { settings.transitions = BuildMenu<MenuItem>(kTransitions); }
void ConfigManager::initSoundItems(SlideShow& settings) { settings.soundItemArray = BuildMenu<MenuItem>(kSoundItems); }
void ConfigManager::initSaveShareItems(SlideShow& settings) {
  settings.saveShareItemArray = BuildMenu<MenuItem>(kSaveShareItems);
}
void ConfigManager::initSpeedItems(SlideShow& settings) { settings.speedItemArray = BuildMenu<MenuItem>(kSpeedItems); }

}  // namespace lumavista
