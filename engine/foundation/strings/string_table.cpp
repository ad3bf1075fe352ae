/*
 * Loads localised texts from XML files into nested maps and answers lookups by category and key.
 * The first call of Table::instance loads the files in turn; load runs an expat parser over each,
 * and ElementStart stores the texts through a ParserData that lives only for that parse. The files
 * share one map, so their order decides which text survives. The indexed-string functions at the
 * end build a key from two numbers, look it up in the same table and convert the wide text to the
 * caller's form.
 */
#include "engine/foundation/strings/string_table.h"

#include "engine/foundation/services/app_services.h"
#include "engine/foundation/strings/string_substitution.h"
#include "engine/foundation/xml/xml_document.h"

#include <expat.h>

#include <cstring>
#include <memory>

namespace Ombrix::Tinvolo::Utility::String {
namespace {

// What ElementStart carries from one element to the next within one load. current is null until a
// category with a key is met, and it stays valid as more categories are added because std::map
// does not move its elements.
struct ParserData {
  Table* table = nullptr;
  Table::Category* current = nullptr;
  UInt32 index = 0;
  bool replace = false;
  bool strip = false;
  std::map<std::wstring, Table::Category>* categories = nullptr;
};

// Replaces one occurrence at most; a second copy of the same placeholder in a text stays as
// written.
void ReplaceFirst(std::wstring& text, std::wstring const& find, std::wstring const& with) {
  const size_t at = text.find(find);
  if (at != std::wstring::npos) text.replace(at, find.size(), with);
}

void ReplacePlaceholders(std::wstring& text) {
  Framework::IAppServices* services = _AppServices();
  ReplaceFirst(text, L"{ShortProductName}", services->getShortProductName());
  ReplaceFirst(text, L"{SimpleProductName}", services->getSimpleProductName());
  ReplaceFirst(text, L"{FullProductName}", services->getFullProductName());
  ReplaceFirst(text, L"{CopyrightYear}", services->getCopyrightYear());
}

void ElementStart(void* user_data, char const* name, char const** attributes) {
  auto* data = static_cast<ParserData*>(user_data);
  if (data == nullptr || name == nullptr) return;
  const bool is_category = std::strcmp(name, "category") == 0;
  if (!is_category && std::strcmp(name, "string") != 0) return;

  std::map<std::wstring, std::wstring> attrs;
  XML::NodeAttributes::getAttributes(attributes, &attrs);
  auto attr = [&attrs](wchar_t const* key) -> std::wstring const* {
    const auto it = attrs.find(key);
    return it == attrs.end() ? nullptr : &it->second;
  };

  std::wstring const* key = attr(L"key");
  // A category without a key leaves current alone, so the strings after it still go to the
  // previous category.
  if (key == nullptr || key->empty()) return;

  if (is_category) {
    // Numbering restarts at each category element, even one that reopens a known category, so
    // entries of one category can share an index.
    data->index = 0;
    data->current = &(*data->categories)[*key];
    return;
  }

  std::wstring const* value = attr(L"value");
  std::wstring const* os = attr(L"os");
  if (value == nullptr || data->current == nullptr) return;
  if (os != nullptr && !os->empty() && *os != L"mac") return;

  std::wstring text = *value;
  // Done before the placeholders are filled in, so an ampersand inside a product name is kept.
  // Only the first one goes: "&Save && Close" becomes "Save && Close".
  if (data->strip) {
    const size_t amp = text.find(L'&');
    if (amp != std::wstring::npos) text.erase(amp, 1);
  }
  if (data->replace) ReplacePlaceholders(text);
  (*data->current)[*key] = Table::Entry(data->index, std::move(text));
  // Skipped strings take no number: with strings a, b (os "win") and c, a gets 0 and c gets 1.
  ++data->index;
}

}  // namespace

Table* Table::instance() {
  // The static runs the load once, on first use. initialize must not call instance(), since that
  // would re-enter this initialisation. The table is not deleted, so the pointer stays valid until
  // the process ends.
  static Table* const sInstance = [] {
    auto* table = new Table;
    table->initialize();
    return table;
  }();
  return sInstance;
}

void Table::initialize() {
  initTable(TKdStringUTF8("Base_StringData.xml"), false, false);
  initTable(TKdStringUTF8("TinvoloStrings.xml"), false, false);
  initTable(TKdStringUTF8("BrandedStrings.xml"), true, false);
  initTable(TKdStringUTF8("StringData.xml"), false, false);
}

void Table::initTable(TKdStringUTF8 const& file_name, bool replace_placeholders, bool strip_ampersand) {
  TKdStringUTF8 path;
  // The answer of load is dropped: after a parse error the texts read so far stay and the next
  // file is still loaded.
  if (_AppServices()->getLocalizedResource(file_name, path)) load(path, replace_placeholders, strip_ampersand);
}

bool Table::load(TKdStringUTF8 const& path, bool replace_placeholders, bool strip_ampersand) {
  ParserData data;
  data.table = this;
  data.replace = replace_placeholders;
  data.strip = strip_ampersand;
  data.categories = &mCategories;
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"), &XML_ParserFree);
  if (!parser) return false;
  // No end-element handler is passed, so a category stays current after its closing tag until
  // another one opens.
  return XML::parseXML(parser.get(), path, &ElementStart, nullptr, nullptr, &data);
}

std::wstring Table::getString(std::wstring const& category, std::wstring const& key) {
  if (category.empty()) return missingMarker(key);
  // operator[] inserts an absent category, so even a lookup can change the map; this is why the
  // method is not const.
  Category& c = mCategories[category];
  const auto it = c.find(key);
  return it == c.end() ? missingMarker(key) : it->second.text;
}

std::wstring Table::getString(std::wstring const& path, char separator) {
  // Going through unsigned char keeps a separator above 0x7F from turning into a negative wchar_t
  // where char is signed.
  const size_t at = path.find(static_cast<wchar_t>(static_cast<unsigned char>(separator)));
  if (at == std::wstring::npos) return path;
  // Only the first separator splits: "Menu/File/Open" with '/' gives category "Menu" and key
  // "File/Open".
  return getString(path.substr(0, at), path.substr(at + 1));
}

bool Table::stringExists(std::wstring const& category, std::wstring const& key) {
  Category& c = mCategories[category];
  return c.count(key) != 0;
}

UInt32 Table::getStringCount(std::wstring const& category) {
  return static_cast<UInt32>(mCategories[category].size());
}

std::wstring Table::getKey(std::wstring const& category, UInt32 index) const {
  const auto c = mCategories.find(category);
  if (c == mCategories.end()) return std::wstring();
  // The map is ordered by key, not by index, so this is a linear scan.
  for (auto const& [key, entry] : c->second)
    if (entry.index == index) return key;
  return std::wstring();
}

}  // namespace Ombrix::Tinvolo::Utility::String

