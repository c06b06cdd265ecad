/*
 * Finds how much of a byte buffer ends on a whole character, under rules built for a code page.
 * WholeCharacterLength scans forward from the first byte, in UTF-8 sequences or in single bytes
 * and pairs, and stops before a character that the end cuts off. RulesOf picks the rules for a
 * page.
 */
#include "text/whole_characters.h"

namespace text {

namespace {

CharacterRules MakeJapaneseRules() {
  CharacterRules rules;
  for (int b = 0x81; b <= 0x9F; ++b) rules.lead.lead_bytes[b] = true;
  for (int b = 0xE0; b <= 0xFC; ++b) rules.lead.lead_bytes[b] = true;
  return rules;
}

CharacterRules MakeUtf8Rules() {
  CharacterRules rules;
  rules.utf8 = true;
  return rules;
}

// The length of the UTF-8 sequence that |byte| begins; 1 for a byte that
// begins none.
std::size_t SequenceLength(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  return 1;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

std::size_t WholeUtf8Length(const unsigned char* bytes, std::size_t size) {
  std::size_t at = 0;
  while (at < size) {
    std::size_t length = SequenceLength(bytes[at]);
    std::size_t present = 1;
    // Stops at the end of the data or at a byte that continues nothing; the branches below tell
    // the two apart.
    while (present < length && at + present < size &&
           IsContinuation(bytes[at + present]))
      ++present;
    if (present == length) {
      at += length;
    } else if (at + present == size) {
      return at;  // a sequence cut off by the end
    } else {
      // In E6 78 E6 the first E6 counts alone, "x" follows, and the last E6 is cut off, giving 2.
      at += 1;  // broken: its first byte stands alone
    }
  }
  return size;
}

}  // namespace

CharacterRules JapaneseRules() {
  static const CharacterRules rules = MakeJapaneseRules();
  return rules;
}

CharacterRules Utf8Rules() {
  static const CharacterRules rules = MakeUtf8Rules();
  return rules;
}

CharacterRules AnsiRules() {
  if (platform::AnsiCodePage() == platform::kUtf8CodePage) return Utf8Rules();
  CharacterRules rules;
  rules.lead = platform::AnsiLeadBytes();
  return rules;
}

// The result refers to a static record or to the caller's |ansi|, which must then outlive it; a
// page other than 932 and UTF-8 gets |ansi|.
const CharacterRules& RulesOf(platform::CodePage code_page,
                              const CharacterRules& ansi) {
  static const CharacterRules japanese = JapaneseRules();
  static const CharacterRules utf8 = Utf8Rules();
  if (code_page == platform::kJapaneseCodePage) return japanese;
  if (code_page == platform::kUtf8CodePage) return utf8;
  return ansi;
}

std::size_t WholeCharacterLength(const char* data, std::size_t size,
                                 const CharacterRules& rules) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  if (rules.utf8) return WholeUtf8Length(bytes, size);
  std::size_t at = 0;
  while (at < size) {
    std::size_t length = rules.lead.lead_bytes[bytes[at]] ? 2 : 1;
    // For 61 93 FA 93 in 932, |at| reaches 3 and 3 + 2 exceeds 4, so 3 is returned.
    if (at + length > size) return at;
    at += length;
  }
  return size;
}

}  // namespace text
