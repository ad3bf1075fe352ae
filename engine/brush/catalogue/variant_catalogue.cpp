/*
 * Turns a catalogue key or a list position into the brush the engine paints with, by way of file
 * paths, a scratch definition and a pen build. The selection strings, variant_index, pen_picture
 * and the definition behind engine_bdef() are shared, so order counts: the category is set before
 * the selector is refilled, the selector is filled before setVariant reads it, and the variant key
 * is set before build_current_variant, which finds captured pictures by that key. An install reads
 * and tests its file first, then switches selection and definition, and puts both back when the
 * build refuses.
 */
#include "engine/brush/catalogue/variant_catalogue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/brush/catalogue/captured_dabs.h"
#include "engine/brush/clone/clone_control_points.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/definition/category_data.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/input/pressure_spooler.h"
#include "engine/brush/interface/interface_refresh.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/pens/pen_picture.h"
#include "engine/brush/selectors/brush_selectors.h"
#include "engine/core/app_callbacks.h"
#include "engine/foundation/databinding/static_sources.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/services/features.h"
#include "engine/foundation/strings/string_substitution.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/panels/brush_hooks.h"
#include "platform/core/bundle.h"

char const brush_library_name[] = "Tinvolo Brushes";

namespace {

// These names double as file names and as lookup keys, so their spelling is binding. The two
// captured brushes, "Impressionist Cloner" and "Square Grainy Pastel", are also compared literally
// in build_current_variant.
constexpr char const* kAutoPainting[] = {"Camel Oil Cloner",     "Captured Bristle",  "Grainy Variable Pencil",
                                         "Impressionist Cloner", "New Simple Water",  "Opaque Acrylic",
                                         "Simple Watercolor",    "Smeary Round",      "Soft Charcoal",
                                         "Square Grainy Pastel", "Thick and Thin Pencil"};
constexpr char const* kCloners[] = {"Soft Cloner", "Straight Cloner"};
constexpr char const* kDefaultBrushes[] = {"airbrush",   "confusion",      "distortion", "fairydust",
                                           "feltpen",    "fire",           "furrybrush", "Linear-Angle-B",
                                           "neonpen",    "Pattern Pen Transprnt", "pencil", "smudge",
                                           "sponge",     "spraypaint",     "turbulence"};
constexpr char const* kErasers[] = {"Hard Eraser", "Soft Eraser"};

constexpr SInt16 kAlertOutOfMemory = 11;
constexpr SInt16 kAlertCapturedWithoutPicture = 292;
constexpr SInt16 kAlertPluginBrush = 566;

// Carries the outcome of set_brush_variant, which returns nothing, to goto_brush_by_key.
bool g_last_install_ok = false;

// Reads a Pascal string: byte 0 is the length and the text follows without a terminator. Null
// gives an empty string.
std::string text_of(unsigned char const* p) {
  return p == nullptr ? std::string() : std::string(reinterpret_cast<char const*>(p + 1), p[0]);
}

// Text beyond 255 bytes is cut, because the length must fit in one byte; `out` needs room for 256
// bytes in the worst case.
void to_pascal(std::string const& text, unsigned char* out) {
  const size_t n = std::min<size_t>(text.size(), 255);
  out[0] = static_cast<unsigned char>(n);
  std::memcpy(out + 1, text.data(), n);
}

// Copies the length byte and just the text it counts, so "\3abc" moves 4 bytes. Bytes of `dst`
// beyond that keep their old content, and neither pointer may be null.
void copy_pascal(unsigned char* dst, unsigned char const* src) { std::memcpy(dst, src, src[0] + 1u); }

// A pen type above 99 or a stroke type from 10 up marks a plug-in brush. It counts as one here
// only while its plug-in is not loaded, so a loaded plug-in brush passes on to the normal build.
bool is_plugin(BrushDefinition const& d) {
  return (d.pen_type > 99 || d.stroke_type >= 10) && !plugin_brush_is_loaded(d.variant_name);
}

// The compiled-in picture blocks of this painting, taken from the application once and reused by every
// build: the application releases its blocks only when the painting ends.
struct CapturedBlock {
  Handle handle = nullptr;
};
// Slot 0 holds the Impressionist Cloner picture and slot 1 the Square Grainy Pastel;
// build_current_variant passes these numbers.
CapturedBlock g_captured[2];

// Builds a handle by hand: a small master block holds the pointer to the data block. The slot is
// filled only after both allocations succeed, so a failed attempt returns null and the next build
// tries again.
Handle captured_handle(int which, UInt8 const* bytes, size_t size) {
  CapturedBlock& block = g_captured[which];
  if (block.handle != nullptr) return block.handle;
  if (dozovAllocateMemoryFromApp == nullptr) return nullptr;
  auto* master = static_cast<Ptr*>(dozovAllocateMemoryFromApp(static_cast<SInt32>(sizeof(Ptr))));
  auto* data = static_cast<Ptr>(dozovAllocateMemoryFromApp(static_cast<SInt32>(size)));
  if (master == nullptr || data == nullptr) return nullptr;
  // The picture is copied because the compiled-in bytes are const, while a Handle gives access to
  // writable memory.
  std::memcpy(data, bytes, size);
  *master = data;
  block.handle = master;
  return block.handle;
}

// The saved selection strings and index, put back when an install fails.
struct SelectionSnapshot {
  // Captures only the variant's strings and index, as install_current_variant does not touch the
  // category. It has to be constructed before variant_index is changed.
  SelectionSnapshot() {
    copy_pascal(key, CurrentBrushSelection::variant_key);
    copy_pascal(name, CurrentBrushSelection::variant_display_name);
    index = variant_index;
  }
  void restore() const {
    copy_pascal(CurrentBrushSelection::variant_key, key);
    copy_pascal(CurrentBrushSelection::variant_display_name, name);
    variant_index = index;
  }
  unsigned char key[256];
  unsigned char name[256];
  SInt16 index;
};

// Makes `record` the current brush and builds it; on failure the previous definition comes back.
bool install_definition(BrushDefinition const& record) {
  // The build works on engine_bdef() and takes no definition as argument, so the record must be in
  // place before the call. Both refusals in build_current_variant come before it alters any pen or
  // clone state, which is why putting the definition back is enough and no rebuild of the previous
  // brush follows.
  BrushDefinition& current = engine_bdef();
  const BrushDefinition previous = current;
  current = record;
  if (build_current_variant(true)) return true;
  current = previous;
  return false;
}

}  // namespace

