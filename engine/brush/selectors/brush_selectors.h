// The brush selectors: the category and variant lists through which the current brush is chosen, the
// label with the current display names and the shared cache of built variant lists.
//
// A selector is a drop-down list of cells with a 0-based selected index (-1: none). Keys and display
// names are Pascal strings (a length byte, at most 255 bytes) compared byte for byte, so letter case
// matters. The window side of a selector handles no event here; what counts is the cell list, the
// selection and the cache. The selectors, the cache, the label and the lookup table are made on first
// use and live until the program ends: they keep their lists, selections and cache entries across the
// engine's clean-up and a later start-up.
#pragma once

#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/types.h"

#include <list>
#include <map>
#include <string>
#include <vector>

struct EventRecord;
namespace Ombrix::Tinvolo::Utility {
class NativePicture;
}

// The root of the selector controls: every event handler does nothing; key presses are not handled.
class CSelectorWindow {
 public:
  virtual ~CSelectorWindow() = default;
  virtual void update_event(EventRecord*) {}
  virtual void mouse_down_event(EventRecord*) {}
  virtual bool key_down_event(EventRecord*) { return false; }
  virtual void update_tooltip(EventRecord*) {}
  virtual void activate_event(EventRecord*) {}
};

// One list item: a key, empty after construction.
class CListItem {
 public:
  CListItem() { key[0] = 0; }
  virtual ~CListItem() = default;
  virtual void SetDisplayName(std::string const&) {}
  unsigned char key[256];
};

class CDropDownListControl : public CSelectorWindow {
 public:
  // A cell: the key, a display name (empty: the key is shown) and an owned picture (none in this system).
  class CellInfo : public CListItem {
   public:
    CellInfo() { display_name[0] = 0; }
    // Copies key and display name; the copy gets its own picture, made from the source's.
    CellInfo(CellInfo const& other);
    CellInfo& operator=(CellInfo const&) = delete;
    ~CellInfo() override;
    // A new heap copy of the cell.
    virtual CellInfo* clone() const { return new CellInfo(*this); }
    unsigned char display_name[256];
    Ombrix::Tinvolo::Utility::NativePicture* picture = nullptr;
  };

  // An empty list of kind 1 with the default metrics; a non-zero `metric` replaces the seventh.
  explicit CDropDownListControl(int metric);
  CDropDownListControl(CDropDownListControl const&) = delete;
  CDropDownListControl& operator=(CDropDownListControl const&) = delete;
  // Deletes every cell.
  ~CDropDownListControl() override;

  virtual void OnSelectionChanged() {}
  virtual void ResetData() {}
  virtual void ApplyFilter() {}
  // The first cell whose key equals `key` (cut to 255 bytes) gets `display_name`; nothing when none does.
  virtual void setName(std::string const& key, std::string const& display_name);
  virtual std::string const& GetWorkspaceClassName();
  virtual void InitDefaults();
  virtual std::string GetWorkspaceItemKey();

  // False, selection unchanged, when index is at or past the cell count; else selects it.
  bool SelectByIndex(unsigned long index);
  // Selects the first cell whose key equals `key`; false (selection unchanged) for a null key or none.
  bool SelectByKey(unsigned char const* key);
  // The cell's key, or an empty Pascal string (never null) when there is no such cell.
  unsigned char const* GetKey(unsigned long index) const;
  // The cell's display name, its key when the display name is empty; null when there is no such cell.
  unsigned char const* GetDisplayName(unsigned long index) const;
  unsigned char const* GetSelectedKey() const { return GetKey(selected_index); }
  unsigned char const* GetSelectedDisplayName() const { return GetDisplayName(selected_index); }
  UInt32 GetSelectedIndex() const { return selected_index; }
  UInt32 GetCellCount() const { return cell_count; }

  UInt32 cell_count = 0;
  UInt32 selected_index = 0xFFFFFFFFu;  // all ones: no selection
  UInt8 flags[2] = {0, 0};
  SInt16 metrics[8] = {};
  SInt16 kind = 1;  // 1 plain list, 2 category selector, 3 variant selector
  std::vector<CellInfo*> cells;
};

// A brush cell: SetDisplayName sets its display name (cut at 255 bytes).
class CBrushCellInfo : public CDropDownListControl::CellInfo {
 public:
  CBrushCellInfo() = default;
  CBrushCellInfo(CBrushCellInfo const&) = default;
  void SetDisplayName(std::string const& text) override;
};

namespace ContainerUtility {
// Deletes every non-null cell, then empties the vector.
void clearContainer(std::vector<CDropDownListControl::CellInfo*>& cells);
}  // namespace ContainerUtility

