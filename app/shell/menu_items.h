// The entries of the slideshow screen's option menu and the identifiers they carry.
//
// Each entry carries one integer identifier; the tens group the entries by menu: 1-5 the main menu, 11-16
// paint styles, 21-23 transitions, 31-33 speeds, 41-44 music, 51-53 save and share. The same integers are
// what the settings store (selected paint style, transition) and what the screen's command handler
// switches on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/image.h"

namespace lumavista {

namespace menu_id {
// Main menu.
inline constexpr int32_t kEffect = 1;      // opens the paint-style list
inline constexpr int32_t kStyle = 2;       // opens the transition list
inline constexpr int32_t kSpeed = 3;       // would open the speed list; no main-menu entry carries it
inline constexpr int32_t kMusic = 4;       // opens the music list
inline constexpr int32_t kSaveShare = 5;   // opens the save-and-share list
// Paint styles.
inline constexpr int32_t kOil = 11;           // engine style 1
inline constexpr int32_t kImpressionist = 12;  // engine style 2
inline constexpr int32_t kModern = 13;        // engine style 3
inline constexpr int32_t kPenAndInk = 14;     // engine style 9
inline constexpr int32_t kIllustration = 15;  // engine style 4
inline constexpr int32_t kRandom = 16;        // rotation over engine styles 1 to 4
// Transitions.
inline constexpr int32_t kPaintTransition = 21;
inline constexpr int32_t kFadeTransition = 22;  // handled by the canvas, offered by no menu
inline constexpr int32_t kSimpleTransition = 23;
// Speeds.
inline constexpr int32_t kHighSpeed = 31;    // speed 2
inline constexpr int32_t kMediumSpeed = 32;  // speed 1
inline constexpr int32_t kLowSpeed = 33;     // speed 0
// Music.
inline constexpr int32_t kMusicOnOff = 41;
inline constexpr int32_t kMusicRepeat = 42;
inline constexpr int32_t kMusicShuffle = 43;
inline constexpr int32_t kMusicTrack = 44;
// Save and share.
inline constexpr int32_t kSave = 51;
inline constexpr int32_t kPost = 52;
inline constexpr int32_t kEmail = 53;
}  // namespace menu_id

// One option-menu entry. An image that could not be read is empty.
class MenuItem {
 public:
  virtual ~MenuItem() = default;

  std::string text;              // caption
  platform::Image image;         // normal state (none for the music entries)
  platform::Image selectedImage; // selected or pressed
  platform::Image disableImage;  // disabled (only "Save & Share" has one)
  int32_t menuID = 0;
  // The bundle files the three images come from (empty for none): the option menu draws them from
  // these with their transparency, which the opaque images above have lost.
  std::string imageName;
  std::string selectedImageName;
  std::string disableImageName;
};

// An entry of the paint-style list.
class PaintStyle : public MenuItem {};

using MenuItemList = std::vector<std::shared_ptr<MenuItem>>;

}  // namespace lumavista