// Must run once the application has released its blocks, or captured_handle would hand out
// dangling handles. pen_picture is cleared too because it may point at one of the same blocks.
void forget_captured_dab_blocks() {
  for (CapturedBlock& block : g_captured) block.handle = nullptr;
  pen_picture = nullptr;
}

// The counts follow the arrays, so a new variant needs only its name added. A new category also
// needs kCatalogueCategoryCount raised to match exactly: a spare row would have a null key, which
// find_catalogue_category would compare as a C string.
CatalogueCategory const kBrushCatalogue[kCatalogueCategoryCount] = {
    {"AutoPainting Brushes", kAutoPainting, static_cast<int>(std::size(kAutoPainting))},
    {"Cloners", kCloners, static_cast<int>(std::size(kCloners))},
    {"Default Brushes", kDefaultBrushes, static_cast<int>(std::size(kDefaultBrushes))},
    {"Erasers", kErasers, static_cast<int>(std::size(kErasers))},
};

// The match is exact and case-sensitive. The result points into the static table, so callers do
// not own it and it stays valid.
CatalogueCategory const* find_catalogue_category(std::string const& key) {
  for (CatalogueCategory const& c : kBrushCatalogue) {
    if (key == c.key) return &c;
  }
  return nullptr;
}

bool catalogue_has_variant(std::string const& category, std::string const& variant) {
  CatalogueCategory const* c = find_catalogue_category(category);
  if (c == nullptr) return false;
  return std::any_of(c->variants, c->variants + c->count, [&](char const* v) { return variant == v; });
}

// --- the selection --------------------------------------------------------------------------------------

unsigned char CurrentBrushSelection::category_key[256] = {0};
unsigned char CurrentBrushSelection::category_display_name[256] = {0};
unsigned char CurrentBrushSelection::variant_key[256] = {0};
unsigned char CurrentBrushSelection::variant_display_name[256] = {0};

