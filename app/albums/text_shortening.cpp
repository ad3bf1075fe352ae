/*
 * Walks text by grapheme cluster with utf8proc; counting and cutting share that walk, so both
 * agree on what one character is.
 */
#include "app/albums/text_shortening.h"

#include <utf8proc.h>

#include "platform/ui/text.h"

namespace lumavista {

namespace {

// Calls visit with the byte offset where each character of `text` starts, in order, until it answers
// false.
template <class Visit>
void WalkCharacters(std::string_view text, Visit visit) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const utf8proc_ssize_t length = static_cast<utf8proc_ssize_t>(text.size());
  utf8proc_ssize_t at = 0;
  utf8proc_int32_t previous = -1;
  utf8proc_int32_t state = 0;
  while (at < length) {
    utf8proc_int32_t code = 0;
    utf8proc_ssize_t size = utf8proc_iterate(bytes + at, length - at, &code);
    // With no previous code point, whatever follows starts a new character, even a combining mark.
    if (size < 1) {  // a bad byte: a character of its own
      previous = -1;
      state = 0;
      if (!visit(static_cast<size_t>(at))) return;
      ++at;
      continue;
    }
    // The state carries over between calls because pairs matter: of four regional indicators, the
    // third starts a second flag.
    if (previous < 0 || utf8proc_grapheme_break_stateful(previous, code, &state)) {
      if (!visit(static_cast<size_t>(at))) return;
    }
    previous = code;
    at += size;
  }
}

}  // namespace

size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  WalkCharacters(text, [&](size_t) {
    ++count;
    return true;
  });
  return count;
}

std::string ShortenWithEllipsis(std::string_view text, size_t longest, size_t keep) {
  if (CharacterCount(text) <= longest) return std::string(text);
  // Repaired before the walk, because replacing a bad byte can change the length and shift later
  // offsets.
  const std::string valid = platform::ui::validUtf8(text);
  // The cut stays at the end if the text runs out first: 18 letters with longest 17 and keep 18
  // stay whole but gain the ellipsis.
  size_t seen = 0, cut = valid.size();
  WalkCharacters(valid, [&](size_t start) {
    if (seen == keep) {
      cut = start;
      return false;
    }
    ++seen;
    return true;
  });
  return valid.substr(0, cut) + std::string(kEllipsis);
}

}  // namespace lumavista
