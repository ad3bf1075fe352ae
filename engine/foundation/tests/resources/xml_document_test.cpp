// The XML document model: tree building, walks by name, text clean-up, failures and limits.
#include "engine/foundation/tests/resources/fixture.h"
#include "engine/foundation/xml/xml_document.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using Ombrix::Tinvolo::Utility::XML::Document;
using Ombrix::Tinvolo::Utility::XML::feedXML;
using Ombrix::Tinvolo::Utility::XML::kXmlReadBlockBytes;
using Ombrix::Tinvolo::Utility::XML::XMLFeedResult;
using Ombrix::Tinvolo::Utility::XML::kMaxXmlDocumentBytes;
using Ombrix::Tinvolo::Utility::XML::kMaxXmlDocumentDepth;
using Ombrix::Tinvolo::Utility::XML::Node;
using Ombrix::Tinvolo::Utility::XML::NodeAttributes;
using Ombrix::Tinvolo::Utility::XML::parseXML;

namespace {

TKdStringUTF8 DocumentPath(std::string const& p) {
  TKdStringUTF8 s;
  s.FromUTF8(p.c_str());
  return s;
}

TEST(XmlDocument, WalksChildrenOfOneNameInDocumentOrderAndStartsAgain) {
  Document doc;
  ASSERT_TRUE(doc.load(DocumentPath(fixture::TestFile("xml/defaults3.xml"))));
  Node* root = doc.getRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->name, "root");
  EXPECT_EQ(root->parent, nullptr);
  ASSERT_EQ(root->children.size(), 4u);
  EXPECT_EQ(root->children.all()[1]->name, "other");

  std::vector<std::string> keys;
  // The position of the walk is kept behind the child list, not by the caller: firstOf gives a,
  // the two nextOf calls give b and c while passing over the "other" element, and the next call
  // gives null.
  Node* n = root->children.firstOf("default");
  ASSERT_NE(n, nullptr);
  keys.push_back(n->attributes["key"]);
  for (int i = 0; i < 2; ++i) {
    n = root->children.nextOf("default");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->parent, root);
    keys.push_back(n->attributes["key"]);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(root->children.nextOf("default"), nullptr);
  // After the end the walk starts again at the first.
  n = root->children.nextOf("default");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->attributes["key"], "a");
  EXPECT_EQ(root->children.firstOf("missing"), nullptr);
  EXPECT_EQ(root->children.nextOf("missing"), nullptr);
}

TEST(XmlDocument, TextLosesLineFeedsAndTabsButKeepsSpaces) {
  Document doc;
  ASSERT_TRUE(doc.load(DocumentPath(fixture::TestFile("xml/text.xml"))));
  Node* root = doc.getRoot();
  ASSERT_NE(root, nullptr);
  // firstOf returns null for an absent name, and these lines read through the result directly, so
  // the fixture must keep both elements.
  EXPECT_EQ(root->children.firstOf("flag")->text, "on");
  EXPECT_EQ(root->children.firstOf("padded")->text, "  two words  ");
  // Indentation between the children lands in the root's text: spaces stay, line feeds go.
  EXPECT_EQ(root->text, "    ");
}

TEST(XmlDocument, AbsentAttributeIsEmpty) {
  Document doc;
  ASSERT_TRUE(doc.load(DocumentPath(fixture::TestFile("xml/defaults3.xml"))));
  Node* other = doc.getRoot()->children.firstOf("other");
  // The order matters: reading an absent attribute must not create it, as operator[] of a std::map
  // would, and the has() check that follows would notice.
  EXPECT_EQ(other->attributes["value"], "");
  EXPECT_FALSE(other->attributes.has("value"));
  EXPECT_TRUE(other->attributes.has("key"));
}

