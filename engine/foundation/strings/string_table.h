// The engine's localisable texts: categories of key-to-text maps loaded from XML string files of the
// bundle, in this order (a later file's text replaces an earlier one with the same category and key):
//   "Base_StringData.xml", "TinvoloStrings.xml", "BrandedStrings.xml" (product-name placeholders
//   replaced), "StringData.xml".
// File format: a "category" element with a "key" opens a category; a "string" element with "key", "value"
// and optionally "os" defines a text of the current category, taken when "os" is missing, empty or "mac".
// Other elements, and the nesting, do not matter. A missing text reads as "~" + key + "~".
//
// Indexed strings (a list number and an index) are the category "Str#" with keys "<list>_<index>".
#pragma once

#include "engine/foundation/strings/kd_string.h"

#include <map>
#include <string>

namespace Ombrix::Tinvolo::Utility::String {

class Table {
 public:
  struct Entry {
    Entry() = default;
    Entry(UInt32 i, std::wstring t) : index(i), text(std::move(t)) {}
    Entry(Entry const&) = default;
    Entry& operator=(Entry const&) = default;
    ~Entry() = default;

    UInt32 index = 0;  // position among the accepted strings of its category element in its file
    std::wstring text;
  };
  using Category = std::map<std::wstring, Entry>;

  // The singleton; the first call makes it and loads the four string files (initialize).
  static Table* instance();

  Table() = default;

  // initTable for the four files, in order, with their flags.
  void initialize();
  // Loads the bundle resource file_name into this table when the bundle has it; a missing file is
  // skipped silently.
  void initTable(TKdStringUTF8 const& file_name, bool replace_placeholders, bool strip_ampersand);
  // Parses the file at path into the table. True when the whole file parsed; strings read before a parse
  // error stay.
  bool load(TKdStringUTF8 const& path, bool replace_placeholders, bool strip_ampersand);

  // The text of (category, key), or "~" + key + "~". Asking for an absent category leaves it behind empty.
  std::wstring getString(std::wstring const& category, std::wstring const& key);
  // Splits path at the first separator into category and key; a path without it comes back unchanged.
  std::wstring getString(std::wstring const& path, char separator);
  bool stringExists(std::wstring const& category, std::wstring const& key);
  UInt32 getStringCount(std::wstring const& category);
  // The first key, in key order, whose entry has that index; empty when none (the category is not made).
  std::wstring getKey(std::wstring const& category, UInt32 index) const;

  // The marker form of a missing text.
  static std::wstring missingMarker(std::wstring const& key) { return L"~" + key + L"~"; }

 private:
  std::map<std::wstring, Category> mCategories;
};

}  // namespace Ombrix::Tinvolo::Utility::String

// Indexed strings.

// Whether the string table holds ("Str#", "<list>_<index>").
bool IndexStringExists(short list, short index);
// out = the text of ("Str#", "<list>_<index>"). True when found; otherwise false and out holds the marker
// form "~<list>_<index>~" (the string substitution has nothing to add on this platform).
bool GetIndexString(std::wstring& out, short list, short index);
bool GetIndexString(TKdStringUTF8& out, short list, short index);
// The same into a 256-byte Pascal-string buffer (system encoding). The text the lookup produced, its
// marker form included, is always written; a character without a system-encoding form becomes '?' and a
// text longer than 255 bytes is cut. Returns the lookup's answer.
bool GetIndexString(unsigned char* out, short list, short index);
