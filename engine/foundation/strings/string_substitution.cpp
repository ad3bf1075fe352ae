/*
 * Turns catalogue names into display text and reads substitution entries from brush XML files. A
 * lookup tries the override map first, then the text embedded in the name, and otherwise gives
 * back the name itself. The Pascal-string overloads go through the std::string one, which in turn
 * calls the table-and-index overload with a null name; that null ends the recursion.
 * getSubstitutionIndex works apart from this: it runs an expat parser whose start handler fills a
 * BrushXmlData on the stack.
 */
#include "engine/foundation/strings/string_substitution.h"

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/xml/xml_document.h"

#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

CStringSubstitution* CStringSubstitution::mypInstance = nullptr;

CStringSubstitution* CStringSubstitution::getInstance() {
  if (mypInstance == nullptr) {
    mypInstance = new CStringSubstitution;
    mypInstance->openResourceFile();
  }
  return mypInstance;
}

bool CStringSubstitution::initInstance() { return getInstance()->mResourceId != -1; }

CStringSubstitution::~CStringSubstitution() = default;

void CStringSubstitution::openResourceFile() {}

bool CStringSubstitution::getOverrideValue(std::string const& name, std::string& out) const {
  const auto it = mOverrides.find(name);
  if (it == mOverrides.end()) return false;
  out = it->second;
  return true;
}

bool CStringSubstitution::getEmbeddedString(char const* s, unsigned char* out) {
  static constexpr size_t kPrefix = 19;
  static constexpr size_t kPrefixAndTag = 25;
  const size_t n = s != nullptr ? std::strlen(s) : 0;
  // Besides refusing names without text, this keeps the unsigned subtraction below from wrapping.
  if (n <= kPrefixAndTag) {
    out[0] = 0;
    return false;
  }
  // For "<str t=00012 i=003>Round</str>" n is 30, so len is 5 and the copy starts at the R.
  size_t len = n - kPrefixAndTag;
  if (len > 255) len = 255;
  std::memcpy(out + 1, s + kPrefix, len);
  out[0] = static_cast<unsigned char>(len);
  return len != 0;
}

bool CStringSubstitution::getDisplayString(std::string const& in, std::string& out) const {
  if (getOverrideValue(in, out)) return true;
  out = in;
  short t = 0;
  short i = 0;
  if (in.rfind("<str t=", 0) == 0 && std::sscanf(in.c_str(), "<str t=%5hd i=%3hd>", &t, &i) == 2) {
    unsigned char buffer[256] = {};
    // With a null name this overload answers false and leaves buffer zeroed, so the text comes
    // from the name itself.
    if (!getDisplayString(t, i, nullptr, buffer)) getEmbeddedString(in.c_str(), buffer);
    out = p2string(buffer);
    return true;
  }
  return false;
}

bool CStringSubstitution::getDisplayString(unsigned char const* in, unsigned char* out) const {
  std::string text;
  const bool result = getDisplayString(p2string(in), text);
  c2pstrcpy(out, text.c_str());
  return result;
}

bool CStringSubstitution::getDisplayString(short /*table*/, short /*index*/, unsigned char const* in,
                                           unsigned char* out) const {
  ResourceHelper helper(mResourceId, true);
  // The text is built here first, so out keeps its content when the text turns out empty, and in
  // and out may be the same buffer.
  unsigned char buffer[256] = {};
  if (in != nullptr && in[0] != 0) getDisplayString(in, buffer);
  if (buffer[0] == 0) return false;
  pstrcpy(out, buffer);
  return true;
}

void CStringSubstitution::BrushXmlTagStart(void* data, char const* name, char const** attributes) {
  auto* d = static_cast<BrushXmlData*>(data);
  if (d == nullptr || name == nullptr || std::strcmp(name, "format-control-parameters") != 0) return;
  if (attributes == nullptr) return;
  // Expat passes names and values alternately in one null-terminated array, hence the step of two.
  // What d holds carries over from earlier elements of the same parse.
  for (int k = 0; attributes[k] != nullptr && !d->found; k += 2) {
    char const* value = attributes[k + 1];
    if (value != nullptr) {
      if (std::strcmp(attributes[k], "substitution-table") == 0) d->table = static_cast<short>(std::atoi(value));
      else if (std::strcmp(attributes[k], "substitution-index") == 0) d->index = static_cast<short>(std::atoi(value));
    }
    // -1 means not seen yet, so an attribute whose value is -1 does not complete the entry.
    d->found = d->table != -1 && d->index != -1;
    if (value == nullptr) break;  // the array ends at a name without a value
  }
}

bool CStringSubstitution::getSubstitutionIndex(TKdStringUTF8 const& path, short& table, short& index) {
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("ISO-8859-1"),
                                                                      &XML_ParserFree);
  if (!parser) return false;
  BrushXmlData data;
  XML_SetStartElementHandler(parser.get(), &BrushXmlTagStart);
  // Expat hands this pointer to the handler as its data argument; data must outlive the parse.
  XML_SetUserData(parser.get(), &data);

  std::FILE* file = std::fopen(path.GetUTF8(), "rb");
  if (file == nullptr) {
    dbg_printf("Error opening %s in %s @ %s[%d]\n", path.GetUTF8(), __FILE__, __func__, __LINE__);
    return false;
  }
  namespace XML = Ombrix::Tinvolo::Utility::XML;
  // Reading stops after the block in which both attributes were seen. The answer is whether both were
  // seen before any fault in the document, so it does not depend on where the blocks end: a fault later
  // in the block that held them does not count, as one in a later block would not be read.
  XML::feedXML(parser.get(), file, XML::kMaxXmlDocumentBytes, &data.found);
  std::fclose(file);
  if (!data.found) return false;
  table = data.table;
  index = data.index;
  return true;
}

ResourceHelper::ResourceHelper(short /*resource_id*/, bool /*use*/) {}

ResourceHelper::~ResourceHelper() = default;
