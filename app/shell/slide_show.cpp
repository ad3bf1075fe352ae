/*
 * Turns the stored menu choices into the values the show runs on: a menu entry, an engine style
 * number and the seconds per slide. It also moves five of the settings to and from the archive.
 * Lookups compare menu identifiers against lists that may be empty, so each one has an answer for
 * no match. The random style's rotation lives in the object itself, so asking for the engine style
 * can change the settings object.
 */
#include "app/shell/slide_show.h"

#include <algorithm>

#include "app/shell/cache.h"
#include "app/shell/random_order.h"
#include "engine/core/application_styles.h"
#include "platform/services/keyed_archive.h"

namespace lumavista {

void SlideShow::updateOnSpeedChange() {
  switch (speed) {
    case 2: repeatRate = 3; break;
    case 1: repeatRate = 5; break;
    case 0: repeatRate = 10; break;
    default: break;
  }
}

std::shared_ptr<MenuItem> SlideShow::GetSelectedTransition() const {
  return GetSelectedTransition(Cache::cache().isloginpage);
}

std::shared_ptr<MenuItem> SlideShow::GetSelectedTransition(bool on_login_page) const {
  if (transitions.empty()) return nullptr;
  if (on_login_page) return transitions.front();
  for (const auto& item : transitions)
    if (item && item->menuID == selectedTransition) return item;
  return nullptr;
}

// The login flag is read once, so the lookup and the fallback below it work from the same answer.
// Without an entry, only the fade is passed through as itself; another unmatched selection gives
// 0.
int32_t SlideShow::GetSelectedTransitionID() const {
  const bool on_login_page = Cache::cache().isloginpage;
  if (const std::shared_ptr<MenuItem> item = GetSelectedTransition(on_login_page)) return item->menuID;
  return !on_login_page && selectedTransition == menu_id::kFadeTransition ? selectedTransition : 0;
}

std::shared_ptr<PaintStyle> SlideShow::GetSelectedPaintStyle() const {
  for (const auto& item : paintStyles)
    if (item && item->menuID == selectedPaintStyle) return item;
  return nullptr;
}

// Not const: with the random entry selected each call draws from the rotation, so calling it twice
// for one painting uses up two styles.
int32_t SlideShow::GetSelectedPaintStyleForPaintLib() {
  const std::shared_ptr<PaintStyle> style = GetSelectedPaintStyle();
  switch (style ? style->menuID : 0) {
    case menu_id::kOil: return engine_style_of("oil");
    case menu_id::kImpressionist: return engine_style_of("impressionist");
    case menu_id::kModern: return engine_style_of("modern");
    case menu_id::kPenAndInk: return engine_style_of("pen-and-ink");
    case menu_id::kIllustration: return engine_style_of("illustration");
    case menu_id::kRandom: return GetRandomPaintingStyle();
    default: return engine_style_of("oil");
  }
}

int32_t SlideShow::GetRandomPaintingStyle() {
  // A stored array of another size (set from outside) starts a fresh rotation rather than reading past it.
  if (!styleIndexRandomized || styleIndexArray.empty() || styleIndex < 0 ||
      styleIndex >= static_cast<int32_t>(styleIndexArray.size())) {
    styleIndexRandomized = true;
    styleIndexArray = {1, 2, 3, 4};
    ShuffleInPlace(styleIndexArray);
    styleIndex = 0;
  }
  const int32_t style = styleIndexArray[static_cast<size_t>(styleIndex)];
  ++styleIndex;
  // The order {3, 1, 4, 2} is handed out as 3, 1, 4, 2 and then shuffled again. Nothing here keeps
  // the new order from starting with the style just drawn.
  if (styleIndex == static_cast<int32_t>(styleIndexArray.size())) {
    styleIndex = 0;
    ShuffleInPlace(styleIndexArray);
  }
  return style;
}

bool SlideShow::isMenuItemSelected(int32_t id) const {
  if (id >= 11 && id <= 20) return id == selectedPaintStyle;
  if (id >= 21 && id <= 30) return id == selectedTransition;
  if (id == menu_id::kHighSpeed) return speed == 2;
  if (id == menu_id::kMediumSpeed) return speed == 1;
  if (id == menu_id::kLowSpeed) return speed == 0;
  return false;
}

// Both flags start from false, so pictures that have left the list no longer count. Null entries
// are skipped, and the walk ends once both kinds are found, since nothing further can change the
// result.
void SlideShow::processPictures() {
  containsiPadPictures = false;
  containsFacebookPictures = false;
  for (const auto& picture : pictures) {
    if (!picture) continue;
    if (picture->isiPadPicture) containsiPadPictures = true;
    else containsFacebookPictures = true;
    if (containsiPadPictures && containsFacebookPictures) break;
  }
}

void SlideShow::EncodeWithCoder(platform::ArchiveEncoder& coder) const {
  coder.EncodeDouble(kVersionKey, 1.0);
  coder.EncodeInt(kPaintStyleKey, selectedPaintStyle);
  coder.EncodeInt(kTransitionKey, selectedTransition);
  coder.EncodeInt(kSpeedKey, speed);
  coder.EncodeBool(kShuffleKey, shuffleImages);
  coder.EncodeInt(kSourcesKey, slideShowSources);
}

std::shared_ptr<SlideShow> SlideShow::DecodeWithCoder(platform::ArchiveDecoder& coder) {
  // Value by value: a wrong value gives that setting's default and keeps the others.
  auto settings = std::make_shared<SlideShow>();
  settings->selectedPaintStyle = coder.DecodeInt32Or(kPaintStyleKey, kDefaultPaintStyle);
  settings->selectedTransition = coder.DecodeInt32Or(kTransitionKey, kDefaultTransition);
  settings->speed = coder.DecodeInt32Or(kSpeedKey, kDefaultSpeed);
  // repeatRate is not archived, so it has to be derived after the speed is read: a stored speed of
  // 1 gives 5 seconds.
  settings->updateOnSpeedChange();
  settings->shuffleImages = coder.DecodeBoolOr(kShuffleKey, kDefaultShuffleImages);
  settings->slideShowSources = coder.DecodeInt32Or(kSourcesKey, picture_sources::kNone);
  return settings;
}

}  // namespace lumavista