TEST(XmlDocument, FailedLoadsKeepWhatWasBuiltAndReloadingReplacesTheTree) {
  Document doc;
  EXPECT_FALSE(doc.load(DocumentPath(fixture::TestFile("xml/no-such-file.xml"))));
  EXPECT_EQ(doc.getRoot(), nullptr);

  // The parse stops inside nested elements; the root is still the document's top element.
  EXPECT_FALSE(doc.load(DocumentPath(fixture::TestFile("xml/malformed.xml"))));
  ASSERT_NE(doc.getRoot(), nullptr);
  EXPECT_EQ(doc.getRoot()->name, "root");
  EXPECT_NE(doc.getRoot()->children.firstOf("first"), nullptr);
  // An element is reachable from its parent even though the parse stopped before the tree was
  // complete.
  EXPECT_NE(doc.getRoot()->children.firstOf("open"), nullptr);

  // A second load frees the first tree (the sanitizer build checks for leaks).
  ASSERT_TRUE(doc.load(DocumentPath(fixture::TestFile("xml/defaults3.xml"))));
  EXPECT_EQ(doc.getRoot()->children.size(), 4u);
  // A failed load also drops the earlier tree: the root is null afterwards, not the four-child
  // document loaded just before.
  EXPECT_FALSE(doc.load(DocumentPath(fixture::TestFile("xml/no-such-file.xml"))));
  EXPECT_EQ(doc.getRoot(), nullptr);
}

TEST(XmlDocument, ExternalEntitiesAreNeverRead) {
  Document doc;
  // The result of the load is left open, since only the collected text matters. Finding "before"
  // proves that text was gathered at all, so that the absence of the entity's content means
  // something.
  doc.load(DocumentPath(fixture::TestFile("xml/external_entity.xml")));
  ASSERT_NE(doc.getRoot(), nullptr);
  EXPECT_EQ(doc.getRoot()->text.find("SECRET"), std::string::npos);
  EXPECT_NE(doc.getRoot()->text.find("before"), std::string::npos);
}

TEST(XmlDocument, RefusesDocumentsNestedTooDeeplyOrTooLarge) {
  fixture::TempDir dir;
  std::string deep;
  for (int i = 0; i < kMaxXmlDocumentDepth + 10; ++i) deep += "<e>";
  for (int i = 0; i < kMaxXmlDocumentDepth + 10; ++i) deep += "</e>";
  Document doc;
  // The document is well-formed, so the ten surplus levels are the only reason for the refusal.
  EXPECT_FALSE(doc.load(DocumentPath(dir.Write("deep.xml", deep))));
  int depth = 0;
  // Counts levels by following the first child down from the root, which is level 1. The tree must
  // end exactly at the limit, with the levels read before the refusal still in place.
  for (Node* n = doc.getRoot(); n != nullptr; n = n->children.firstOf("e")) ++depth;
  EXPECT_EQ(depth, kMaxXmlDocumentDepth);

  std::string shallow;
  for (int i = 0; i < kMaxXmlDocumentDepth; ++i) shallow += "<e>";
  for (int i = 0; i < kMaxXmlDocumentDepth; ++i) shallow += "</e>";
  // The limit is inclusive: a document with exactly the maximum number of levels loads.
  EXPECT_TRUE(doc.load(DocumentPath(dir.Write("shallow.xml", shallow))));

  // The blanks alone use up the whole byte limit, so the seven bytes of the two tags take the
  // document over it.
  std::string big = "<r>" + std::string(kMaxXmlDocumentBytes, ' ') + "</r>";
  EXPECT_FALSE(doc.load(DocumentPath(dir.Write("big.xml", big))));
}

