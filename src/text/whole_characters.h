// Where a text may be cut without splitting a character, in the code page
// its bytes are in: a console decodes each write on its own, so a piece of
// output must end on a character's boundary.
#ifndef DIRSWEEP_TEXT_WHOLE_CHARACTERS_H_
#define DIRSWEEP_TEXT_WHOLE_CHARACTERS_H_

#include <cstddef>

#include "platform/platform.h"

namespace text {

// How a code page's bytes form characters: UTF-8 sequences, or single
// bytes and pairs begun by the lead bytes (none for a single-byte page).
struct CharacterRules {
  bool utf8 = false;
  platform::LeadBytes lead;
};

CharacterRules JapaneseRules();  // code page 932, on any system
CharacterRules Utf8Rules();
// The ANSI code page's: its lead bytes, or UTF-8's when it is 65001.
CharacterRules AnsiRules();
// The rules of |code_page|, with |ansi| standing for the ANSI page's.
const CharacterRules& RulesOf(platform::CodePage code_page,
                              const CharacterRules& ansi);

// The length of the longest start of |data| that ends on a character
// boundary, found by reading from its first byte (itself a boundary): a
// pair or a UTF-8 sequence cut off at the end is left out. No byte is
// judged alone: in 932 "日" is 93 FA, and FA is a lead byte too. A byte
// that begins no valid sequence counts as a character of its own.
std::size_t WholeCharacterLength(const char* data, std::size_t size,
                                 const CharacterRules& rules);

}  // namespace text

#endif  // DIRSWEEP_TEXT_WHOLE_CHARACTERS_H_
