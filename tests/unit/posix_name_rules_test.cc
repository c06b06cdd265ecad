// The POSIX backend's path and name rules, against what Wine does with the
// same texts (each expectation was taken from the Windows build under Wine).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/posix/dos_path.h"
#include "platform/posix/name_rules.h"
#include "platform/posix/wide_conversion.h"
#include "text/unicode_text.h"

namespace {

const char16_t kCurrent[] = u"Z:\\tmp\\pt\\sub\\";

posix::TextRules ShiftJis() {
  posix::TextRules rules = posix::AsciiRules(posix::Charset::kDoubleByte);
  for (int b = 0x81; b <= 0x9F; ++b) rules.lead_bytes[b] = true;
  for (int b = 0xE0; b <= 0xFC; ++b) rules.lead_bytes[b] = true;
  return rules;
}

TEST(FullDosPathTest, ExpandsAndNormalizesAsWineDoes) {
  struct Case {
    const char16_t* path;
    const char16_t* full;
  } cases[] = {
      {u".", u"Z:\\tmp\\pt\\sub"},
      {u"..", u"Z:\\tmp\\pt"},
      {u"...", u"Z:\\tmp\\pt\\sub\\"},
      {u"x.", u"Z:\\tmp\\pt\\sub\\x"},
      {u"x. ", u"Z:\\tmp\\pt\\sub\\x"},
      {u"x\\..", u"Z:\\tmp\\pt\\sub"},
      {u"x\\...", u"Z:\\tmp\\pt\\sub\\x\\"},
      {u"a.\\b", u"Z:\\tmp\\pt\\sub\\a\\b"},
      {u"a..\\b", u"Z:\\tmp\\pt\\sub\\a.\\b"},
      {u"a. .\\b", u"Z:\\tmp\\pt\\sub\\a. \\b"},
      {u" x", u"Z:\\tmp\\pt\\sub\\ x"},
      {u"Z:", u"Z:\\tmp\\pt\\sub\\"},
      {u"z:x\\y", u"Z:\\tmp\\pt\\sub\\x\\y"},
      {u"Z:..", u"Z:\\tmp\\pt"},
      {u"C:", u"C:\\"},
      {u"C:x", u"C:\\x"},
      {u"c:\\", u"c:\\"},
      {u"C:\\a\\..\\..\\b", u"C:\\b"},
      {u"\\", u"Z:\\"},
      {u"\\x", u"Z:\\x"},
      {u"Z:\\..", u"Z:\\"},
      {u"..\\..\\..\\..\\..", u"Z:\\"},
      {u"x/y/z", u"Z:\\tmp\\pt\\sub\\x\\y\\z"},
      {u"x//y", u"Z:\\tmp\\pt\\sub\\x\\y"},
      {u"Z:\\\\\\\\", u"Z:\\"},
      {u"Z:\\tmp\\pt\\\\", u"Z:\\tmp\\pt\\"},
      {u"Z:/tmp/pt/", u"Z:\\tmp\\pt\\"},
      {u"Z:\\tmp\\pt\\sub\\...\\x", u"Z:\\tmp\\pt\\sub\\..\\x"},
      {u"*.*", u"Z:\\tmp\\pt\\sub\\*.*"},
      {u"/tmp/pt", u"Z:\\tmp\\pt"},
      {u"//srv/share/x", u"\\\\srv\\share\\x"},
      {u"\\\\srv\\share\\a\\..\\b", u"\\\\srv\\share\\b"},
      {u"\\\\srv", u"\\\\srv"},
      {u"\\\\?\\Z:\\a", u"\\\\?\\Z:\\a"},
      {u"\\\\.", u"\\\\.\\"},
      {u"NUL", u"\\\\.\\NUL"},
      {u"nul.txt", u"\\\\.\\nul"},
      {u"x\\com1.txt", u"\\\\.\\com1"},
      {u"lpt9 ", u"\\\\.\\lpt9"},
      {u"prn:", u"\\\\.\\prn"},
      {u"aux\\x", u"Z:\\tmp\\pt\\sub\\aux\\x"},
      {u"x\\com0", u"Z:\\tmp\\pt\\sub\\x\\com0"},
      {u"", u""},
      {u"  ", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(posix::FullDosPath(c.path, kCurrent), c.full)
        << text::Utf8FromWide(c.path);
}

TEST(FullDosPathTest, DriveRootAsCurrentDirectory) {
  EXPECT_EQ(posix::FullDosPath(u".", u"Z:\\"), u"Z:\\");
  EXPECT_EQ(posix::FullDosPath(u"a\\..\\..", u"Z:\\"), u"Z:\\");
  EXPECT_EQ(posix::FullDosPath(u"Z:tmp", u"Z:\\"), u"Z:\\tmp");
}

TEST(FullDosPathTest, CurrentDirectoryKeepsItsOwnNames) {
  // The current directory's names are the system's, trailing dots and
  // blanks too: only what was typed is made a Windows path.
  struct Case {
    const char16_t* path;
    const char16_t* current;
    const char16_t* full;
  } cases[] = {
      {u".", u"Z:\\t\\dir.\\", u"Z:\\t\\dir."},
      {u"..", u"Z:\\t\\dir.\\sub\\", u"Z:\\t\\dir."},
      {u"..\\..", u"Z:\\t. \\dir.\\sub\\", u"Z:\\t. "},
      {u"x.", u"Z:\\t\\b \\", u"Z:\\t\\b \\x"},
      {u"x\\..\\y\\.", u"Z:\\t\\dot.\\", u"Z:\\t\\dot.\\y"},
      {u"...", u"Z:\\t\\dot.\\", u"Z:\\t\\dot.\\"},
      {u"Z:", u"Z:\\t\\dot.\\", u"Z:\\t\\dot.\\"},
      {u"Z:..", u"Z:\\t\\dot.\\x\\", u"Z:\\t\\dot."},
      {u"..\\..\\..\\x", u"Z:\\t\\dot.\\", u"Z:\\x"},
      {u"\\x.", u"Z:\\t\\dot.\\", u"Z:\\x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(posix::FullDosPath(c.path, c.current), c.full)
        << text::Utf8FromWide(c.path) << " in "
        << text::Utf8FromWide(c.current);
}

TEST(FullDosPathTest, OnlyAsciiCharactersMeanAnything) {
  // A name outside ASCII, or an escaped byte of a name that is no character
  // of the locale's charset, passes through as it is, whatever follows.
  struct Case {
    const char16_t* path;
    const char16_t* full;
  } cases[] = {
      {u"\u8868\\x", u"Z:\\tmp\\pt\\sub\\\u8868\\x"},
      {u"caf\u00e9.\\..", u"Z:\\tmp\\pt\\sub"},
      {u"\xDC95.\\x", u"Z:\\tmp\\pt\\sub\\\xDC95\\x"},  // loses its dot
      {u"\U0001F600 .", u"Z:\\tmp\\pt\\sub\\\U0001F600"},
      {u"\uFF3C\u2215x", u"Z:\\tmp\\pt\\sub\\\uFF3C\u2215x"},  // no separators
  };
  for (const Case& c : cases)
    EXPECT_EQ(posix::FullDosPath(c.path, kCurrent), c.full)
        << text::Utf8FromWide(c.path);
}

TEST(MaskTest, MatchesAsTheWindowsSearchDoes) {
  posix::TextRules rules = posix::AsciiRules(posix::Charset::kUtf8);
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "Makefile", true},   // every name, with or without a dot
      {"*.*", ".", true},
      {"*", "x.y.z", true},
      {"*.txt", "AB.TXT", true},   // letter case never counts
      {"*.TXT", "longfilename.txt", true},
      {"*.txt", "abc.text", false},
      {"a*", "A B", true},
      {"?", "a", true},
      {"?", "..", false},
      {"??", "..", true},
      {"a?", "a", false},          // "?" is one character, never none
      {"x.*", "x", true},          // what is left is dots and stars
      {"x*.", "x", true},
      {"*b", "a+b", true},
      {"*b", "ab.txt", false},
      {"*ab", "aab", true},        // a star gives back what it took
      {"*a*b*c", "xaybzc", true},
      {"*a*b*c", "xaybz", false},
      {"*?b", "xab", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(posix::MatchesMask(c.mask, c.name, rules), c.matches)
        << c.mask << " on " << c.name;
}

TEST(MaskTest, EveryNameOnlyForAStarThenStarsAndDots) {
  // A search skips matching for such a mask: it must match every name.
  posix::TextRules rules = posix::AsciiRules(posix::Charset::kUtf8);
  const char* names[] = {".", "..", "a", "x.y.z", ".hid", "\xE8\xA1\xA8"};
  struct Case {
    const char* mask;
    bool every_name;
  } cases[] = {
      {"*", true}, {"*.*", true}, {"**.", true}, {"*.*.*", true},
      {".*", false}, {"?*", false}, {"*.x", false}, {"", false},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> mask = posix::FoldedCharacters(c.mask, rules);
    EXPECT_EQ(posix::MatchesEveryName(mask), c.every_name) << c.mask;
    if (!c.every_name) continue;
    for (const char* name : names)
      EXPECT_TRUE(posix::MatchesMask(c.mask, name, rules)) << c.mask << name;
  }
}

TEST(MaskTest, QuestionMarkTakesAWholeCharacter) {
  posix::TextRules utf8 = posix::AsciiRules(posix::Charset::kUtf8);
  EXPECT_TRUE(posix::MatchesMask("?.txt", "\xE8\xA1\xA8.txt", utf8));
  EXPECT_FALSE(posix::MatchesMask("??.txt", "\xE8\xA1\xA8.txt", utf8));
  posix::TextRules sjis = ShiftJis();
  EXPECT_TRUE(posix::MatchesMask("?.txt", "\x95\x5C.txt", sjis));
  // The partner of a lead byte is no letter: 0x83 0x61 is not 0x83 0x41.
  EXPECT_FALSE(posix::MatchesMask("\x83\x41", "\x83\x61", sjis));
}

TEST(NameOrderTest, SortsByUpperCasedNameThenByBytes) {
  posix::TextRules rules = posix::AsciiRules(posix::Charset::kUtf8);
  std::vector<std::string> names = {
      "~tilde", "_u", "zed", "Zed", "[x]", "b", "B", "a_b", "abc.text",
      "ab.txt", "AB.TXT", "a+b", "a b", "a", "A", ".hid", ".dot"};
  std::sort(names.begin(), names.end(),
            [&rules](const std::string& a, const std::string& b) {
              return posix::ListsBefore(a, b, rules);
            });
  EXPECT_EQ(names, (std::vector<std::string>{
                       ".dot", ".hid", "A", "a", "a b", "a+b", "AB.TXT",
                       "ab.txt", "abc.text", "a_b", "B", "b", "Zed", "zed",
                       "[x]", "_u", "~tilde"}));
}

TEST(NameOrderTest, SortKeysOrderAsTheFoldedCharacters) {
  // A search sorts by keys made once per name: their byte order must be
  // the order of the characters, across lengths of UTF-8 sequences, broken
  // sequences, lone bytes and double-byte pairs.
  struct Case {
    posix::TextRules rules;
    std::vector<std::string> names;
  } cases[] = {
      {posix::AsciiRules(posix::Charset::kUtf8),
       {"a", "A", "ab", "\x7F", "\xC3\xA9", "\xE8\xA1\xA8", "\xE8x",
        "\xF0\x9F\x98\x80", "\xFF", "\x80", "a\xC3\xA9" "b", "a\xE8",
        ""}},
      {ShiftJis(),
       {"\x95\x5C", "\xA1", "\x83\x41", "\x83\x61", "\x83", "A", "a",
        "\xDF", "\xE0\x40", "x\x95"}},
  };
  for (const Case& c : cases) {
    for (const std::string& left : c.names) {
      for (const std::string& right : c.names) {
        std::vector<std::uint32_t> a = posix::FoldedCharacters(left, c.rules);
        std::vector<std::uint32_t> b = posix::FoldedCharacters(right, c.rules);
        std::string key_a;
        std::string key_b;
        posix::AppendSortKey(a.data(), a.size(), key_a);
        posix::AppendSortKey(b.data(), b.size(), key_b);
        EXPECT_EQ(key_a < key_b, a < b) << left << " / " << right;
      }
    }
  }
}

}  // namespace