// ---------------------------------------------------------------------------------------------------
// Indexed strings.

namespace {

constexpr wchar_t kIndexedCategory[] = L"Str#";

// List 128 and index 3 give "128_3", without padding; keys in the string files must have the same
// form.
std::wstring FormatIndexString(short list, short index) {
  return std::to_wstring(list) + L"_" + std::to_wstring(index);
}

}  // namespace

bool IndexStringExists(short list, short index) {
  return Ombrix::Tinvolo::Utility::String::Table::instance()->stringExists(kIndexedCategory,
                                                                            FormatIndexString(list, index));
}

bool GetIndexString(std::wstring& out, short list, short index) {
  using Ombrix::Tinvolo::Utility::String::Table;
  const std::wstring key = FormatIndexString(list, index);
  out = Table::instance()->getString(kIndexedCategory, key);
  // getString has no separate failure result, so a miss is recognised by its marker text.
  if (out != Table::missingMarker(key)) return true;
  unsigned char buffer[256] = {};
  // The null name makes this answer false; buffer is discarded and out keeps the marker.
  return CStringSubstitution::getInstance()->getDisplayString(list, index, nullptr, buffer);
}

bool GetIndexString(TKdStringUTF8& out, short list, short index) {
  std::wstring text;
  const bool found = GetIndexString(text, list, index);
  out = text;
  return found;
}

bool GetIndexString(unsigned char* out, short list, short index) {
  TKdStringUTF8 text;
  const bool found = GetIndexString(text, list, index);
  if (!text.ToPPtr(out)) {
    // Too long, or a character the system encoding lacks: write what can be written.
    const std::wstring wide = text;
    // n counts the bytes written and out[0] is left for the length. For example, U+0041 followed
    // by U+4E2D is stored as 2, 'A', '?'.
    size_t n = 0;
    for (wchar_t c : wide) {
      if (n == 255) break;
      out[++n] = static_cast<unsigned char>(c <= 0xFF ? c : L'?');
    }
    out[0] = static_cast<unsigned char>(n);
  }
  return found;
}
