// The data sources that exist from program start, and the listeners bound to four of them.
// The name constants are initialised before anything below; each listener follows its source.
#include "engine/foundation/databinding/static_sources.h"

#include "engine/foundation/databinding/data_source_names.h"
#include "engine/foundation/panels/bound_listeners.h"
#include "engine/foundation/panels/sketchbook.h"

using Ombrix::Tinvolo::DataBinding::DataSource;
namespace Names = Ombrix::Tinvolo::DataBinding::DataSourceNames;

// The arguments are the registered name, the starting value and whether the value is persistent.
DataSource<bool> gAutopaintingEnabled(Names::kAutopaintingEnabled, false, false);
DataSource<bool> gAutopaintingPlaying(Names::kAutopaintingPlaying, false, false);
// Definition order decides construction, not initialisation: the registry walks names in byte
// order, so "autopainting-done" is initialised before "autopainting-enabled".
DataSource<bool> gAutopaintingDone(Names::kAutopaintingDone, false, false);
DataSource<short> g_CurrentAutoPaintingStyle(Names::kCurrentAutopaintingStyle, 1, false);
DataSource<TKdStringUTF8> g_CurrentAutopaintingPreset(Names::kCurrentAutopaintingPreset, TKdStringUTF8(), false);

DataSource<bool> g_GrainBrush(Names::kCurrentGrainBrush, false, false);
DataSource<bool> g_NozzleBrush(Names::kCurrentNozzleBrush, false, false);
DataSource<bool> g_PatternBrush(Names::kCurrentPatternBrush, false, false);

// The name is spelt out here and has no constant in data_source_names.h, so other users must
// repeat the text exactly.
DataSource<bool> sLayerSelected("layer-selected", false, false);

DataSource<bool> g_CutState(Names::kEnableCutSource, false, false);
DataSource<bool> g_CopyState(Names::kEnableCopySource, false, false);
DataSource<bool> g_PasteState(Names::kEnablePasteSource, false, false);
DataSource<bool> g_ColorFillVisibility(Names::kCurrentColorFill, false, false);
DataSource<bool> g_GradientFillVisibility(Names::kCurrentGradienFill, false, false);

// The one DataSource here built with true as its last argument, which makes it persistent.
DataSource<short> gNewFilesFormatOverride("Dialog-FileSave-DefaultFormat-Override", 0, true);
DataSource<short> backgroundWindowStateDS(Names::kBackgroundWindowSource, kBackgroundWindowMaximized, false);

DataSource<UInt32> g_CurrentColorRGB(Names::kCurrentColorRGB, 0x00FF0000u, false);
// Takes the address of the source above. Objects in one source file are constructed from top to
// bottom and destroyed in reverse, so the listener starts after its source and ends before it;
// moving it up would break that.
static Absolutely_Random_ClassName_143 Absolutely_Random_Name_143(&g_CurrentColorRGB);
DataSource<UInt32> g_CurrentColorHSV(Names::kCurrentColor, 0x55FF8000u, false);
static Absolutely_Random_ClassName_138 Absolutely_Random_Name_138(&g_CurrentColorHSV);

DataSource<SInt32> subst_opacity(Names::kBrushSubstitutionOpacity, 0, false);
static Absolutely_Random_ClassName_125 Absolutely_Random_Name_125(&subst_opacity);
DataSource<SInt32> subst_max_radius_log(Names::kBrushSubstitutionRadius, 0, false);
static Absolutely_Random_ClassName_118 Absolutely_Random_Name_118(&subst_max_radius_log);

DataSource<SInt32> g_PaintingFocusCount(Names::kPaintingFocusCount, 0, false);

// Its constructor takes just the name, with no starting value or persistence flag.
Ombrix::Tinvolo::Sketcher::SketchPageMoreThanOne sMoreThanOnePage(Names::kMoreThanOneSketchbookPage);

namespace Ombrix::Tinvolo::DataBinding {

// DataSourceRegistry::initialize calls this. The call matters for the reference it creates: a
// linker may leave out a library object that nothing refers to, and then none of the sources above
// would be constructed or registered.
void LinkStaticDataSources() {}

}  // namespace Ombrix::Tinvolo::DataBinding
