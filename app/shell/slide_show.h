// The slideshow settings: paint style, transition, speed, shuffle and picture sources (stored in the
// settings file), the option-menu tables (rebuilt at every launch), the slideshow's picture list with its
// comments model, and the rotation of the random paint style.
//
// One instance lives in the Cache (`slideShowSettings`) while the application runs. Main thread only,
// except that the painting worker reads the selections.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/shell/menu_items.h"
#include "app/shell/picture.h"
#include "app/shell/slide_show_info.h"

namespace platform {
class ArchiveEncoder;
class ArchiveDecoder;
}  // namespace platform

namespace lumavista {

// Which pictures play (`slideShowSources`).
namespace picture_sources {
inline constexpr int32_t kNone = 0;      // nothing chosen yet: no picture matches
inline constexpr int32_t kDevice = 1;    // demo and imported pictures
inline constexpr int32_t kFacebook = 2;  // Facebook photos
inline constexpr int32_t kBoth = 3;
}  // namespace picture_sources

class SlideShow {
 public:
  // The archived form in the settings file.
  static constexpr std::string_view kArchiveClassName = "SlideShow";
  static constexpr std::string_view kVersionKey = "VERSION";
  static constexpr std::string_view kPaintStyleKey = "PaintStyle";
  static constexpr std::string_view kTransitionKey = "TransitionStyle";
  static constexpr std::string_view kSpeedKey = "Speed";
  static constexpr std::string_view kShuffleKey = "Shuffle";
  static constexpr std::string_view kSourcesKey = "sildeshowsource";
  // The first launch's values (also what a wrong stored value reads as).
  static constexpr int32_t kDefaultPaintStyle = menu_id::kRandom;
  static constexpr int32_t kDefaultTransition = menu_id::kPaintTransition;
  static constexpr int32_t kDefaultSpeed = 1;
  static constexpr bool kDefaultShuffleImages = true;

  // Menu tables; an empty list counts as absent.
  MenuItemList optionMenuItems;
  std::vector<std::shared_ptr<PaintStyle>> paintStyles;
  MenuItemList transitions;
  MenuItemList speedItemArray;
  MenuItemList soundItemArray;
  MenuItemList saveShareItemArray;

  int32_t selectedPaintStyle = 0;  // menu identifier 11 to 16
  int32_t selectedTransition = 0;  // menu identifier 21 to 23
  int32_t speed = 0;               // 0 low, 1 medium, 2 high
  bool shuffleImages = false;
  int32_t repeatRate = 0;          // seconds between slides, from `speed`
  int32_t slideShowSources = picture_sources::kNone;
  bool containsFacebookPictures = false;
  bool containsiPadPictures = false;

  std::vector<std::shared_ptr<Picture>> pictures;
  std::shared_ptr<SlideShowInfo> slideShowInfo;
  std::shared_ptr<Picture> currentPicture;  // set by the SlideShowManager

  // The random paint-style rotation.
  bool styleIndexRandomized = false;
  std::vector<int32_t> styleIndexArray;
  int32_t styleIndex = 0;

  // Sets repeatRate from speed: 2 gives 3 seconds, 1 gives 5, 0 gives 10; any other speed leaves it.
  void updateOnSpeedChange();

  // The transition entry whose identifier is selectedTransition; on the login page the first entry
  // whatever the selection. Null when the list is empty or nothing matches. The first form asks the
  // Cache whether the login page shows.
  std::shared_ptr<MenuItem> GetSelectedTransition() const;
  std::shared_ptr<MenuItem> GetSelectedTransition(bool on_login_page) const;
  // The identifier of the transition in force: the selected entry's (as GetSelectedTransition), or the
  // fade (22) when selected, which a settings file may hold though no menu offers it; 0 when none applies.
  int32_t GetSelectedTransitionID() const;
  // The paint-style entry whose identifier is selectedPaintStyle; null when none matches.
  std::shared_ptr<PaintStyle> GetSelectedPaintStyle() const;
  // The engine style of the next painting: 11 gives 1, 12 gives 2, 13 gives 3, 14 gives 9, 15 gives 4,
  // 16 the next of the random rotation; anything else (no entry too) gives 1.
  int32_t GetSelectedPaintStyleForPaintLib();
  // The next engine style of the random rotation: every run of four draws is a permutation of 1, 2, 3
  // and 4 (Pen & Ink never comes from it).
  int32_t GetRandomPaintingStyle();
  // Whether `menu_id` is the chosen entry of its group: 11-20 against selectedPaintStyle, 21-30 against
  // selectedTransition, 31, 32, 33 when speed is 2, 1, 0. False for every other identifier.
  bool isMenuItemSelected(int32_t menu_id) const;
  // Recomputes containsiPadPictures and containsFacebookPictures from `pictures`.
  void processPictures();

  // The settings file's keys: the version, the paint style, transition, speed, shuffle and sources.
  void EncodeWithCoder(platform::ArchiveEncoder& coder) const;
  // Reads the five values back (the version is ignored) and derives repeatRate from the speed.
  static std::shared_ptr<SlideShow> DecodeWithCoder(platform::ArchiveDecoder& coder);
};

}  // namespace lumavista
