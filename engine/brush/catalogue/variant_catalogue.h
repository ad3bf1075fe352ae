// The variant catalogue: which brush variants exist (compiled in: one library, four categories, thirty
// variants), which category and variant are current, where their files lie and how the current variant
// becomes the engine's current brush.
//
// A brush change runs goto_brush_by_key -> set_brush_stuff -> the variant selector's rebuild ->
// set_brush_variant -> install_current_variant -> build_current_variant. A variant's file is read once
// into a scratch record and checked before anything changes: when the file does not read, names a
// plug-in type (alert 566) or is a captured dab without a compiled-in picture (alert 292), `bdef`, the
// selection and `variant_index` stay as they were and the previous brush remains built.
//
// Paths are built only from keys of the compiled catalogue; a key holding "/", "\", ".." or a zero byte
// names no file. The application path is the main bundle's folder (platform/core/bundle.h).
#pragma once

#include "engine/foundation/types.h"

#include <set>
#include <string>

class BrushDefinition;

// The only library the catalogue serves: "Tinvolo Brushes".
extern char const brush_library_name[];

// One compiled-in category and its variants in catalogue order.
struct CatalogueCategory {
  char const* key;
  char const* const* variants;
  int count;
};
inline constexpr int kCatalogueCategoryCount = 4;
extern CatalogueCategory const kBrushCatalogue[kCatalogueCategoryCount];
// The category of the key (a C string), or null when the catalogue has none.
CatalogueCategory const* find_catalogue_category(std::string const& key);
// Whether the category of the catalogue lists the variant.
bool catalogue_has_variant(std::string const& category, std::string const& variant);

// One item of a variant list, ordered by name in byte order.
struct VariantListItemData {
  SInt16 substitution_table = -1;
  SInt16 substitution_index = -1;
  std::string name;
  bool operator<(VariantListItemData const& other) const { return name < other.name; }
};

// Content domains: 0 the application's contents, 3 the user's defaults.
inline constexpr SInt16 kContentDomainContents = 0;
inline constexpr SInt16 kContentDomainDefaults = 3;

// The current brush selection: four Pascal strings, empty at start.
class CurrentBrushSelection {
 public:
  static unsigned char const* getCategoryKey() { return category_key; }
  static unsigned char const* getCategoryDisplayName() { return category_display_name; }
  static unsigned char const* getVariantKey() { return variant_key; }
  static unsigned char const* getVariantDisplayName() { return variant_display_name; }
  // Copies both (a null display name gives an empty one).
  static void setCategory(unsigned char const* key, unsigned char const* display_name);
  // The key of the variant selector's cell index - 1 (empty when there is none) and, when that cell
  // exists, its display name.
  static void setVariant(SInt16 index);

  static unsigned char category_key[256];
  static unsigned char category_display_name[256];
  static unsigned char variant_key[256];
  static unsigned char variant_display_name[256];
};

// The 1-based index of the current variant in the current category's list; 0 until one is chosen.
extern SInt16 variant_index;
// The captured pen picture of the current variant (a handle to penpic_nrows x penpic_ncols coverage
// bytes), or null.
extern Handle pen_picture;

// Forgets the captured pictures' blocks of the last painting (the application released them); called
// when the brush engine starts.
void forget_captured_dab_blocks();

// CVariantWorkspacePath: joins two texts with the separator "{89400D24-F441-435a-8AE4-54BD2613A5BB}".
struct CVariantWorkspacePath {
  static std::string Make(std::string const& first, std::string const& second);
  static std::string const m_separator;
};

// Path builders; each appends to `out`.
void compute_base_path(std::string& out, SInt16 domain);
void compute_brushes_path(std::string& out, SInt16 domain);
void compute_library_path(std::string& out, SInt16 domain, std::string const& library);
void compute_library_category_path(std::string& out, SInt16 domain, std::string const& library,
                                   std::string const& category);
void compute_library_category_data_path(std::string& out, std::string const& library, std::string const& category);
void compute_category_data_path(unsigned char const* category, std::string& out);
// The key as a path part.
std::string prepare_brush_title(unsigned char const* key);
// Whether a key may be part of a path: no "/", "\", ".." or zero byte, and not empty.
bool brush_key_is_safe(std::string const& key);
// The painting copy of a variant's file: "<app>/Default.bundle/Brushes/Tinvolo Brushes/<category>/c_<variant>.xml";
// empty when the pair is not in the catalogue or a key is unsafe.
std::string variant_file_path(std::string const& category, std::string const& variant);

// Adds the variants of a catalogued category of "Tinvolo Brushes" to the set, each with the substitution
// entry of its catalogue file; otherwise adds nothing and writes a diagnostic line.
void GetBrushVariantNames(std::set<VariantListItemData>& set, unsigned char const* category,
                          unsigned char const* library, SInt16 domain);
// Empties the set, then adds the variants of the contents domain ("UserContent" is not a feature here).
void get_variants(unsigned char const* library, unsigned char const* category, std::set<VariantListItemData>& set);

// Reads the current category's file of the variant into `record`; false when it cannot be opened or read.
bool open_variant_file(unsigned char const* variant, BrushDefinition& record);
// Reads the saved variant key of a category (or the current one) from its "CategoryData.xml"; false when
// the file cannot be opened or read (key then holds nothing meaningful).
bool open_category_data_file(unsigned char const* category, unsigned char* key);
bool open_category_data_file(unsigned char* key);
// No brush file is ever written: true.
bool save_category_data_file(unsigned char const* category, std::string const& path);
void update_brush_cache();

// The pen builder with the catalogue's title on full builds (indexed string list 1, item 3).
SInt16 build_brush(Handle picture, bool full);
// Turns `bdef` into the current brush; false (nothing built) for a plug-in type (alert 566) or a captured
// dab without a compiled-in picture (alert 292, or 11 when its block cannot be had).
bool build_current_variant(bool full);
// Reads the current variant's file and builds it; on any failure nothing changes.
bool restore_current_variant();
// Installs variant n (1-based): false, nothing changed, when n is out of range or the variant fails.
bool install_current_variant(SInt16 n);
// Installs the variant of selector cell i and, on success, selects it and shows its name.
void set_brush_variant(SInt16 i);
// Whether the last set_brush_variant installed its variant.
bool last_variant_install_succeeded();
void set_brush_stuff();
// Makes the category current and installs the variant (the first when the key is not listed). True when
// the requested variant was installed.
bool goto_brush_by_key(unsigned char const* category, unsigned char const* variant);
// C-string convenience form of the above.
bool goto_brush_by_key(char const* category, char const* variant);

bool get_brush_variant_key(SInt16 index, unsigned char* key);
SInt16 get_selected_variant_index();
SInt16 get_variant_count();
// "current-nozzle-brush", "current-grain-brush" or "current-pattern-brush": at most one true.
void update_brush_datasources();

// The global interface-update suspension flag.
extern UInt8 stop_update;
