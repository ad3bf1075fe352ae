// The names of the data sources and event responders that the engine shares.
//
// Each is a constant std::string with internal linkage, so every source file that includes this
// header holds its own copies, initialised before the static objects that file defines after the
// include: static data sources can be constructed with these names whatever the order in which
// source files are initialised.
#pragma once

#include <string>

namespace Ombrix::Tinvolo::DataBinding {

namespace DataSourceNames {
// The text, not the constant's name, is the key under which DataSourceRegistry stores a source,
// and std::map compares it byte for byte. Two sources built with one text share one entry, which
// the later one takes over, so the values in this namespace must stay distinct. Code or binding
// text that spells a name out by hand has to change along with the value here.
const std::string kBrushTrackerDataSource = "brush-tracker-source";
const std::string kBrushFavoritesDataSource = "brush-favorites-source";
const std::string kTextFontDataSource = "text-font-source";
const std::string kTabModeSource = "tab-mode-source";
const std::string kPaletteModeVisibilitySource = "palette-mode-visible";
const std::string kEraserModeSource = "eraser-mode-source";
const std::string kRubberStampModeSource = "rubber-stamp-mode-source";
// In static_sources.cpp this names an SInt32 source that starts at 0 and has a listener bound to
// it; the variable behind it is subst_max_radius_log.
const std::string kBrushSubstitutionRadius = "brush-substitution-radius";
const std::string kBrushSubstitutionOpacity = "brush-substitution-opacity";
const std::string kCurrentVariantPicture = "current-variant-picture";
const std::string kCurrentVariantName = "current-variant-name";
const std::string kPaperTexturePicture = "paper-texture-picture";
const std::string kCurrentTexturePreview = "current-texture-preview";
const std::string kCurrentBrushPreview = "current-brush-preview";
const std::string kCurrentBrushSizePreview = "current-brush-size-preview";
const std::string kCurrentBrushOpacityPreview = "current-brush-opacity-preview";
const std::string kTextureImageSource = "texture-image-source";
const std::string kBrushImageSource = "brush-image-source";
const std::string kBrushSizeImageSource = "brush-size-image-source";
const std::string kBrushOpacityImageSource = "brush-opacity-image-source";
const std::string kBrushOpacityEnabled = "brush-opacity-enabled";
const std::string kCurrentColorPicture = "current-color-picture";
// This name and the next two belong to three separate bool sources, each starting false. Nothing
// in their construction makes them exclude one another, so code that switches from one kind to
// another has to set each of them.
const std::string kCurrentGrainBrush = "current-grain-brush";
const std::string kCurrentNozzleBrush = "current-nozzle-brush";
const std::string kCurrentPatternBrush = "current-pattern-brush";
const std::string kCurrentBrush = "current-brush";
// Names a bool source that starts false, held in g_ColorFillVisibility: it carries a yes or no,
// not a colour. The picture of the fill has its own name, "current-fill-color-picture", and the
// gradient pair below is split the same way.
const std::string kCurrentColorFill = "current-fill-color";
const std::string kCurrentGradienFill = "current-fill-gradient";
const std::string kCurrentFillColorPicture = "current-fill-color-picture";
const std::string kCurrentFillGradientPicture = "current-fill-gradient-picture";
const std::string kCurrentBrushNozzlePicture = "current-brush-nozzle-picture";
const std::string kCurrentBrushPatternPicture = "current-brush-pattern-picture";
const std::string kDockedPalettesWidth = "docked-palettes-width";
const std::string kDockedPalettesHeight = "docked-palettes-height";
// The source of this name holds a short, not a bool, and starts at kBackgroundWindowMaximized,
// which is 1.
const std::string kBackgroundWindowSource = "background-window-source";
const std::string kDrawerOpenCloseButtonTooltip = "drawer-open-close-button-tooltip";
const std::string kPalettesOpenCloseButtonTooltip = "palettes-open-close-button-tooltip";
// static_sources.cpp builds sources for cut, copy and paste but none for undo or redo. When no
// source is registered under a name, DataSourceRegistry::find hands that name to
// AutomaticDataSources::create.
const std::string kEnableUndoSource = "enable-undo";
const std::string kEnableRedoSource = "enable-redo";
const std::string kDrawerOpenButtonVisible = "drawer-open-button-visible";
const std::string kDrawerCloseButtonVisible = "drawer-close-button-visible";
const std::string kDrawerActiveButtonVisible = "drawer-active-button-visible";
// The source of this name holds the colour as packed HSV, starting at 0x55FF8000, while
// "current-color-rgb" starts at 0x00FF0000. Both are UInt32, so the compiler does not notice when
// one constant is used in place of the other.
const std::string kCurrentColor = "current-color";
const std::string kCurrentColorRGB = "current-color-rgb";
const std::string kCurrentPaperColor = "current-paper-color";
const std::string kAnyBrushToolActive = "any-brush-tool-active";
const std::string kAnyBrushToolUsingGrainActive = "any-brush-tool-using-grain-active";
const std::string kDropperToolActive = "dropper-tool-active";
const std::string kClonerToolActive = "cloner-tool-active";
// Lookups are case-sensitive, so the capitals are part of the key. They also affect order: 'J' is
// 0x4A and 'a' is 0x61, so DataSourceRegistry::initialize reaches a source of this name before
// those whose names start with a small letter.
const std::string kJPEGFileTypeSelected = "JPEG-file-type-selected";
const std::string kEnableCutSource = "enable-cut";
const std::string kEnableCopySource = "enable-copy";
const std::string kEnablePasteSource = "enable-paste";
const std::string kSketchbookPagesThumbnailSource = "sketchbook-thumbnails-image-source";
const std::string kCurrentSketchbookPage = "current-sketchbook-page";
// static_sources.cpp gives this name to a SketchPageMoreThanOne object instead of a plain
// DataSource<bool>.
const std::string kMoreThanOneSketchbookPage = "more-than-one-sketchbook-page";
const std::string kLayersThumbnailSource = "layers-thumbnail-source";
const std::string kCurrentLayer = "current-layer";
const std::string kAutopaintingPresetImageSource = "autopainting-preset-image-source";
const std::string kCurrentAutopaintingPreset = "current-autopainting-preset";
// The style is a short that starts at 1, whereas the preset above is a string that starts empty.
const std::string kCurrentAutopaintingStyle = "current-autopainting-style";
const std::string kAutopaintingEnabled = "autopainting-enabled";
const std::string kAutopaintingPlaying = "autopainting-playing";
const std::string kAutopaintingDone = "autopainting-done";
const std::string kMixerNeedsUpdate = "mixer-needs-update";
const std::string kCurrentMixerTool = "current-mixer-tool";
// A count held as SInt32 and starting at 0, unlike the bool sources named around it.
const std::string kPaintingFocusCount = "painting-focus-count";
// The four names from here on share a prefix but are separate keys: the registry's map matches
// whole strings, so an entry for "show-hide-panels" does not answer for "show-hide-panels-toggle".
const std::string kShowHidePanels = "show-hide-panels";
const std::string kShowHidePanelsToggle = "show-hide-panels-toggle";
const std::string kShowHidePanelsText = "show-hide-panels-text";
const std::string kShowHidePanelsToolTip = "show-hide-panels-tooltip";
}  // namespace DataSourceNames

// The tag that marks an event-responder name in a binding text.
const std::string kEventResponderTag = "event-responder:";

namespace EventResponderNames {
// Responders live in EventResponderRegistry, a different map from that of the data sources, so a
// text here could equal a data source's name without either replacing the other. Within this
// namespace the values must differ, since a later responder takes the entry of an earlier one with
// the same name.
const std::string kCurrentColorClickEvent = "current-color-click";
const std::string kCurrentPaperColorClickEvent = "current-paper-color-click";
const std::string kChangePaperColorClickEvent = "change-paper-color-click";
const std::string kPaperTextureClickEvent = "paper-texture-click";
const std::string kFillColorClickEvent = "fill-color-click";
const std::string kFillGradientClickEvent = "fill-gradient-click";
const std::string kBrushNozzleClickEvent = "brush-nozzle-click";
const std::string kBrushPatternClickEvent = "brush-pattern-click";
const std::string kBrushSelectorClickEvent = "brush-selector-click";
const std::string kBrushSizeSelectorClickEvent = "brush-size-selector-click";
const std::string kBrushOpacitySelectorClickEvent = "brush-opacity-selector-click";
const std::string kMediaSettingsClickEvent = "media-settings-click";
const std::string kVisibilityBadgeClickEvent = "visibility-badge-click";
// This text and the two after it are written in the "on..." form, not with dashes; the lookup
// needs exactly this spelling and case.
const std::string kNewSketchbookChangeLocationClickEvent = "onSketchbookSaveLocation";
const std::string kSketchbookNavigatePageEvent = "onSketchbookNavigatePage";
const std::string kSelectLayerEvent = "onSelectLayer";
const std::string kAutopaintingPresetClickEvent = "autopainting-preset-click";
}  // namespace EventResponderNames

}  // namespace Ombrix::Tinvolo::DataBinding
