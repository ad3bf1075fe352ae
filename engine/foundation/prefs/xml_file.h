// Keyed, typed access to one XML file held in memory.
//
// A key is an XPath location path. Reading evaluates the key with the document's root element as
// context node and converts the text it selects with the preference conversions (pref_conversion.h);
// a key that selects nothing, or text that does not convert, raises ObxPref::Detail::BadConversion
// (or clears the success flag when one is given). Writing walks the key's steps from the document
// node, creating every element and attribute that is missing, and stores the value's text there.
// The file is written only by Save.
//
// Writing understands this subset of XPath:
//   whole key            begins with "/", does not end with "/", at least two characters
//   step                 an element name followed by any number of predicates
//   value predicate      [@name='value'] or [@name="value"]: the child carries the attribute with exactly
//                        this value; a new child gets it
//   presence predicate   [@name]: the child carries the attribute with any value; a new child gets it
//                        with the empty value
//   final attribute step "/@name" at the end of the key: the value goes into that attribute of the
//                        element the rest of the key names
// Steps are separated by "/" outside quotes, so a quoted value may hold "/", "[" and "]"; it cannot hold
// its own quote character. A key whose element or attribute names are not XML names, or whose first step
// would add a second root element, stores nothing, so the document always saves as well-formed XML.
//
// Keys are wide strings; names, values and keys reach the document as UTF-8.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/prefs/pref_conversion.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace Obx {

namespace Detail {

// Splits text at the separator characters that lie outside quotes (an apostrophe or a double quote
// opens a quote that only the same character closes). Quote characters stay in the tokens; empty
// tokens are never produced.
std::vector<std::wstring> Tokenize(const std::wstring& text, const std::wstring& separators);

// first + "/" + second, with the slashes where they meet reduced to one. An empty or all-"/" path on
// either side gives the other path unchanged.
std::wstring ConcatPaths(const std::wstring& first, const std::wstring& second);

}  // namespace Detail

class XmlFile;

// The value at the file's current read path; throws BadConversion when it selects nothing or its text
// does not convert.
template <class T>
T Read(XmlFile& file);
template <>
std::wstring Read<std::wstring>(XmlFile& file);

class XmlFile {
 public:
  // Loads the file at path. A file that cannot be opened gives a new document holding only an XML
  // declaration (version "1.0", encoding "UTF-8"). A file that does not parse keeps what was read before
  // the fault, and the fault is reported through the diagnostics.
  explicit XmlFile(const wchar_t* path);
  // Discards the document; never saves.
  virtual ~XmlFile();
  XmlFile(const XmlFile&) = delete;
  XmlFile& operator=(const XmlFile&) = delete;

  // True when the key selects at least one node.
  bool Exists(const wchar_t* key) const;

  // The value stored at the key. With a success flag, a missing or unconvertible value gives T() and
  // false; without one, it throws BadConversion.
  template <class T>
  T Get(const wchar_t* key, bool* success) {
    const PathScope scope(m_currentPath, Detail::ConcatPaths(m_currentPath, key ? key : L""));
    try {
      T result = Read<T>(*this);
      if (success) *success = true;
      return result;
    } catch (const ObxPref::Detail::BadConversion&) {
      if (!success) throw;
      *success = false;
      return T();
    }
  }

  // Stores the value's text at the key, creating what is missing. A key outside the writing subset
  // stores nothing.
  template <class T>
  void Set(const wchar_t* key, const T value) {
    StoreText(key, ObxPref::ToString<T>(value));
  }

  // Every node the key selects, read as one item each, in document order. With a success flag, a
  // failing item stops the read and the items read before it are returned with false; without one, it
  // throws BadConversion.
  template <class T, class Container>
  Container GetSequence(const wchar_t* key, bool* success) {
    const PathScope scope(m_currentPath, Detail::ConcatPaths(m_currentPath, key ? key : L""));
    const std::wstring sequencePath = m_currentPath;
    Container items;
    try {
      const std::size_t count = CountNodes(sequencePath);
      for (std::size_t i = 1; i <= count; ++i) {
        m_currentPath = SequenceItemPath(sequencePath, i);
        items.push_back(Get<T>(L"", nullptr));
        m_currentPath = sequencePath;
      }
      if (success) *success = true;
    } catch (const ObxPref::Detail::BadConversion&) {
      if (!success) throw;
      *success = false;
    }
    return items;
  }
  template <class T>
  std::vector<T> GetSequence(const wchar_t* key, bool* success) {
    return GetSequence<T, std::vector<T>>(key, success);
  }

  // Replaces the children of the key's element by one element named elementName per item, each holding
  // the item's text. An attribute key is not split.
  template <class T>
  void SetSequence(const wchar_t* key, const std::vector<T>& items, std::wstring elementName) {
    std::vector<std::wstring> texts;
    texts.reserve(items.size());
    for (const T& item : items) texts.push_back(ObxPref::ToString<T>(item));
    SetSequenceTexts(key, texts, elementName);
  }

  // Writes the document to path: into a new file beside it that then replaces it, so a save that fails
  // leaves the previous file as it was. False, reported through the diagnostics, when nothing could be
  // written (a missing folder, for instance); the document is unchanged either way.
  bool Save(const wchar_t* path);

 private:
  template <class T>
  friend T Read(XmlFile& file);

  using AttributeMap = std::map<std::string, std::string>;

  // Sets a path for the life of the object and restores the previous one however the scope ends.
  class PathScope {
   public:
    PathScope(std::wstring& path, std::wstring composed) : m_path(path), m_saved(path) { m_path = std::move(composed); }
    ~PathScope() { m_path = std::move(m_saved); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

   private:
    std::wstring& m_path;
    std::wstring m_saved;
  };

  void CreateDeclaration();
  // True when the key ends in an attribute step.
  static bool IsAttr(const std::wstring& key);
  // The step's element name (before its first "["), in UTF-8.
  static std::string GetName(const std::wstring& step);
  // The step's predicates: attribute name to value, "<>" standing for any value.
  static AttributeMap GetAttributes(const std::wstring& step);
  static void ParsePredicate(const std::wstring& predicate, AttributeMap& attributes);
  static bool HasAttributes(const pugi::xml_node& node, const AttributeMap& attributes);
  static void AddAttributes(pugi::xml_node& node, const AttributeMap& attributes);
  // The first child element matching the step, or a new one made to match it; a null node when the
  // step cannot be written.
  pugi::xml_node EnsureChildElementExists(pugi::xml_node& parent, const std::wstring& step);
  // The element the path names, made when missing; a null node when the path is outside the writing
  // subset.
  pugi::xml_node EnsureElementExists(const std::wstring& path);
  static void SetText(pugi::xml_node& element, const std::wstring& text);

  // Set with the value's text.
  void StoreText(const wchar_t* key, const std::wstring& text);
  void SetSequenceTexts(const wchar_t* key, const std::vector<std::wstring>& texts, const std::wstring& elementName);
  // The text at m_currentPath (Read of std::wstring).
  std::wstring ReadCurrentText() const;
  // The number of nodes the key selects.
  std::size_t CountNodes(const std::wstring& key) const;
  // The path of the index-th (from 1) node a sequence path selects.
  static std::wstring SequenceItemPath(const std::wstring& sequencePath, std::size_t index);

  std::unique_ptr<pugi::xml_document> m_document;
  std::wstring m_currentPath;
};

template <class T>
T Read(XmlFile& file) {
  return ObxPref::FromString<T>(file.Get<std::wstring>(L"", nullptr));
}

}  // namespace Obx