TEST(XmlDocument, GetAttributesKeepsTheFirstValueOfAName) {
  // This is the array expat hands to a start handler: names and values in turn, closed by a null
  // pointer.
  char const* attrs[] = {"key", "first", "value", "", "key", "second", nullptr};
  std::map<std::string, std::string> narrow;
  // The return value counts the pairs read, not the entries stored: three pairs give 3, while the
  // repeated "key" leaves two entries in the map.
  EXPECT_EQ(NodeAttributes::getAttributes(attrs, &narrow), 3);
  EXPECT_EQ(narrow.size(), 2u);
  EXPECT_EQ(narrow["key"], "first");
  EXPECT_EQ(narrow["value"], "");

  char const* utf8[] = {"k\xC3\xA9y", "caf\xC3\xA9", "key", "a", "key", "b", nullptr};
  std::map<std::wstring, std::wstring> wide;
  EXPECT_EQ(NodeAttributes::getAttributes(utf8, &wide), 3);
  // The two bytes C3 A9 become the single wide character U+00E9, in names as well as in values.
  EXPECT_EQ(wide[L"k\u00e9y"], L"caf\u00e9");
  EXPECT_EQ(wide[L"key"], L"a");
  // A null map is accepted and the pairs are still counted; the cast only selects the overload.
  EXPECT_EQ(NodeAttributes::getAttributes(utf8, static_cast<std::map<std::string, std::string>*>(nullptr)), 3);
}

// Handed to the handlers as expat's user data, so that the order of the calls can be checked: "<"
// marks a start and ">" an end.
struct Events {
  std::vector<std::string> log;
};

void OnStart(void* data, char const* name, char const**) { static_cast<Events*>(data)->log.push_back(std::string("<") + name); }
void OnEnd(void* data, char const* name) { static_cast<Events*>(data)->log.push_back(std::string(">") + name); }

TEST(XmlDocument, ParseXmlWithTheCallersParserAndHandlers) {
  Events events;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  EXPECT_TRUE(parseXML(parser, DocumentPath(fixture::TestFile("xml/defaults3.xml")), OnStart, OnEnd, nullptr, &events));
  // parseXML leaves a parser it was given alive, so the caller frees it.
  XML_ParserFree(parser);
  // Five elements, the root and its four children, give one start and one end each.
  ASSERT_EQ(events.log.size(), 10u);
  EXPECT_EQ(events.log.front(), "<root");
  EXPECT_EQ(events.log.back(), ">root");

  // The handlers see the document up to the error.
  Events partial;
  EXPECT_FALSE(
      parseXML(nullptr, DocumentPath(fixture::TestFile("xml/malformed.xml")), OnStart, nullptr, nullptr, &partial));
  // With no end handler only starts are logged, so "<inner" is the last element opened before the
  // error.
  EXPECT_EQ(partial.log, (std::vector<std::string>{"<root", "<first", "<open", "<inner"}));

  EXPECT_FALSE(parseXML(nullptr, DocumentPath(fixture::TestFile("xml/none.xml")), OnStart, OnEnd, nullptr, &events));
}

TEST(XmlDocument, FeedReportsHowTheInputEnded) {
  struct Case {
    std::string text;
    size_t limit;
    XMLFeedResult result;
  };
  // Two read blocks of blanks make a document longer than a limit of one block, and in the stop
  // test below they push the last element out of the first block.
  const std::string filler(2 * kXmlReadBlockBytes, ' ');
  const Case cases[] = {
      {"<r><a/></r>", 1024, XMLFeedResult::kParsed},
      {"<r><a></r>", 1024, XMLFeedResult::kParseFailed},
      {"<r>" + filler + "</r>", kXmlReadBlockBytes, XMLFeedResult::kTooLarge},
  };
  for (Case const& c : cases) {
    // Each case needs a fresh parser, because an expat parser that has finished or failed takes no
    // further document without a reset.
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr), &XML_ParserFree);
    std::istringstream in(c.text);
    EXPECT_EQ(feedXML(parser.get(), in, c.limit), c.result) << c.text;
  }

  // The stop flag is looked at after each block that parsed.
  Events events;
  bool stop = true;
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr), &XML_ParserFree);
  XML_SetUserData(parser.get(), &events);
  XML_SetStartElementHandler(parser.get(), OnStart);
  std::istringstream in("<r><a/>" + filler + "<b/></r>");
  // The flag is set from the beginning, yet the first block is still parsed: r and a are logged,
  // while b lies behind the filler and is not reached.
  EXPECT_EQ(feedXML(parser.get(), in, kMaxXmlDocumentBytes, &stop), XMLFeedResult::kStopped);
  EXPECT_EQ(events.log, (std::vector<std::string>{"<r", "<a"}));
}

}  // namespace
