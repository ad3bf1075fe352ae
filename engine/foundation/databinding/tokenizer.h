// A small scanner for marker-delimited tokens, as in "automatic<bool>show-grid=true;".
#pragma once

#include <string>

namespace Ombrix::Tinvolo::Utility::String {

template <class C>
class Tokenizer {
 public:
  using Text = std::basic_string<C>;

  // Drops leading and trailing spaces (only the space character; tabs and line breaks stay).
  static void trim(Text& text) {
    const typename Text::size_type first = text.find_first_not_of(C(' '));
    if (first == Text::npos) {
      text.clear();
      return;
    }
    if (first > 0) text.erase(0, first);
    const typename Text::size_type last = text.find_last_not_of(C(' '));
    text.erase(last + 1);
  }

  // The trimmed text between the first occurrence of marker and the next end character after it.
  // False, leaving token as it is, when either is missing or the text between is blank.
  static bool getToken(const Text& source, const Text& marker, C end, Text& token) {
    const typename Text::size_type start = source.find(marker);
    if (start == Text::npos) return false;
    const typename Text::size_type from = start + marker.size();
    const typename Text::size_type stop = source.find(end, from);
    if (stop == Text::npos) return false;
    Text found = source.substr(from, stop - from);
    trim(found);
    if (found.empty()) return false;
    token = found;
    return true;
  }
};

}  // namespace Ombrix::Tinvolo::Utility::String
