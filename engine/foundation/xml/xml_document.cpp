/*
 * Streams XML through expat in fixed-size blocks and builds a tree of nodes from its callbacks.
 * Document::load calls parseXML, which sets up a parser and passes the opened file to feedXML;
 * both feedXML overloads share Feed and differ only in how they read. During a parse the static
 * handlers receive the Document as user data and use mpRoot as a cursor on the innermost open
 * element; load moves it back to the real root afterwards. Child lists own their nodes, so
 * deleting the root frees the whole tree.
 */
#include "engine/foundation/xml/xml_document.h"

#include <expat.h>

#include <cstdio>
#include <istream>
#include <memory>

namespace Ombrix::Tinvolo::Utility::XML {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The feeding loop over any input; read(buffer, capacity, failed) returns the bytes it put in buffer,
// fewer than capacity only at the end of the input or on a failure, which it reports in failed.
template <typename Read>
XMLFeedResult Feed(void* parser, size_t max_bytes, bool const* stop, Read read) {
  XML_Parser p = static_cast<XML_Parser>(parser);
  // With this setting and the null handler below, expat reads neither an external DTD subset nor
  // an external entity; only the given input is parsed.
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetExternalEntityRefHandler(p, nullptr);
  size_t total = 0;
  for (;;) {
    // The buffer belongs to the parser, and XML_ParseBuffer consumes what was put in it, so each
    // round has to ask for it again.
    void* buffer = XML_GetBuffer(p, static_cast<int>(kXmlReadBlockBytes));
    if (buffer == nullptr) return XMLFeedResult::kReadFailed;
    bool failed = false;
    const size_t got = read(static_cast<char*>(buffer), kXmlReadBlockBytes, failed);
    if (failed) return XMLFeedResult::kReadFailed;
    total += got;
    // Tested before parsing, so the block that crosses the limit reaches no handler; a total equal
    // to max_bytes is still accepted.
    if (total > max_bytes) return XMLFeedResult::kTooLarge;
    // A short block marks the end. Input of exactly one full block therefore takes a second round
    // with 0 bytes, which tells expat that the document is complete.
    const bool last = got < kXmlReadBlockBytes;
    if (XML_ParseBuffer(p, static_cast<int>(got), last) == XML_STATUS_ERROR) return XMLFeedResult::kParseFailed;
    if (last) return XMLFeedResult::kParsed;
    // Looked at only between blocks: a stop raised while the last block is parsed still ends in
    // kParsed.
    if (stop != nullptr && *stop) return XMLFeedResult::kStopped;
  }
}

}  // namespace

XMLFeedResult feedXML(void* parser, std::FILE* file, size_t max_bytes, bool const* stop) {
  return Feed(parser, max_bytes, stop, [file](char* buffer, size_t capacity, bool& failed) {
    const size_t got = std::fread(buffer, 1, capacity, file);
    failed = std::ferror(file) != 0;
    return got;
  });
}

XMLFeedResult feedXML(void* parser, std::istream& stream, size_t max_bytes, bool const* stop) {
  return Feed(parser, max_bytes, stop, [&stream](char* buffer, size_t capacity, bool& failed) {
    stream.read(buffer, static_cast<std::streamsize>(capacity));
    // Tests bad() and not fail(), because a short read at the end of the stream also sets the fail
    // bit.
    failed = stream.bad();
    return static_cast<size_t>(stream.gcount());
  });
}

bool parseXML(void* parser, TKdStringUTF8 const& path, XMLStartHandler start, XMLEndHandler end,
              XMLTextHandler text, void* user_data) {
  XML_Parser p = static_cast<XML_Parser>(parser);
  // Stays empty when the caller passes a parser, so only a parser created here is freed on return.
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> owned(nullptr, &XML_ParserFree);
  if (p == nullptr) {
    owned.reset(XML_ParserCreate(nullptr));
    if (!owned) return false;
    p = owned.get();
  }
  XML_SetUserData(p, user_data);
  XML_SetElementHandler(p, start, end);
  // A null text handler leaves the one already set on a caller's parser in place.
  if (text != nullptr) XML_SetCharacterDataHandler(p, text);

  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.GetUTF8(), "rb"));
  if (!file) return false;
  return feedXML(p, file.get(), kMaxXmlDocumentBytes) == XMLFeedResult::kParsed;
}

// ---------------------------------------------------------------------------------------------------

NodeAttributes::~NodeAttributes() { mMap.clear(); }

std::string const& NodeAttributes::operator[](std::string const& name) const {
  static const std::string kEmpty;
  const auto it = mMap.find(name);
  return it == mMap.end() ? kEmpty : it->second;
}

int NodeAttributes::getAttributes(char const** attributes, std::map<std::string, std::string>* out) {
  int count = 0;
  if (attributes == nullptr) return 0;
  for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
    ++count;
    // emplace keeps the first value of a repeated name, while count still includes the repeat.
    // With out null the pairs are only counted.
    if (out != nullptr) out->emplace(attributes[i], attributes[i + 1]);
  }
  return count;
}

