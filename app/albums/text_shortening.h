// Names shortened for the chooser's tiles and the slideshow's caption: cut by characters (what a reader
// counts as one: a letter with its combining marks, an emoji sequence), never inside a UTF-8 sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumavista {

// The ellipsis character U+2026 that ends a shortened name.
inline constexpr std::string_view kEllipsis = "\u2026";

// The number of characters of `text` (bytes that are not valid UTF-8 count one each).
size_t CharacterCount(std::string_view text);

// `text` itself when it has at most `longest` characters; otherwise its first `keep` characters followed by
// the ellipsis. Bytes that are not valid UTF-8 become U+FFFD in a shortened name.
std::string ShortenWithEllipsis(std::string_view text, size_t longest, size_t keep);

}  // namespace lumavista