SInt16 variant_index = 0;
Handle pen_picture = nullptr;
UInt8 stop_update = 0;

// A null key keeps the previous key, yet the display name is still replaced or emptied.
void CurrentBrushSelection::setCategory(unsigned char const* key, unsigned char const* display_name) {
  if (key != nullptr) copy_pascal(category_key, key);
  if (display_name != nullptr) {
    copy_pascal(category_display_name, display_name);
  } else {
    category_display_name[0] = 0;
  }
}

void CurrentBrushSelection::setVariant(SInt16 index) {
  CVariantSelector* selector = CVariantSelector::getInstance();
  // Turns the 1-based index into a 0-based cell. Index 0, meaning nothing chosen, wraps to the
  // largest unsigned long, a cell that cannot exist, so GetKey must answer with a Pascal string
  // even for such a cell.
  const unsigned long cell = static_cast<unsigned long>(static_cast<long>(index) - 1);
  copy_pascal(variant_key, selector->GetKey(cell));
  // Without a display name for the cell, the previous one stays.
  if (unsigned char const* name = selector->GetDisplayName(cell)) copy_pascal(variant_display_name, name);
}

std::string const CVariantWorkspacePath::m_separator = "{89400D24-F441-435a-8AE4-54BD2613A5BB}";

std::string CVariantWorkspacePath::Make(std::string const& first, std::string const& second) {
  return first + m_separator + second;
}

// --- paths ----------------------------------------------------------------------------------------------

void compute_base_path(std::string& out, SInt16 domain) {
  out += platform::MainBundlePath();
  // Only domain 0 leads to the contents bundle; every other value, not just 3, goes to the
  // defaults bundle.
  out += domain == kContentDomainContents ? "/Contents.bundle/Resources/" : "/Default.bundle/";
}

void compute_brushes_path(std::string& out, SInt16 domain) {
  compute_base_path(out, domain);
  out += "Brushes/";
}

void compute_library_path(std::string& out, SInt16 domain, std::string const& library) {
  compute_brushes_path(out, domain);
  out += library + "/";
}

void compute_library_category_path(std::string& out, SInt16 domain, std::string const& library,
                                   std::string const& category) {
  compute_library_path(out, domain, library);
  out += category + "/";
}

void compute_library_category_data_path(std::string& out, std::string const& library, std::string const& category) {
  compute_library_category_path(out, kContentDomainDefaults, library, category);
  out += "CategoryData.xml";
}

// Leaves `out` as it was when the category is not catalogued, so a caller that passes an empty
// string can test for failure with empty(). For "Erasers" it appends the bundle path and
// "/Default.bundle/Brushes/Tinvolo Brushes/Erasers/CategoryData.xml".
void compute_category_data_path(unsigned char const* category, std::string& out) {
  const std::string key = prepare_brush_title(category);
  if (find_catalogue_category(key) == nullptr || !brush_key_is_safe(key)) return;
  compute_library_category_data_path(out, brush_library_name, key);
}

std::string prepare_brush_title(unsigned char const* key) { return text_of(key); }

bool brush_key_is_safe(std::string const& key) {
  // The explicit length 3 is needed: without it the string would end at the zero byte, and that
  // byte would not be searched for. Two dots are refused anywhere in the key, so "a..b" fails as
  // well.
  return !key.empty() && key.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
         key.find("..") == std::string::npos;
}

std::string variant_file_path(std::string const& category, std::string const& variant) {
  if (!catalogue_has_variant(category, variant) || !brush_key_is_safe(category) || !brush_key_is_safe(variant)) {
    return std::string();
  }
  // For "Erasers" and "Hard Eraser" the file name is "c_Hard Eraser.xml". The "c_" prefix belongs
  // to the copies in the defaults bundle; the paths in GetBrushVariantNames have none.
  return platform::MainBundlePath() + "/Default.bundle/Brushes/" + brush_library_name + "/" + category + "/c_" +
         variant + ".xml";
}

// --- the variant lists ----------------------------------------------------------------------------------