int NodeAttributes::getAttributes(char const** attributes, std::map<std::wstring, std::wstring>* out) {
  int count = 0;
  if (attributes == nullptr) return 0;
  for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
    ++count;
    if (out != nullptr) out->emplace(utf8_to_w(attributes[i]), utf8_to_w(attributes[i + 1]));
  }
  return count;
}

// ---------------------------------------------------------------------------------------------------

NodeChildren::NodeChildren(Node* owner) : mOwner(owner), mCursor(mByName.end()) {}

NodeChildren::~NodeChildren() {
  // Deleting a child runs its own NodeChildren destructor, so the whole subtree goes with it, one
  // level of recursion per level of the tree.
  for (Node* child : mInOrder) delete child;
  mByName.clear();
  mInOrder.clear();
}

void NodeChildren::append(Node* child) {
  child->parent = mOwner;
  mInOrder.push_back(child);
  // A multimap inserts an equal key after the existing ones, which keeps document order.
  mByName.emplace(child->name, child);
}

Node* NodeChildren::firstOf(std::string const& name) {
  mCursor = mByName.find(name);
  return mCursor == mByName.end() ? nullptr : mCursor->second;
}

// Starts a walk when the cursor is at the end, and puts it back there after the last match, so the
// call after a null result starts over. There is one cursor for all names: finish one walk, or
// call firstOf, before walking another name.
Node* NodeChildren::nextOf(std::string const& name) {
  if (mCursor == mByName.end()) return firstOf(name);
  ++mCursor;
  if (mCursor == mByName.end() || mCursor->first != name) {
    mCursor = mByName.end();
    return nullptr;
  }
  return mCursor->second;
}

// ---------------------------------------------------------------------------------------------------

Node::Node() : children(this) {}

Node::~Node() = default;

// ---------------------------------------------------------------------------------------------------

Document::~Document() { delete mpRoot; }

bool Document::load(TKdStringUTF8 const& path) {
  delete mpRoot;
  mpRoot = nullptr;
  mDepth = 0;
  mSkipped = 0;
  mTooDeep = false;
  const bool ok = parseXML(nullptr, path, &XMLTagStart, &XMLTagEnd, &XMLText, this);
  // A parse that stopped inside an element leaves the cursor there: go back to the root so that the
  // whole partial tree stays reachable and is freed with the document.
  while (mpRoot != nullptr && mpRoot->parent != nullptr) mpRoot = mpRoot->parent;
  // A false result can still leave a partial tree in mpRoot, either up to the point where parsing
  // failed or without the elements nested too deeply.
  return ok && !mTooDeep;
}

void Document::XMLTagStart(void* document, char const* name, char const** attributes) {
  auto* doc = static_cast<Document*>(document);
  if (doc == nullptr) return;
  // Elements beyond the depth limit are counted, not stored, so that their end tags can be paired
  // off. With a limit of 3, a fourth and fifth nested element raise mSkipped to 2, and their two
  // end tags bring it back to 0.
  if (doc->mSkipped > 0 || doc->mDepth >= kMaxXmlDocumentDepth) {
    ++doc->mSkipped;
    doc->mTooDeep = true;
    return;
  }
  Node* node = new Node;
  // Set before append, which copies the name as the key for lookups.
  node->name = name != nullptr ? name : "";
  if (doc->mpRoot != nullptr) doc->mpRoot->children.append(node);
  doc->mpRoot = node;
  ++doc->mDepth;
  NodeAttributes::getAttributes(attributes, &node->attributes.mMap);
}

void Document::XMLTagEnd(void* document, char const* /*name*/) {
  auto* doc = static_cast<Document*>(document);
  if (doc == nullptr || doc->mpRoot == nullptr) return;
  if (doc->mSkipped > 0) {
    --doc->mSkipped;
    return;
  }
  Node* node = doc->mpRoot;
  // Filtered once at the end tag, when all pieces of the text have been joined. Newlines and tabs
  // are dropped without a replacement, so "a", newline, "b" becomes "ab"; spaces stay.
  if (!node->text.empty()) {
    std::string kept;
    kept.reserve(node->text.size());
    for (char c : node->text)
      if (c != '\n' && c != '\t') kept.push_back(c);
    node->text.swap(kept);
  }
  // The outermost element has no parent, so the cursor stays on it and the finished tree remains
  // reachable.
  if (node->parent != nullptr) {
    doc->mpRoot = node->parent;
    --doc->mDepth;
  }
}

void Document::XMLText(void* document, char const* bytes, int length) {
  auto* doc = static_cast<Document*>(document);
  if (doc == nullptr || doc->mpRoot == nullptr || length <= 0 || doc->mSkipped > 0) return;
  // Appends, because expat may deliver one run of text in several calls; text on either side of a
  // child element is joined in the same string.
  doc->mpRoot->text.append(bytes, static_cast<size_t>(length));
}

}  // namespace Ombrix::Tinvolo::Utility::XML
