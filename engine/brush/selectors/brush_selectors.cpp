/*
 * Builds the lists from which a brush category and variant are chosen, and keeps the selection
 * within them. A rebuild frees the old cells, then asks SelectorDataCache for clones of a finished
 * list; on a miss it enumerates the items and stores clones for next time. The variant selector
 * goes on to pick a cell and install that variant through OnSelectionChanged. Selecting by index
 * or key alone only moves the index, so code that wants the install has to call OnSelectionChanged
 * itself. The shared selectors, the cache and the label are single objects made on first use.
 */
#include "engine/brush/selectors/brush_selectors.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/brush/catalogue/variant_catalogue.h"
#include "engine/panels/brush_hooks.h"
#include "engine/foundation/panels/native_picture.h"
#include "engine/foundation/strings/string_substitution.h"
#include "engine/picture/database/rip_memory.h"

using Ombrix::Tinvolo::Utility::NativePicture;

namespace {

// The Pascal form of a text, cut at 255 bytes.
void to_pascal(std::string const& text, unsigned char* out) {
  // out must hold 256 bytes. A text of 300 bytes is stored with length 255; no terminating zero is
  // written.
  const size_t n = std::min<size_t>(text.size(), 255);
  out[0] = static_cast<unsigned char>(n);
  std::memcpy(out + 1, text.data(), n);
}

std::string key_text(unsigned char const* key) {
  // A null key reads as empty text, so null and an empty Pascal string name the same cache entry.
  return key == nullptr ? std::string() : std::string(reinterpret_cast<char const*>(key + 1), key[0]);
}

// Copies the length byte and the text only: a length of 5 moves 6 bytes and leaves the rest of dst
// as it was.
void copy_pascal(unsigned char* dst, unsigned char const* src) { std::memcpy(dst, src, src[0] + 1u); }

// Has static lifetime, so GetKey can hand out a pointer to it.
unsigned char const kNullStr[1] = {0};

}  // namespace

// --- cells ----------------------------------------------------------------------------------------------

CDropDownListControl::CellInfo::CellInfo(CellInfo const& other) : CListItem() {
  // The base part is default-built, not copied, so the key has to be copied here as well.
  copy_pascal(key, other.key);
  copy_pascal(display_name, other.display_name);
  // A copy holds a picture object of its own even when the source's pointer is null; sharing the
  // pointer would have both destructors delete it.
  picture = new NativePicture(other.picture);
}

CDropDownListControl::CellInfo::~CellInfo() { delete picture; }

void CBrushCellInfo::SetDisplayName(std::string const& text) { to_pascal(text, display_name); }

CVariantSelector::CVariantCellInfo::CVariantCellInfo(CVariantCellInfo const& other)
    : CBrushCellInfo(other), picture2(new NativePicture(other.picture2)) {}

// Only the second picture is deleted here; the base destructor then deletes the first.
CVariantSelector::CVariantCellInfo::~CVariantCellInfo() { delete picture2; }

void ContainerUtility::clearContainer(std::vector<CDropDownListControl::CellInfo*>& cells) {
  // The destructor is virtual, so a variant cell deleted through this base pointer frees both its
  // pictures.
  for (auto* cell : cells) delete cell;
  cells.clear();
}

// --- the drop-down list ---------------------------------------------------------------------------------

CDropDownListControl::CDropDownListControl(int metric) {
  CDropDownListControl::InitDefaults();
  // Has to follow InitDefaults, which writes all eight metrics and would put 20 back.
  if (metric != 0) metrics[6] = static_cast<SInt16>(metric);
}

CDropDownListControl::~CDropDownListControl() { ContainerUtility::clearContainer(cells); }

void CDropDownListControl::InitDefaults() {
  static constexpr SInt16 kMetrics[8] = {35, 35, 175, 21, 4, 5, 20, 1};
  std::copy(std::begin(kMetrics), std::end(kMetrics), metrics);
}

