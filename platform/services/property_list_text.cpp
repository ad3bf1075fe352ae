#include "platform/services/property_list_text.h"

#include <cstdint>

#include "platform/services/property_list.h"

namespace platform::plist {
namespace {

constexpr size_t kNone = std::string_view::npos;

[[noreturn]] void RefuseText() { throw PlistError("not a valid XML property list"); }

class TextPreparer {
 public:
  explicit TextPreparer(std::string_view xml) : xml_(xml) { prepared_.text.reserve(xml.size() + xml.size() / 4); }

  LibraryText Run() {
    size_t pos = 0;
    while (true) {
      while (pos < xml_.size() && IsSpace(xml_[pos])) ++pos;
      if (pos >= xml_.size()) break;
      if (xml_[pos] != '<' || ++pos >= xml_.size()) RefuseText();
      if (xml_[pos] == '?') {
        pos = After(FindText(pos, "?>", true), 2);
        continue;
      }
      if (xml_[pos] == '!') {
        pos = SkipDeclaration(pos);
        continue;
      }
      if (!ReadTag(pos)) return Finish();
    }
    // The reader ends with the text: every tag must be closed, and something read.
    if (!open_.empty() || !have_root_) RefuseText();
    return Finish();
  }

 private:
  // What the reader's list of open tags holds.
  enum class Open { kPlist, kArray, kDict };
  // A container of the tree being built: whether it is a dictionary, and how many nodes it holds.
  struct Container {
    bool dictionary;
    bool chunked;
    uint64_t items;
  };

  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  // The reader's searches, from `pos`; kNone when the text ends first. With `skip_quotes`, a text
  // between double quotes is passed over whole.
  size_t FindText(size_t pos, std::string_view what, bool skip_quotes) const {
    while (pos + what.size() <= xml_.size()) {
      if (xml_.compare(pos, what.size(), what) == 0) return pos;
      if (skip_quotes && xml_[pos] == '"' && (pos = xml_.find('"', pos + 1)) == kNone) return kNone;
      ++pos;
    }
    return kNone;
  }
  size_t FindFirstOf(size_t pos, std::string_view chars, bool skip_quotes) const {
    for (; pos < xml_.size(); ++pos) {
      if (skip_quotes && xml_[pos] == '"') {
        if ((pos = xml_.find('"', pos + 1)) == kNone) return kNone;
        continue;
      }
      if (chars.find(xml_[pos]) != kNone) return pos;
    }
    return kNone;
  }
  // The position `length` past `found`, where the reader goes on; refused when nothing was found.
  static size_t After(size_t found, size_t length) {
    if (found == kNone) RefuseText();
    return found + length;
  }
  bool At(size_t pos, std::string_view what) const { return xml_.compare(pos, what.size(), what) == 0; }

  // "<!" at `pos` - 1 between nodes: a comment or a DOCTYPE (its internal subset too). Returns the position
  // after it.
  size_t SkipDeclaration(size_t pos) const {
    if (At(pos, "!--")) return After(FindText(pos + 3, "-->", false), 3);
    if (!At(pos, "!DOCTYPE")) RefuseText();
    const size_t end = FindFirstOf(pos + 8, "[>", true);
    if (end == kNone) RefuseText();
    if (xml_[end] == '[') return After(FindText(end, "]>", true), 2);
    return end + 1;
  }

  // The text of a leaf node named `name` from `pos` to its closing tag, with comments and CDATA
  // sections. Returns the position after the closing tag; the closing tag's name starts at `*closing`.
  size_t SkipLeafText(size_t pos, std::string_view name, size_t* closing) const {
    while (true) {
      pos = xml_.find('<', pos);
      if (pos == kNone || ++pos >= xml_.size()) RefuseText();
      if (xml_[pos] == '/') break;
      if (At(pos, "!--")) {
        pos = After(FindText(pos + 3, "-->", false), 3);
      } else if (At(pos, "![CDATA[")) {
        pos = After(FindText(pos + 8, "]]>", false), 3);
      } else {
        RefuseText();
      }
    }
    ++pos;
    if (!At(pos, name)) RefuseText();
    *closing = pos;
    pos += name.size();
    while (pos < xml_.size() && IsSpace(xml_[pos])) ++pos;
    if (pos >= xml_.size() || xml_[pos] != '>') RefuseText();
    return pos + 1;
  }

