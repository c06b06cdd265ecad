#include "platform/posix/name_rules.h"

#include <algorithm>

namespace posix {

namespace {

// Folding leaves these as their ASCII values, and a multi-byte character always gives a number
// above 0xFF, so none can be mistaken for a wildcard.
constexpr std::uint32_t kStar = '*';
constexpr std::uint32_t kQuestion = '?';
constexpr std::uint32_t kDot = '.';

// Trusts the lead byte alone; CharacterLength checks the bytes that follow. A stray continuation
// byte or one above 0xF7 counts as 1.
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The length in bytes of the character at |i| of the |size| bytes at
// |text|, never past the end.
std::size_t CharacterLength(const char* text, std::size_t size, std::size_t i,
                            const TextRules& rules) {
  unsigned char byte = static_cast<unsigned char>(text[i]);
  std::size_t length = 1;
  if (rules.charset == Charset::kUtf8) {
    length = Utf8Length(byte);
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= size ||
          (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
        return 1;  // a broken sequence: its bytes stand alone
    }
  } else if (rules.charset == Charset::kDoubleByte && rules.lead_bytes[byte] &&
             i + 1 < size && text[i + 1] != '\0') {
    // A lead byte that is last, or stands before a null, has no partner and counts as a character
    // by itself.
    length = 2;
  }
  return length;
}

}  // namespace

// Leaves every lead byte unset, so a caller must fill that table after this call, as the
// assignment replaces the whole structure.
TextRules AsciiRules(Charset charset) {
  TextRules rules;
  rules.charset = charset;
  for (int b = 0; b < 256; ++b)
    rules.upper[b] = static_cast<unsigned char>(b >= 'a' && b <= 'z' ? b - 32 : b);
  return rules;
}

// Adds to what the buffer already holds; a caller that reuses it for separate names must clear it
// or remember where each begins.
void AppendFoldedCharacters(const char* text, std::size_t size,
                            const TextRules& rules,
                            std::vector<std::uint32_t>& folded) {
  for (std::size_t i = 0; i < size;) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {  // the common case, alike in every charset here
      folded.push_back(rules.upper[byte]);
      ++i;
      continue;
    }
    std::size_t length = CharacterLength(text, size, i, rules);
    std::uint32_t value = 0;
    if (length == 1) {
      // Only single bytes are upper-cased. A longer character is its bytes joined, first byte
      // highest, with its case kept: C3 A9 becomes 0xC3A9.
      value = rules.upper[byte];
    } else {
      for (std::size_t k = 0; k < length; ++k)
        value = (value << 8) | static_cast<unsigned char>(text[i + k]);
    }
    folded.push_back(value);
    i += length;
  }
}

std::vector<std::uint32_t> FoldedCharacters(const std::string& text,
                                            const TextRules& rules) {
  std::vector<std::uint32_t> characters;
  characters.reserve(text.size());
  AppendFoldedCharacters(text.data(), text.size(), rules, characters);
  return characters;
}

// For example 0x41 is written as 41, 0xE9 as 81 E9 and 0xC3A9 as 82 C3 A9. Tags start at 0x81, so
// ASCII sorts before everything else. The order must stay the same as the comparison of numbers in
// ListsBefore.
void AppendSortKey(const std::uint32_t* folded, std::size_t size,
                   std::string& key) {
  for (std::size_t i = 0; i < size; ++i) {
    std::uint32_t value = folded[i];
    if (value < 0x80) {
      key += static_cast<char>(value);
      continue;
    }
    // A tag of 0x80 and the count of bytes, then the bytes, most
    // significant first: a longer number is a greater one, and the tag
    // tells where each character ends.
    int bytes = value > 0xFFFFFF ? 4 : value > 0xFFFF ? 3 : value > 0xFF ? 2 : 1;
    key += static_cast<char>(0x80 + bytes);
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
      key += static_cast<char>((value >> shift) & 0xFF);
  }
}

bool HasWildcards(const std::string& mask) {
  // Asked of the pattern of every directory's search: a loop, not the
  // string library's search for any of a set.
  for (char c : mask)
    if (c == '*' || c == '?') return true;
  return false;
}

// Matches greedily and, on a mismatch, goes back to the last star and lets it take one more
// character. Earlier stars need no second try, since the shortest run they took leaves the most
// name for the rest. With "*AB" and "AAB", B fails against the second A, the star takes the first
// A, and AB then matches.
bool MatchesFoldedMask(const std::uint32_t* mask, std::size_t mask_size,
                       const std::uint32_t* name, std::size_t name_size) {
  std::size_t m = 0;
  std::size_t n = 0;
  bool have_star = false;
  std::size_t star = 0;   // the mask position after the last "*"
  std::size_t retry = 0;  // where that "*" would take one more character
  while (n < name_size) {
    // The star is tested before equality, so a name that itself contains "*" does not use up the
    // wildcard as a plain character.
    if (m < mask_size && mask[m] == kStar) {
      have_star = true;
      star = ++m;
      retry = n;
    } else if (m < mask_size && (mask[m] == kQuestion || mask[m] == name[n])) {
      ++m;
      ++n;
    } else if (have_star) {
      m = star;
      n = ++retry;
    } else {
      return false;
    }
  }
  while (m < mask_size && (mask[m] == kDot || mask[m] == kStar)) ++m;
  // A "?" or a letter left over means no match: "X?" does not match "X". An empty mask matches
  // just an empty name.
  return m == mask_size;
}

// The leading star is required because ".*" matches only names that begin with a dot. An empty
// mask gives false.
bool MatchesEveryName(const std::vector<std::uint32_t>& mask) {
  return !mask.empty() && mask[0] == kStar &&
         std::all_of(mask.begin(), mask.end(), [](std::uint32_t c) {
           return c == kStar || c == kDot;
         });
}

// Folds both texts on each call; for many names against one mask, fold the mask once and call
// MatchesFoldedMask.
bool MatchesMask(const std::string& mask_text, const std::string& name_text,
                 const TextRules& rules) {
  std::vector<std::uint32_t> mask = FoldedCharacters(mask_text, rules);
  std::vector<std::uint32_t> name = FoldedCharacters(name_text, rules);
  return MatchesFoldedMask(mask.data(), mask.size(), name.data(), name.size());
}

bool SameNameIgnoringCase(const std::string& left, const std::string& right,
                          const TextRules& rules) {
  return FoldedCharacters(left, rules) == FoldedCharacters(right, rules);
}

bool ListsBefore(const std::string& left, const std::string& right,
                 const TextRules& rules) {
  std::vector<std::uint32_t> a = FoldedCharacters(left, rules);
  std::vector<std::uint32_t> b = FoldedCharacters(right, rules);
  // Vectors compare number by number, and a name that begins another comes first.
  if (a != b) return a < b;
  // Breaks the tie between names differing only in case, so the order is the same on every run:
  // "A" (0x41) comes before "a" (0x61).
  return left < right;
}

}  // namespace posix