void GetBrushVariantNames(std::set<VariantListItemData>& set, unsigned char const* category,
                          unsigned char const* library, SInt16) {
  const std::string library_name = text_of(library);
  const std::string key = text_of(category);
  if (library_name != brush_library_name) {
    dbg_printf("unknown brush library %s (Source/BrushPal, %s, line %d)\n", library_name.c_str(), __func__, __LINE__);
    return;
  }
  CatalogueCategory const* c = find_catalogue_category(key);
  if (c == nullptr) {
    dbg_printf("unknown brush category %s (Source/BrushPal, %s, line %d)\n", key.c_str(), __func__, __LINE__);
    return;
  }
  for (int i = 0; i < c->count; ++i) {
    VariantListItemData item;
    item.name = c->variants[i];
    const std::string path = platform::MainBundlePath() + "/Contents.bundle/Resources/Brushes/" +
                             brush_library_name + "/" + c->key + "/" + item.name + ".xml";
    CStringSubstitution::getSubstitutionIndex(TKdStringUTF8(path), item.substitution_table, item.substitution_index);
    set.insert(item);
  }
}

void get_variants(unsigned char const* library, unsigned char const* category, std::set<VariantListItemData>& set) {
  set.clear();
  // With the feature on, both calls produce the same names, and the set drops the second batch
  // because items compare by name alone.
  if (Ombrix::Tinvolo::Feature::Enabled("UserContent")) GetBrushVariantNames(set, category, library, kContentDomainDefaults);
  GetBrushVariantNames(set, category, library, kContentDomainContents);
}

// --- files ----------------------------------------------------------------------------------------------

bool open_variant_file(unsigned char const* variant, BrushDefinition& record) {
  const std::string key = text_of(variant);
  const std::string path = variant_file_path(text_of(CurrentBrushSelection::getCategoryKey()), key);
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  return record.open_from_XML(in, key.c_str());
}