// Category display names by key and back; both stay empty in this system.
class CCategoryNameLookupTable {
 public:
  static CCategoryNameLookupTable* getInstance();
  std::map<std::string, std::string> by_key;
  std::map<std::string, std::string> by_name;
  static CCategoryNameLookupTable* mypInstance;
};

// The category selector. The category enumeration adds nothing, so its list is always empty: selecting
// a category by key answers false and its selected display name is null.
class CBrushCategorySelector : public CDropDownListControl {
 public:
  // Kind 2; rebuilds its list for the library (null: no library name).
  explicit CBrushCategorySelector(std::string const* library);
  void ResetData() override { ResetData(nullptr); }
  // Rebuilds the category list for a library (a Pascal string, or null): from the cache when the library
  // name is cached, else enumerated (nothing) and cached; selects 0 when the list has cells and the
  // selection is not on one.
  virtual void ResetData(unsigned char const* library);
  // Adds the categories of a content domain (the library name, or the catalogue's library when empty).
  void IterateThroughCategories(SInt16 domain, TKdStringUTF8 const& library);
  static void IterateThroughCategories(SInt16 domain, std::vector<CellInfo*>& cells, TKdStringUTF8 const& library,
                                       CCategoryNameLookupTable* table);

  // Makes the selector on first use (with no library name) and applies its filter; true when it exists.
  static bool valid();
  static CBrushCategorySelector* getInstance();

  static CBrushCategorySelector* s_brushCategorySelector;
  static std::map<std::string, CBrushCategorySelector*> s_workspaceInstances;
};

// The variant selector: the variants of the current category, ordered by key bytes. Its selection change
// installs the selected variant (set_brush_variant).
class CVariantSelector : public CDropDownListControl {
 public:
  // A variant cell, with a second owned picture.
  class CVariantCellInfo : public CBrushCellInfo {
   public:
    CVariantCellInfo() = default;
    CVariantCellInfo(CVariantCellInfo const& other);
    ~CVariantCellInfo() override;
    CellInfo* clone() const override { return new CVariantCellInfo(*this); }
    Ombrix::Tinvolo::Utility::NativePicture* picture2 = nullptr;
  };

  // Kind 3; unless `unregistered`, joins s_allVariantSelectors.
  explicit CVariantSelector(bool unregistered);
  ~CVariantSelector() override;

  void OnSelectionChanged() override;
  // Rebuilds for the catalogue's library and the current category, then selects the current variant key.
  void ResetData() override;
  void ApplyFilter() override { CDropDownListControl::ApplyFilter(); }
  void InitDefaults() override;
  // Rebuilds the list of a category (null: nothing changes), from the cache or the catalogue, selects the
  // variant saved in the category data (else the first), sets the variant index and installs the
  // selected variant. When that install fails the variant index goes back to its earlier value.
  void ResetData(TKdStringUTF8 const& library, unsigned char const* category);

  // The selector, made on first use: stored first, then rebuilt for the current category.
  static CVariantSelector* getInstance();

  SInt16 variant_metrics[4] = {};
  unsigned char category_key[256];

  static CVariantSelector* s_variantSelector;
  static std::list<CVariantSelector*> s_allVariantSelectors;
  static std::map<std::string, CVariantSelector*> s_workspaceInstances;
};

// The cache of built lists: at most six, keyed by text in byte order. Lists go in and out as clones.
class SelectorDataCache {
 public:
  // The cache, made on first use; std::bad_alloc when it cannot be made.
  static SelectorDataCache* getInstance();
  ~SelectorDataCache();
  // True, with `cells` holding clones of the cached list, when the key (null: "") is cached.
  bool checkCache(unsigned char const* key, std::vector<CDropDownListControl::CellInfo*>& cells);
  // Stores clones of `cells` under the key; with more than five entries the smallest key goes first.
  void addToCache(unsigned char const* key, std::vector<CDropDownListControl::CellInfo*> const& cells);

  std::map<std::string, std::vector<CDropDownListControl::CellInfo*>> entries;
  static SelectorDataCache* sInstance;
};

// The label showing the current category's and variant's display names (read by nothing here).
class CVariantLabel {
 public:
  static CVariantLabel* getInstance();
  CVariantLabel() {
    brush_display_name[0] = 0;
    variant_display_name[0] = 0;
  }
  // Copy the name (a null name changes nothing).
  void SetBrushDisplayName(unsigned char const* name);
  void SetVariantDisplayName(unsigned char const* name);
  void SetRect(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right);

  SInt16 rect[4] = {0, 0, 0, 0};
  unsigned char brush_display_name[256];
  unsigned char variant_display_name[256];
  static CVariantLabel* s_variantLabel;
};