void CDropDownListControl::setName(std::string const& key_text_in, std::string const& display) {
  unsigned char wanted[256];
  // The wanted key is cut just as stored keys are, so a text longer than 255 bytes can still
  // match.
  to_pascal(key_text_in, wanted);
  for (auto* cell : cells) {
    if (cell != nullptr && pcomp(cell->key, wanted)) {
      to_pascal(display, cell->display_name);
      return;
    }
  }
}

std::string const& CDropDownListControl::GetWorkspaceClassName() {
  // A reference is returned, so the string must outlive the call.
  static const std::string name;
  return name;
}

std::string CDropDownListControl::GetWorkspaceItemKey() { return std::string(); }

bool CDropDownListControl::SelectByIndex(unsigned long index) {
  // Tested against cell_count, not the vector, so a rebuild must bring cell_count up to date
  // before selecting.
  if (index >= cell_count) return false;
  selected_index = static_cast<UInt32>(index);
  return true;
}

bool CDropDownListControl::SelectByKey(unsigned char const* wanted) {
  if (wanted == nullptr) return false;
  // The walk counts in 16 bits: lists hold fewer than 32,768 cells.
  const SInt16 count = static_cast<SInt16>(cell_count);
  for (SInt16 i = 0; i < count && static_cast<size_t>(i) < cells.size(); ++i) {
    if (cells[i] != nullptr && pcomp(cells[i]->key, wanted)) {
      selected_index = static_cast<UInt32>(i);
      return true;
    }
  }
  return false;
}

unsigned char const* CDropDownListControl::GetKey(unsigned long index) const {
  // The all-ones index that means no selection is always at or past cell_count, so GetSelectedKey
  // then gives the empty string and GetSelectedDisplayName null.
  if (index >= cell_count || index >= cells.size() || cells[index] == nullptr) return kNullStr;
  return cells[index]->key;
}

unsigned char const* CDropDownListControl::GetDisplayName(unsigned long index) const {
  if (index >= cell_count || index >= cells.size() || cells[index] == nullptr) return nullptr;
  CellInfo const* cell = cells[index];
  return cell->display_name[0] != 0 ? cell->display_name : cell->key;
}

// --- the category selector ------------------------------------------------------------------------------

CBrushCategorySelector* CBrushCategorySelector::s_brushCategorySelector = nullptr;
std::map<std::string, CBrushCategorySelector*> CBrushCategorySelector::s_workspaceInstances;
CCategoryNameLookupTable* CCategoryNameLookupTable::mypInstance = nullptr;

CCategoryNameLookupTable* CCategoryNameLookupTable::getInstance() {
  if (mypInstance == nullptr) mypInstance = new CCategoryNameLookupTable();
  return mypInstance;
}

CBrushCategorySelector::CBrushCategorySelector(std::string const* library) : CDropDownListControl(26) {
  kind = 2;
  if (library != nullptr) {
    unsigned char name[256];
    to_pascal(*library, name);
    // In a constructor a virtual call reaches this class's own version, not that of a class
    // derived from it.
    ResetData(name);
  } else {
    ResetData();
  }
}

void CBrushCategorySelector::ResetData(unsigned char const* library) {
  // The old cells must be freed first: checkCache empties the vector without deleting what it
  // points to.
  ContainerUtility::clearContainer(cells);
  SelectorDataCache* cache = SelectorDataCache::getInstance();
  if (!cache->checkCache(library, cells)) {
    cell_count = 0;
    const TKdStringUTF8 name(key_text(library));
    IterateThroughCategories(kContentDomainDefaults, name);
    IterateThroughCategories(kContentDomainContents, name);
    // An empty list is stored too, so the next request for this library is a hit and skips the
    // enumeration.
    cache->addToCache(library, cells);
  }
  cell_count = static_cast<UInt32>(cells.size());
  // A selection that still fits is kept: with 5 cells, index 3 stays and index 7 goes to 0. An
  // empty list leaves the index untouched.
  if (!cells.empty() && (selected_index == 0xFFFFFFFFu || selected_index >= cell_count)) SelectByIndex(0);
}

