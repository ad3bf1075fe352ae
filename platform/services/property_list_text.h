// The text of an XML property list made ready for libplist's reader, in one pass that follows the
// reader tag by tag (its comments, processing instructions, DOCTYPE, quoted attribute values, CDATA and
// closing-tag rules).
//
// Three limits of that reader are kept out of reach. It builds the whole tree before anything can look at
// it and frees it one stack frame per level, so a text nested a few hundred thousand levels deep would end
// the process: nesting deeper than kMaxPlistDepth is refused here, before the reader runs. It finds each key
// of a dictionary in a table of fixed size, so reading a dictionary would take time as the square of its
// keys: the text handed over holds every dictionary as an array of alternating keys (as texts) and values.
// And it grows the index of a long array by a fixed step, copying it each time: the items of every array
// and dictionary go in chunks of kChunkItems, each an array of its own. The reader then builds a tree in
// time in proportion to the text, which is read back into the values of the text (see LibraryText).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::plist {

// The items of an array or a dictionary go to the library in arrays of this many (an even number: a key
// and its value stay together).
inline constexpr uint64_t kChunkItems = 64;

// An array the library builds from the prepared text.
struct BuiltArray {
  enum class Kind : uint8_t { kArray, kDictionary, kChunk };
  Kind kind;
  // Whether its items are in chunks (kChunk arrays). Every array and dictionary's are, but for an empty
  // root followed by items, which the library adds to the root one by one.
  bool chunked;
};

struct LibraryText {
  // What the library reads: the text with "dict" tags as "array" tags, "key" tags as "string" tags, and
  // the items of each array and dictionary in chunks.
  std::string text;
  // Every array the library builds, in the order of their opening tags. A dictionary's items are a key
  // then its value, in turn; a key without a value at its end is left out, as the library leaves it out.
  std::vector<BuiltArray> arrays;
};

// Throws PlistError when the text is nested deeper than kMaxPlistDepth, or is not a property list the
// library reads (the library would refuse it at the same tag).
LibraryText PrepareForLibrary(std::string_view xml);

}  // namespace platform::plist
