/*
 * Changes letter case and finds the grouping symbol using the locale and charset held in
 * ProcessState, which is read and never changed here. Byte strings and UTF-16 strings have
 * separate functions. Case changes go unit by unit, so a text keeps its length. ASCII letters are
 * mapped by arithmetic, the same in every locale, and only higher values ask the locale.
 */
#include "platform/posix/locale_text.h"

#include <langinfo.h>
#include <wctype.h>

#include <cstring>

#include "platform/posix/wide_conversion.h"

namespace posix {

namespace {

// Half of a surrogate pair is no character, so it is neither given to the locale nor accepted from
// it.
bool IsSurrogate(wint_t c) { return c >= 0xD800 && c < 0xE000; }

}  // namespace

std::string AnsiOf(const std::u16string& text, const ProcessState& state,
                   bool& lossless) {
  return BytesFromWide(text, state.names.charset, false, &lossless);
}

std::string LowerAnsiOf(const std::string& text, const ProcessState& state) {
  const TextRules& rules = state.names.rules;
  std::string lowered = text;
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(lowered[i]);
    // This test must come before the letter test, since a second byte can look like a capital: in
    // code page 932 the pair 0x83 0x41 would otherwise become 0x83 0x61, another character.
    if (rules.charset == Charset::kDoubleByte && rules.lead_bytes[byte]) {
      ++i;  // the partner of a lead byte is never a letter of its own
    } else if (byte >= 'A' && byte <= 'Z') {
      lowered[i] = static_cast<char>(byte - 'A' + 'a');
    } else if (byte >= 0x80 && rules.charset == Charset::kSingleByte) {
      // Bytes from 0x80 up in UTF-8 text stay as they are, being only parts of a character.
      lowered[i] = static_cast<char>(tolower_l(byte, state.locale));
    }
  }
  return lowered;
}

std::u16string LowerWideOf(const std::u16string& text,
                           const ProcessState& state) {
  std::u16string lowered = text;
  for (char16_t& c : lowered) {
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c - u'A' + u'a');
    } else if (c >= 0x80 && !IsSurrogate(c)) {
      wint_t lower = towlower_l(static_cast<wint_t>(c), state.locale);
      // A mapping that does not fit in one unit is ignored and the letter stays as it was.
      if (lower < 0x10000 && !IsSurrogate(lower))
        c = static_cast<char16_t>(lower);
    }
  }
  return lowered;
}

bool SameUpperCased(const std::u16string& left, const std::u16string& right,
                    const ProcessState& state) {
  // Upper-casing here never changes the length, so texts of different sizes cannot be equal.
  if (left.size() != right.size()) return false;
  auto upper = [&state](char16_t c) -> char16_t {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - u'a' + u'A');
    if (c < 0x80 || IsSurrogate(c)) return c;
    wint_t mapped = towupper_l(static_cast<wint_t>(c), state.locale);
    return mapped < 0x10000 && !IsSurrogate(mapped)
               ? static_cast<char16_t>(mapped)
               : c;
  };
  for (std::size_t i = 0; i < left.size(); ++i)
    if (upper(left[i]) != upper(right[i])) return false;
  return true;
}

int GroupingSymbol(const ProcessState& state, char& first_byte) {
  // The C locale's own symbol is empty and would give a count of 1 with a null byte.
  if (state.numeric_is_c) {
    first_byte = ',';
    return 2;
  }
  const char* symbol = nl_langinfo_l(THOUSEP, state.locale);
  std::size_t length = symbol == nullptr ? 0 : std::strlen(symbol);
  // A symbol of two or more bytes does not fit beside its terminator. An empty one returns 1, a
  // single byte 2.
  if (length > 1) {
    first_byte = symbol[0];
    return 0;
  }
  first_byte = length == 1 ? symbol[0] : '\0';
  return static_cast<int>(length) + 1;
}

int GroupingSymbolWide(const ProcessState& state, char16_t& first_unit) {
  if (state.numeric_is_c) {
    first_unit = u',';
    return 2;
  }
  const char* symbol = nl_langinfo_l(THOUSEP, state.locale);
  std::u16string wide =
      WideFromBytes(symbol == nullptr ? "" : symbol, state.names.charset);
  first_unit = wide.empty() ? u'\0' : wide[0];
  // Counts units after conversion, so a symbol of several bytes can fit here though GroupingSymbol
  // returns 0 for it: the UTF-8 no-break space is two bytes but one unit.
  return wide.size() > 1 ? 0 : static_cast<int>(wide.size()) + 1;
}

}  // namespace posix