  // The tag whose name starts at `pos`, and a leaf's text up to its closing tag; `pos` moves past them.
  // Returns false when the reader ends its work at this tag (the tree is whole).
  bool ReadTag(size_t& pos) {
    const size_t name_start = pos;
    const size_t name_end = FindFirstOf(pos, " \r\n\t<>", false);
    if (name_end == kNone) RefuseText();
    size_t tag_end = name_end;
    if (xml_[tag_end] != '>') tag_end = FindFirstOf(name_end, "<>", true);
    if (tag_end == kNone || xml_[tag_end] != '>') RefuseText();
    const bool empty = xml_[tag_end - 1] == '/';
    std::string_view name = xml_.substr(name_start, name_end - name_start);
    if (empty && tag_end - 1 - name_start < name.size()) name = name.substr(0, tag_end - 1 - name_start);
    pos = tag_end + 1;

    if (name == "plist") {
      has_content_ = false;
      if (open_.empty() && have_root_) return false;  // a second top-level plist is not read
      if (empty) RefuseText();
      open_.push_back(Open::kPlist);
      return true;
    }
    if (name == "/plist") {
      if (!has_content_ || open_.empty() || open_.back() != Open::kPlist) RefuseText();
      open_.pop_back();
      return true;
    }
    has_content_ = true;
    if (name.starts_with('/')) return Close(name.substr(1), name_start + 1);
    if (name == "array" || name == "dict") {
      const bool dictionary = name == "dict";
      AddNode(/*is_key=*/false, name_start - 1);
      // The reader makes the first node the tree's root even when it is empty, and adds what follows to it
      // one by one: no closing tag ends the chunks of such a root.
      const bool chunked = !(tree_.empty() && empty);
      prepared_.arrays.push_back(BuiltArray{dictionary ? BuiltArray::Kind::kDictionary : BuiltArray::Kind::kArray, chunked});
      if (dictionary) Replace(name_start, name_start + name.size(), "array");
      if (tree_.empty() || !empty) {
        tree_.push_back(Container{dictionary, chunked, 0});
        if (tree_.size() > static_cast<size_t>(kMaxPlistDepth))
          throw PlistError("nested deeper than " + std::to_string(kMaxPlistDepth) + " levels");
      }
      if (!empty) open_.push_back(dictionary ? Open::kDict : Open::kArray);
      return true;
    }
    const bool is_key = name == "key";
    if (!is_key && name != "string" && name != "integer" && name != "real" && name != "true" && name != "false" &&
        name != "data" && name != "date")
      RefuseText();
    const bool root = tree_.empty();
    // The library takes an empty key tag for an empty text, never for a key.
    if (!root) AddNode(is_key && !empty, name_start - 1);
    if (is_key) Replace(name_start, name_start + name.size(), "string");
    if (!empty) {
      size_t closing = 0;
      pos = SkipLeafText(pos, name, &closing);
      if (is_key) Replace(closing, closing + name.size(), "string");
    }
    // A leaf at the root is the whole property list.
    if (root) have_root_ = true;
    return !root;
  }

  // A node whose tag starts at `at` added to the container being built, in its chunk; refused where a
  // dictionary needs a key.
  void AddNode(bool is_key, size_t at) {
    have_root_ = true;
    if (tree_.empty()) return;
    Container& parent = tree_.back();
    if (parent.dictionary && parent.items % 2 == 0 && !is_key) RefuseText();  // a value without its key
    if (parent.chunked && parent.items % kChunkItems == 0) {
      Replace(at, at, parent.items == 0 ? "<array>" : "</array><array>");
      prepared_.arrays.push_back(BuiltArray{BuiltArray::Kind::kChunk, false});
    }
    ++parent.items;
  }

  // The closing tag of `name`, which starts at `at`. Returns false when it closes the root.
  bool Close(std::string_view name, size_t at) {
    if (open_.empty()) RefuseText();
    const Open top = open_.back();
    if (!(top == Open::kArray && name == "array") && !(top == Open::kDict && name == "dict")) RefuseText();
    if (tree_.back().chunked && tree_.back().items != 0) Replace(at - 2, at - 2, "</array>");  // the last chunk
    if (top == Open::kDict) Replace(at, at + name.size(), "array");
    open_.pop_back();
    tree_.pop_back();
    return !tree_.empty();
  }

  void Replace(size_t from, size_t to, std::string_view with) {
    prepared_.text.append(xml_.substr(copied_, from - copied_));
    prepared_.text.append(with);
    copied_ = to;
  }

  // The prepared text. When the reader stops before the end, the rest is handed over as it is: the
  // reader does not look at it.
  LibraryText Finish() {
    prepared_.text.append(xml_.substr(copied_));
    return std::move(prepared_);
  }

  std::string_view xml_;
  LibraryText prepared_;
  size_t copied_ = 0;           // the text up to here is in prepared_.text
  std::vector<Open> open_;      // the reader's open tags: plist, array, dict
  std::vector<Container> tree_; // the containers from the root to the one being built
  bool have_root_ = false;
  bool has_content_ = false;    // a node was read since the last plist tag
};

}  // namespace

LibraryText PrepareForLibrary(std::string_view xml) { return TextPreparer(xml).Run(); }

}  // namespace platform::plist