void CBrushCategorySelector::IterateThroughCategories(SInt16 domain, TKdStringUTF8 const& library) {
  // An empty library name, which is also what a null key becomes, stands for the catalogue's
  // library.
  const TKdStringUTF8 name = library.Length() == 0 ? TKdStringUTF8(brush_library_name) : library;
  IterateThroughCategories(domain, cells, name, CCategoryNameLookupTable::getInstance());
}

void CBrushCategorySelector::IterateThroughCategories(SInt16, std::vector<CellInfo*>&, TKdStringUTF8 const&,
                                                      CCategoryNameLookupTable*) {
  // No category enumeration exists: the category list stays empty.
}

bool CBrushCategorySelector::valid() {
  if (s_brushCategorySelector == nullptr) {
    s_brushCategorySelector = new CBrushCategorySelector(nullptr);
    s_brushCategorySelector->ApplyFilter();
  }
  return s_brushCategorySelector != nullptr;
}

CBrushCategorySelector* CBrushCategorySelector::getInstance() {
  valid();
  return s_brushCategorySelector;
}

// --- the variant selector -------------------------------------------------------------------------------

CVariantSelector* CVariantSelector::s_variantSelector = nullptr;
std::list<CVariantSelector*> CVariantSelector::s_allVariantSelectors;
std::map<std::string, CVariantSelector*> CVariantSelector::s_workspaceInstances;

CVariantSelector::CVariantSelector(bool unregistered) : CDropDownListControl(26) {
  kind = 3;
  CVariantSelector::InitDefaults();
  // InitDefaults has just put the seventh metric back to 20, undoing the 26 given to the base
  // constructor, so it is set again.
  metrics[6] = 26;
  if (!unregistered) s_allVariantSelectors.push_back(this);
}

// For an unregistered selector this finds nothing and changes nothing.
CVariantSelector::~CVariantSelector() { s_allVariantSelectors.remove(this); }

void CVariantSelector::InitDefaults() {
  CDropDownListControl::InitDefaults();
  static constexpr SInt16 kMetrics[4] = {175, 29, 5, 1};
  std::copy(std::begin(kMetrics), std::end(kMetrics), variant_metrics);
  category_key[0] = 0;
}

// The index is narrowed to 16 bits; no selection, all ones, arrives as −1.
void CVariantSelector::OnSelectionChanged() { set_brush_variant(static_cast<SInt16>(selected_index)); }

void CVariantSelector::ResetData() {
  ResetData(TKdStringUTF8(brush_library_name), CurrentBrushSelection::getCategoryKey());
  // The key is read after the rebuild, which may have installed another variant. This step only
  // moves the index and installs nothing.
  SelectByKey(CurrentBrushSelection::getVariantKey());
}

void CVariantSelector::ResetData(TKdStringUTF8 const& library, unsigned char const* category) {
  if (category == nullptr) return;
  copy_pascal(category_key, category);
  unsigned char cache_key[256];
  // The key is made from library and category together, so equal category names in two libraries
  // can keep separate lists.
  to_pascal(CVariantWorkspacePath::Make(library.GetUTF8(), key_text(category)), cache_key);
  ContainerUtility::clearContainer(cells);
  SelectorDataCache* cache = SelectorDataCache::getInstance();
  if (!cache->checkCache(cache_key, cells)) {
    resume_mem_with_mainbuf();
    cell_count = 0;
    selected_index = 0;
    unsigned char library_key[256];
    to_pascal(library.GetUTF8(), library_key);
    // The set orders the items and drops equivalent ones, which fixes the cell order and so the
    // index each variant gets.
    std::set<VariantListItemData> items;
    get_variants(library_key, category, items);
    // With no variants the list stays empty and nothing is cached or installed, but category_key
    // already names the new category.
    if (items.empty()) return;
    for (VariantListItemData const& item : items) {
      auto* cell = new CVariantCellInfo();
      cells.push_back(cell);
      cell_count = static_cast<UInt32>(cells.size());
      to_pascal(item.name, cell->key);
      // A display name is looked up only when both table and index are given; a −1 in either shows
      // the key itself.
      if (item.substitution_table != -1 && item.substitution_index != -1) {
        CStringSubstitution::getInstance()->getDisplayString(item.substitution_table, item.substitution_index,
                                                             cell->key, cell->display_name);
      } else {
        copy_pascal(cell->display_name, cell->key);
      }
    }
    cache->addToCache(cache_key, cells);
  }
  // Needed for a cache hit, where the loop that counts cells did not run.
  cell_count = static_cast<UInt32>(cells.size());
  unsigned char saved[256];
  if (open_category_data_file(saved)) {
    SelectByKey(saved);
  } else {
    SelectByIndex(0);
  }
  const SInt16 before = variant_index;
  // Set before the install, so the new index is already in place while set_brush_variant runs.
  variant_index = get_selected_variant_index();
  OnSelectionChanged();
  // A variant that failed to install leaves the index where it was before the rebuild.
  if (!last_variant_install_succeeded()) variant_index = before;
}

