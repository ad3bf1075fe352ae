// The text of an XML property list made ready for libplist's reader, in one pass that follows the
// reader tag by tag (its comments, processing instructions, DOCTYPE, quoted attribute values, CDATA and
// closing-tag rules).
//
// Two limits of that reader are kept out of reach. It builds the whole tree before anything can look at it
// and frees it one stack frame per level, so a text nested a few hundred thousand levels deep would end
// the process: nesting deeper than kMaxPlistDepth is refused here, before the reader runs. And it finds
// each key of a dictionary in a table of fixed size, so reading a dictionary takes time as the square of
// its keys: the text handed over holds every dictionary as an array of alternating keys (as texts) and
// values, which the reader builds in time in proportion to their number, and the tree is read back into
// dictionaries from the list of which containers were dictionaries (see LibraryText).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::plist {

struct LibraryText {
  // What the library reads: the text with "dict" tags as "array" tags and "key" tags as "string" tags.
  std::string text;
  // For every array and dictionary that the library builds, in the order of their opening tags: whether
  // it was a dictionary. A dictionary's array holds a key then its value, in turn; a key without a value
  // at its end is left out, as the library leaves it out.
  std::vector<bool> dictionaries;
};

// Throws PlistError when the text is nested deeper than kMaxPlistDepth, or is not a property list the
// library reads (the library would refuse it at the same tag).
LibraryText PrepareForLibrary(std::string_view xml);

}  // namespace platform::plist
