// The category data file and the stored form of its variant key.
#include "engine/brush/definition/category_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Writes small XML documents to temporary files, reads the current variant out of them as a
// length-prefixed key, and converts keys between raw bytes and their stored letters. A key read
// from a document is still in the stored form, so it goes through decode_category_key before its
// bytes can be compared. The cases cover good, broken, overlong and oversized input, then the
// conversion by itself in both directions.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The file position is left at the end of the text, so the reader has to go back to the start
// itself.
File Temp(std::string const& content) {
  File f(std::tmpfile());
  std::fwrite(content.data(), 1, content.size(), f.get());
  std::fflush(f.get());
  return f;
}

// The length comes from the first byte, not from a terminator, so zero bytes inside a key are
// kept.
std::string PascalText(unsigned char const* p) { return std::string(reinterpret_cast<char const*>(p + 1), p[0]); }

std::string Document(std::string const& body) {
  return "<?xml version=\"1.0\"?>\n<tinvolo-brush-category-data>" + body + "</tinvolo-brush-category-data>\n";
}

TEST(CategoryData, ReadsTheCurrentVariant) {
  unsigned char key[256] = {};
  File f = Temp(Document("<status-parameters current-variant=\"bccd\"/>"));
  ASSERT_TRUE(open_category_data_from_XML(f.get(), key, "CategoryData.xml"));
  EXPECT_EQ(PascalText(key), "bccd");

  unsigned char decoded[256] = {};
  decode_category_key(key, decoded);
  // Each letter stands for four bits counted from 'a', high half first: b, c is 1, 2 and gives
  // 0x12; c, d is 2, 3 and gives 0x23.
  EXPECT_EQ(PascalText(decoded), std::string("\x12\x23"));
}

TEST(CategoryData, FailsWithoutACurrentVariant) {
  // Starts filled so that a failed read can be seen to leave the caller's key alone, even when the
  // value was found before the parse failed.
  unsigned char key[256] = {3, 'o', 'l', 'd'};
  const char* const documents[] = {
      "",
      "<tinvolo-brush-category-data/>",
      "<other-root><status-parameters current-variant=\"ab\"/></other-root>",
      // the key must be the first attribute
      ("<tinvolo-brush-category-data><status-parameters flag=\"1\" current-variant=\"ab\"/>"
       "</tinvolo-brush-category-data>"),
      // found, but the document does not parse to its end
      "<tinvolo-brush-category-data><status-parameters current-variant=\"ab\"/>",
  };
  for (char const* doc : documents) {
    File f = Temp(doc);
    EXPECT_FALSE(open_category_data_from_XML(f.get(), key, "CategoryData.xml")) << doc;
    EXPECT_EQ(PascalText(key), "old") << doc;
  }
}

TEST(CategoryData, UnknownElementsDoNotHideTheStatus) {
  unsigned char key[256] = {};
  File f = Temp(Document("<notes><note/></notes><status-parameters current-variant=\"gd\"><x/></status-parameters>"));
  ASSERT_TRUE(open_category_data_from_XML(f.get(), key, "CategoryData.xml"));
  EXPECT_EQ(PascalText(key), "gd");
}

TEST(CategoryData, LongValuesAreCutAndLargeFilesRefused) {
  unsigned char key[256] = {};
  const std::string long_value(600, 'b');
  File f = Temp(Document("<status-parameters current-variant=\"" + long_value + "\"/>"));
  ASSERT_TRUE(open_category_data_from_XML(f.get(), key, "CategoryData.xml"));
  // 255 is the most the length byte can hold.
  EXPECT_EQ(PascalText(key), std::string(255, 'b'));
  unsigned char decoded[256] = {};
  decode_category_key(key, decoded);
  // 255 letters make 127 pairs, and the last letter has no partner.
  EXPECT_EQ(decoded[0], 127);

  const std::string padding(2 * 1024 * 1024, ' ');
  // The document is well formed and has a valid key, so only its size can make the read fail.
  File big = Temp(Document("<!--" + padding + "--><status-parameters current-variant=\"ab\"/>"));
  EXPECT_FALSE(open_category_data_from_XML(big.get(), key, "CategoryData.xml"));
}

TEST(CategoryData, KeysRoundTripThroughTheStoredForm) {
  // The explicit length keeps the leading zero byte from ending the string.
  const std::string keys[] = {"", "Smeary Round", "Thick and Thin Pencil", std::string("\x00\x7F\x80\xFF", 4)};
  for (std::string const& k : keys) {
    unsigned char key[256] = {};
    key[0] = static_cast<unsigned char>(k.size());
    k.copy(reinterpret_cast<char*>(key + 1), k.size());
    const std::string stored = encode_category_key(key);
    ASSERT_EQ(stored.size(), 2 * k.size());
    for (char c : stored) EXPECT_TRUE(c >= 'a' && c <= 'p') << stored;

    unsigned char stored_p[256] = {};
    // Storing doubles the length, so only keys of up to 127 bytes fit this form.
    stored_p[0] = static_cast<unsigned char>(stored.size());
    stored.copy(reinterpret_cast<char*>(stored_p + 1), stored.size());
    unsigned char decoded[256] = {};
    decode_category_key(stored_p, decoded);
    EXPECT_EQ(PascalText(decoded), k);
  }
  unsigned char b[] = {2, 0x12, 0x23};
  EXPECT_EQ(encode_category_key(b), "bccd");
  // An odd letter at the end is dropped.
  unsigned char odd[] = {5, 'b', 'c', 'c', 'd', 'e'};
  unsigned char decoded[256] = {};
  decode_category_key(odd, decoded);
  EXPECT_EQ(PascalText(decoded), std::string("\x12\x23"));
}

}  // namespace