CVariantSelector* CVariantSelector::getInstance() {
  if (s_variantSelector == nullptr) {
    // Stored before the rebuild: the rebuild's selection change reaches back here through the catalogue.
    s_variantSelector = new CVariantSelector(false);
    s_variantSelector->ResetData(TKdStringUTF8(brush_library_name), CurrentBrushSelection::getCategoryKey());
    s_variantSelector->ApplyFilter();
  }
  return s_variantSelector;
}

// --- the cache ------------------------------------------------------------------------------------------

SelectorDataCache* SelectorDataCache::sInstance = nullptr;

SelectorDataCache* SelectorDataCache::getInstance() {
  if (sInstance == nullptr) sInstance = new (std::nothrow) SelectorDataCache();
  if (sInstance == nullptr) throw std::bad_alloc();
  return sInstance;
}

SelectorDataCache::~SelectorDataCache() {
  for (auto& entry : entries) ContainerUtility::clearContainer(entry.second);
}

bool SelectorDataCache::checkCache(unsigned char const* key, std::vector<CDropDownListControl::CellInfo*>& cells) {
  auto it = entries.find(key_text(key));
  if (it == entries.end()) return false;
  // Drops the pointers without deleting the cells, so the caller must have cleared its list
  // already. The clones put in belong to the caller.
  cells.clear();
  cells.reserve(it->second.size());
  // clone() is virtual, so variant cells stay variant cells. Null entries are kept, which leaves
  // every index unchanged.
  for (auto* cell : it->second) cells.push_back(cell != nullptr ? cell->clone() : nullptr);
  return true;
}

void SelectorDataCache::addToCache(unsigned char const* key,
                                   std::vector<CDropDownListControl::CellInfo*> const& cells) {
  // Room is made before the insert, so the count goes from 6 to 5 and back to 6. The entry dropped
  // is the first in key order, whatever its age: with keys a to f, adding g drops a.
  if (entries.size() > 5) {
    ContainerUtility::clearContainer(entries.begin()->second);
    entries.erase(entries.begin());
  }
  auto& list = entries[key_text(key)];
  // When the key was already stored, its old clones are deleted before the new ones replace them.
  ContainerUtility::clearContainer(list);
  for (auto* cell : cells) list.push_back(cell != nullptr ? cell->clone() : nullptr);
}

// --- the label ------------------------------------------------------------------------------------------

CVariantLabel* CVariantLabel::s_variantLabel = nullptr;

CVariantLabel* CVariantLabel::getInstance() {
  if (s_variantLabel == nullptr) s_variantLabel = new CVariantLabel();
  return s_variantLabel;
}

void CVariantLabel::SetBrushDisplayName(unsigned char const* name) {
  // Both name buffers hold 256 bytes, enough for the longest Pascal string.
  if (name != nullptr) copy_pascal(brush_display_name, name);
}

void CVariantLabel::SetVariantDisplayName(unsigned char const* name) {
  if (name != nullptr) copy_pascal(variant_display_name, name);
}

void CVariantLabel::SetRect(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right) {
  rect[0] = top;
  rect[1] = left;
  rect[2] = bottom;
  rect[3] = right;
}
