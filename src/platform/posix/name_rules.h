// How the POSIX backend compares and matches file names: by characters of
// the locale's charset, ignoring letter case as the Windows file system
// does, in the order in which Wine lists a directory. The rules work on the
// names' own bytes, so a directory is matched and sorted before any name is
// converted.
#ifndef DIRSWEEP_PLATFORM_POSIX_NAME_RULES_H_
#define DIRSWEEP_PLATFORM_POSIX_NAME_RULES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace posix {

enum class Charset { kSingleByte, kUtf8, kDoubleByte };

// The locale's charset as far as names are concerned.
struct TextRules {
  Charset charset = Charset::kSingleByte;
  bool lead_bytes[256] = {};     // kDoubleByte: bytes that begin a pair
  unsigned char upper[256] = {};  // upper-casing of single bytes
};

// Rules for ASCII, UTF-8 or a double-byte charset with |lead_bytes|, with
// the letters a-z upper-cased; single-byte callers may fill |upper| further.
TextRules AsciiRules(Charset charset);

// The characters of |text|, each as one number, upper-cased. A UTF-8
// sequence or a lead byte with its partner makes one character.
std::vector<std::uint32_t> FoldedCharacters(const std::string& text,
                                            const TextRules& rules);
// Appends the characters of the |size| bytes at |text| to |folded|, as
// FoldedCharacters gives them: a search folds every name into one buffer.
void AppendFoldedCharacters(const char* text, std::size_t size,
                            const TextRules& rules,
                            std::vector<std::uint32_t>& folded);

// Appends to |key| the |size| folded characters at |folded| as bytes whose
// order (memcmp, the shorter first when one begins the other) is the order
// of the characters: a search sorts a directory by such keys.
void AppendSortKey(const std::uint32_t* folded, std::size_t size,
                   std::string& key);

// Whether |mask| holds the wildcards "*" or "?".
bool HasWildcards(const std::string& mask);

// Whether |name| matches |mask| as a directory search matches it: "*" any
// run of characters, "?" exactly one, other characters ignoring case; at
// the end of the name, what is left of the mask may be dots and stars
// alone, so "*.*" matches every name and "x.*" matches x.
bool MatchesMask(const std::string& mask, const std::string& name,
                 const TextRules& rules);
// MatchesMask on folded characters (as FoldedCharacters gives them).
bool MatchesFoldedMask(const std::uint32_t* mask, std::size_t mask_size,
                       const std::uint32_t* name, std::size_t name_size);
// Whether the folded |mask| matches every name: a star first, then only
// stars and dots.
bool MatchesEveryName(const std::vector<std::uint32_t>& mask);

// Whether the two names are the same name to a case-blind file system.
bool SameNameIgnoringCase(const std::string& left, const std::string& right,
                          const TextRules& rules);

// The order in which Wine lists a directory: by the upper-cased names,
// character by character, and names equal so by their bytes.
bool ListsBefore(const std::string& left, const std::string& right,
                 const TextRules& rules);

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_NAME_RULES_H_
