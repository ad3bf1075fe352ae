/*
 * Reads the current variant's stored key from a category document and converts keys between raw
 * bytes and letter pairs. open_category_data_from_XML feeds the file to an expat parser whose two
 * callbacks share a CategoryDataState: the depth count tells them where they are, and the key is
 * collected there. The caller's buffer is written only after the whole document has parsed. The
 * result is still encoded, so decode_category_key comes next.
 */
#include "engine/brush/definition/category_data.h"

#include "engine/brush/definition/brush_definition.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/xml/xml_document.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <memory>

namespace {

constexpr char kRootElement[] = "tinvolo-brush-category-data";
constexpr char kStatusElement[] = "status-parameters";
constexpr char kCurrentVariant[] = "current-variant";

struct CategoryDataState {
  int level = 0;  // open elements
  bool in_root = false;
  bool found = false;
  unsigned char key[256] = {};
};

void category_start(void* user_data, char const* name, char const** attributes) {
  auto* state = static_cast<CategoryDataState*>(user_data);
  const int level = state->level;
  // Stops at INT_MAX so that the count cannot overflow.
  if (state->level < INT_MAX) ++state->level;
  if (level == 0) {
    state->in_root = std::strcmp(name, kRootElement) == 0;
    return;
  }
  // Level 1 means a direct child of the root; deeper elements of the same name are ignored.
  if (level != 1 || !state->in_root || std::strcmp(name, kStatusElement) != 0) return;
  if (attributes == nullptr || attributes[0] == nullptr || attributes[1] == nullptr) return;
  if (std::strcmp(attributes[0], kCurrentVariant) != 0) return;
  // A later matching element overwrites an earlier one, so the last wins.
  c2pstrcpy(state->key, attributes[1]);
  state->found = true;
}

void category_end(void* user_data, char const* /*name*/) {
  auto* state = static_cast<CategoryDataState*>(user_data);
  if (state->level > 0) --state->level;
}

}  // namespace

bool open_category_data_from_XML(std::FILE* file, unsigned char* key, char const* name) {
  if (file == nullptr || key == nullptr) return false;
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr), &XML_ParserFree);
  if (!parser) return false;
  CategoryDataState state;
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), category_start, category_end);

  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  namespace XML = Ombrix::Tinvolo::Utility::XML;
  const XML::XMLFeedResult fed = XML::feedXML(parser.get(), file, kMaxBrushDocumentBytes);
  if (fed == XML::XMLFeedResult::kTooLarge) dbg_printf("%s: category data too large\n", name != nullptr ? name : "");
  if (fed != XML::XMLFeedResult::kParsed || !state.found) return false;
  pstrcpy(key, state.key);
  return true;
}

// The 113 cancels both letter offsets: 16 * 97 + 97 is 1649, which is 113 modulo 256. "eb" gives
// 16 * 101 + 98 - 113 = 1601, or 65 modulo 256. An odd last letter is dropped.
void decode_category_key(unsigned char const* stored, unsigned char* key) {
  const int n = stored[0] / 2;
  unsigned char out[256];
  for (int k = 0; k < n; ++k) {
    const int hi = stored[1 + 2 * k];
    const int lo = stored[2 + 2 * k];
    out[1 + k] = static_cast<unsigned char>((16 * hi + lo - 113) & 0xFF);
  }
  // Built in a local buffer first, so stored and key may be the same string.
  out[0] = static_cast<unsigned char>(n);
  pstrcpy(key, out);
}

std::string encode_category_key(unsigned char const* key) {
  std::string text;
  for (int i = 1; i <= key[0]; ++i) {
    text += static_cast<char>('a' + (key[i] >> 4));
    text += static_cast<char>('a' + (key[i] & 0x0F));
  }
  return text;
}