bool open_category_data_file(unsigned char const* category, unsigned char* key) {
  std::string path;
  compute_category_data_path(category, path);
  if (path.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  // The file holds the key in encoded form, so it is read into a local buffer and decoded only
  // after a good read. On failure the caller's `key` is not written.
  unsigned char stored[256] = {0};
  const std::string name = text_of(category);
  const bool ok = open_category_data_from_XML(file, stored, name.c_str());
  std::fclose(file);
  if (ok) decode_category_key(stored, key);
  return ok;
}

bool open_category_data_file(unsigned char* key) {
  return open_category_data_file(CurrentBrushSelection::getCategoryKey(), key);
}

bool save_category_data_file(unsigned char const*, std::string const&) { return true; }

void update_brush_cache() {}

// --- building -------------------------------------------------------------------------------------------

SInt16 build_brush(Handle picture, bool full) {
  if (!full) return build_brush(picture, static_cast<TKdStringUTF8 const*>(nullptr));
  TKdStringUTF8 title;
  GetIndexString(title, 1, 3);
  return build_brush(picture, &title);
}

// Runs in two halves: everything that can refuse comes first, and shared state changes only after
// that. Keep new checks above the assignment to pen_picture, since install_definition relies on a
// refusal leaving the built brush alone.
bool build_current_variant(bool full) {
  BrushDefinition& d = engine_bdef();
  if (is_plugin(d)) {
    stop_alert(kAlertPluginBrush);
    return false;
  }
  if (d.dab_type == kDabCaptured) {
    const std::string category = text_of(CurrentBrushSelection::getCategoryKey());
    const std::string variant = text_of(CurrentBrushSelection::getVariantKey());
    Handle picture = nullptr;
    // Stays 0 unless a compiled-in picture is recognised, which lets the failure branch tell the
    // two cases apart. "Square Grainy Pastel" sets 148 before asking for 148 * 148 = 21904 bytes,
    // so a null handle then means memory ran out.
    int size = 0;
    if (category != "AutoPainting Brushes") {
      dbg_printf("Handle CurrentBrushSelection::getCategoryKey() = %s\n", category.c_str());
    } else if (variant == "Impressionist Cloner") {
      size = kImpressionistClonerSize;
      picture = captured_handle(0, brushImpressionistCloner(), static_cast<size_t>(size * size));
    } else if (variant == "Square Grainy Pastel") {
      size = kSquareGrainyPastelSize;
      picture = captured_handle(1, brushSquareGrainyPastle(), static_cast<size_t>(size * size));
    } else {
      dbg_printf("Handle CurrentBrushSelection::getVariantKey() = %s\n", variant.c_str());
    }
    if (picture == nullptr) {
      // A captured dab needs its picture: without one the brush cannot be built.
      stop_alert(size == 0 ? kAlertCapturedWithoutPicture : kAlertOutOfMemory);
      return false;
    }
    pen_picture = picture;
    penpic_nrows = static_cast<SInt16>(size);
    penpic_ncols = static_cast<SInt16>(size);
  }
  set_clone_type(d.clone_type, true, reset_clone_points_on_brush_build != 0);
  if (reset_clone_points_on_brush_build) reset_clone_cp();
  if (full) {
    reset_interface();
  } else {
    update_brush_globals();
  }
  // The pen is rebuilt only when pdef_modified() reports a change; otherwise the existing pen is
  // kept and the call still succeeds.
  if (pdef_modified()) build_brush(pen_picture, full);
  // A brush with its own tracking supplies scale and power from its definition, converted to fixed
  // point; the others use the global pscale and ppower.
  if (d.use_brush_tracking) {
    CSpooler::getInstance()->tableCalc(true, to_fixed(d.brush_tracking_pscale), to_fixed(d.brush_tracking_ppower));
  } else {
    CSpooler::getInstance()->tableCalc(true, pscale, ppower);
  }
  return true;
}

bool restore_current_variant() {
  CVariantSelector* selector = CVariantSelector::getInstance();
  if (selector->GetCellCount() == 0) return false;
  // An index of 0 means no variant was chosen yet, so the first one is taken; other values are
  // used as they are.
  if (variant_index == 0) variant_index = 1;
  CurrentBrushSelection::setVariant(variant_index);
  BrushDefinition scratch = engine_bdef();
  if (!open_variant_file(CurrentBrushSelection::getVariantKey(), scratch)) return false;
  return install_definition(scratch);
}

bool install_current_variant(SInt16 n) {
  CVariantSelector* selector = CVariantSelector::getInstance();
  // The test for n < 1 comes first because a negative n cast to unsigned would turn into a huge
  // number.
  if (n < 1 || static_cast<UInt32>(n) > selector->GetCellCount()) return false;
  unsigned char key[256];
  copy_pascal(key, selector->GetKey(static_cast<unsigned long>(n - 1)));
  // The file is read into a copy, so a failed or partial read never reaches the current
  // definition.
  BrushDefinition scratch = engine_bdef();
  if (!open_variant_file(key, scratch)) return false;
  // build_current_variant makes the same test, but asking here refuses the brush before the
  // selection is touched.
  if (is_plugin(scratch)) {
    stop_alert(kAlertPluginBrush);
    return false;
  }
  std::string path;
  compute_category_data_path(CurrentBrushSelection::getCategoryKey(), path);
  save_category_data_file(CurrentBrushSelection::getCategoryKey(), path);
  const SelectionSnapshot before;
  variant_index = n;
  // The new key must be current before the build, because a captured dab finds its picture by the
  // selected category and variant.
  CurrentBrushSelection::setVariant(variant_index);
  if (!install_definition(scratch)) {
    before.restore();
    return false;
  }
  // The build resets clone points only if reset_clone_points_on_brush_build is set; an install
  // passes true regardless.
  set_clone_type(engine_bdef().clone_type, true, true);
  CurrentBrushSelection::setVariant(variant_index);
  return true;
}

// Takes a 0-based cell, so cell 0 installs variant 1. stop_update is raised around the install and
// the selector and label changes, and lowered before the data sources are refreshed. That refresh
// also runs after a failure, when the definition is the previous one again.
void set_brush_variant(SInt16 i) {
  stop_update = 1;
  g_last_install_ok = install_current_variant(static_cast<SInt16>(i + 1));
  if (g_last_install_ok) {
    CVariantSelector::getInstance()->SelectByIndex(static_cast<unsigned long>(i));
    CVariantLabel::getInstance()->SetVariantDisplayName(CurrentBrushSelection::getVariantDisplayName());
  }
  stop_update = 0;
  update_brush_datasources();
}

bool last_variant_install_succeeded() { return g_last_install_ok; }

void set_brush_stuff() {
  update_brush_cache();
  CVariantSelector* selector = CVariantSelector::getInstance();
  // The selector is refilled for the current category before setVariant, which reads its key and
  // name from the selector's cells.
  selector->ResetData(TKdStringUTF8(brush_library_name), CurrentBrushSelection::getCategoryKey());
  selector->ApplyFilter();
  CurrentBrushSelection::setVariant(variant_index);
  restore_current_variant();
  if (selector->GetCellCount() > 0) {
    reset_interface();
    CurrentBrushSelection::setVariant(variant_index);
  }
  set_clone_type(engine_bdef().clone_type, true, true);
}

bool goto_brush_by_key(unsigned char const* category, unsigned char const* variant) {
  if (category == nullptr || category[0] == 0 || !CBrushCategorySelector::valid()) return false;
  CBrushCategorySelector* categories = CBrushCategorySelector::getInstance();
  bool result = categories->SelectByKey(category);
  // Must come before set_brush_stuff, which fills the variant selector from the current category
  // key.
  CurrentBrushSelection::setCategory(category, categories->GetSelectedDisplayName());
  set_brush_stuff();
  if (variant != nullptr) {
    CVariantSelector* selector = CVariantSelector::getInstance();
    // An unlisted variant falls back to the first cell, which is then installed, but the answer is
    // still false because `found` is. With a null variant this block is skipped and the result is
    // that of the category selection.
    const bool found = selector->SelectByKey(variant);
    if (!found) selector->SelectByIndex(0);
    selector->OnSelectionChanged();
    // The answer tells whether the requested variant is now the installed brush.
    result = found && last_variant_install_succeeded();
  }
  CVariantLabel* label = CVariantLabel::getInstance();
  label->SetBrushDisplayName(CurrentBrushSelection::getCategoryDisplayName());
  label->SetVariantDisplayName(CurrentBrushSelection::getVariantDisplayName());
  return result;
}

bool goto_brush_by_key(char const* category, char const* variant) {
  unsigned char c[256];
  unsigned char v[256];
  to_pascal(category != nullptr ? category : "", c);
  // Null is passed on as null to mean that no variant is requested. An empty string is different:
  // it is searched for like any other key.
  if (variant == nullptr) return goto_brush_by_key(c, nullptr);
  to_pascal(variant, v);
  return goto_brush_by_key(c, v);
}

// The index is 1-based, `key` needs room for 256 bytes, and the answer is true for every index.
bool get_brush_variant_key(SInt16 index, unsigned char* key) {
  const unsigned long cell = static_cast<unsigned long>(static_cast<long>(index) - 1);
  copy_pascal(key, CVariantSelector::getInstance()->GetKey(cell));
  return true;
}

SInt16 get_selected_variant_index() {
  return static_cast<SInt16>(CVariantSelector::getInstance()->GetSelectedIndex() + 1);
}

SInt16 get_variant_count() { return static_cast<SInt16>(CVariantSelector::getInstance()->GetCellCount()); }

void update_brush_datasources() {
  BrushDefinition const& d = engine_bdef();
  // The three flags are decided in order of precedence, each ruling out the later ones. An image
  // hose stroke with a pattern source sets only the nozzle flag, and a pattern source counts only
  // for rendered dabs that use no grain.
  const bool nozzle = d.stroke_type == kStrokeImageHose;
  const bool grain = !nozzle && d.uses_grain();
  const bool pattern = !nozzle && !grain && d.dab_type == kDabRendered &&
                       (d.brush_source == kSourcePattern || d.brush_source == kSourcePatternWithMask ||
                        d.brush_source == kSourcePatternOpacity);
  g_NozzleBrush.setValue(nozzle);
  g_GrainBrush.setValue(grain);
  g_PatternBrush.setValue(pattern);
}
