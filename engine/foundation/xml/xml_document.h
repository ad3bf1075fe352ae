// A small XML document model over the expat parser.
//
//   feedXML    feeds a file or stream to an expat parser block by block; every reader here goes through it.
//   parseXML   runs an expat parser over a file with the caller's element and text handlers.
//   Document   builds a tree of Nodes from a file; NodeChildren walks a node's children by name.
//
// Every parse refuses external entities (they are never loaded) and documents larger than
// kMaxXmlDocumentBytes; a Document also refuses elements nested deeper than kMaxXmlDocumentDepth.
#pragma once

#include "engine/foundation/strings/kd_string.h"

#include <cstdio>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace Ombrix::Tinvolo::Utility::XML {

// Handlers in expat's forms; user data comes first.
using XMLStartHandler = void (*)(void* user_data, char const* name, char const** attributes);
using XMLEndHandler = void (*)(void* user_data, char const* name);
using XMLTextHandler = void (*)(void* user_data, char const* bytes, int length);

// Largest file parseXML feeds to a parser; a larger one fails the parse.
inline constexpr size_t kMaxXmlDocumentBytes = 32u * 1024u * 1024u;
// Deepest element nesting a Document builds; a deeper document fails its load.
inline constexpr int kMaxXmlDocumentDepth = 256;

// Bytes read from the input per parse step.
inline constexpr size_t kXmlReadBlockBytes = 1024;

// How feeding a parser ended.
enum class XMLFeedResult {
  kParsed,       // the whole input parsed without error
  kStopped,      // the stop flag was set after a block that parsed without error
  kTooLarge,     // the input passed the byte limit; the block that passed it was not parsed
  kReadFailed,   // the input could not be read, or the parser could not give a buffer
  kParseFailed,  // the parser reported an error (expat's error code tells which)
};

// Feeds the expat parser `parser`, whose handlers are set, from the current position of the input to its
// end, kXmlReadBlockBytes at a time. External entities and external parameter entities are refused first
// (they are never loaded). Stops at the first failure, when more than max_bytes have been read, or, when
// stop is given, as soon as *stop is true after a block has parsed.
XMLFeedResult feedXML(void* parser, std::FILE* file, size_t max_bytes, bool const* stop = nullptr);
XMLFeedResult feedXML(void* parser, std::istream& stream, size_t max_bytes, bool const* stop = nullptr);

// Parses the file at path (its UTF-8 bytes) with the expat parser `parser`, or, when parser is null, with a
// parser made for the call (UTF-8 unless the document declares another encoding) and freed before
// returning. Sets the user data and the start and end handlers, and the text handler when one is given;
// any handler may be null. True when the whole file parsed without error; false when the file cannot be
// opened, is too large, or at the first error (the handlers have then seen the document up to it).
bool parseXML(void* parser, TKdStringUTF8 const& path, XMLStartHandler start, XMLEndHandler end,
              XMLTextHandler text, void* user_data);

class Node;

// The attributes of an element: name to value, both UTF-8 bytes.
class NodeAttributes {
 public:
  NodeAttributes() = default;
  ~NodeAttributes();

  // The value of the attribute, or an empty string when the element has none of that name.
  std::string const& operator[](std::string const& name) const;
  bool has(std::string const& name) const { return mMap.count(name) != 0; }
  std::map<std::string, std::string> const& map() const { return mMap; }

  // Walks expat's attribute array (name, value, ..., null). Each pair with a value is inserted into out
  // when out is given, a name already present keeping its first value. Returns the number of such pairs.
  static int getAttributes(char const** attributes, std::map<std::string, std::string>* out);
  // The same with names and values converted from UTF-8 to wide strings.
  static int getAttributes(char const** attributes, std::map<std::wstring, std::wstring>* out);

 private:
  friend class Document;
  std::map<std::string, std::string> mMap;
};

// The children of a node: by name (equal names in document order) and all in document order. firstOf and
// nextOf share one cursor, so one name is walked at a time.
class NodeChildren {
 public:
  explicit NodeChildren(Node* owner);
  ~NodeChildren();
  NodeChildren(NodeChildren const&) = delete;
  NodeChildren& operator=(NodeChildren const&) = delete;

  // The first child of that name (the cursor moves to it), or null with the cursor at the end.
  Node* firstOf(std::string const& name);
  // With the cursor at the end, firstOf (name). Otherwise the next child of that name after the cursor,
  // or null with the cursor at the end.
  Node* nextOf(std::string const& name);

  // Every child in document order.
  std::vector<Node*> const& all() const { return mInOrder; }
  size_t size() const { return mInOrder.size(); }

 private:
  friend class Document;
  using ByName = std::multimap<std::string, Node*>;

  void append(Node* child);

  Node* mOwner;
  ByName mByName;
  std::vector<Node*> mInOrder;
  ByName::iterator mCursor;
};

// One element: its name, the character data inside it (line feeds and tabs removed), its attributes, its
// children (owned) and its parent (null for the root).
class Node {
 public:
  Node();
  ~Node();
  Node(Node const&) = delete;
  Node& operator=(Node const&) = delete;

  std::string name;
  std::string text;
  NodeAttributes attributes;
  NodeChildren children;
  Node* parent = nullptr;
};

class Document {
 public:
  Document() = default;
  ~Document();
  Document(Document const&) = delete;
  Document& operator=(Document const&) = delete;

  // Frees the current tree, then parses the file into a new one. False when the file cannot be opened or
  // parsed; the root then holds what was built before the error (null when nothing was).
  bool load(TKdStringUTF8 const& path);

  // The root element, null before a successful load.
  Node* getRoot() const { return mpRoot; }

  // Tree-building handlers; user data is the Document.
  static void XMLTagStart(void* document, char const* name, char const** attributes);
  static void XMLTagEnd(void* document, char const* name);
  static void XMLText(void* document, char const* bytes, int length);

 private:
  // During a parse this is the node whose element is open; it is the root again when the parse ends.
  Node* mpRoot = nullptr;
  int mDepth = 0;         // open elements that have a node
  int mSkipped = 0;       // open elements below the depth limit, which get no node
  bool mTooDeep = false;  // the document passed the depth limit
};

}  // namespace Ombrix::Tinvolo::Utility::XML
