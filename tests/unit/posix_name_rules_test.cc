// The POSIX backend's path and name rules, against what Wine does with the
// same texts (each expectation was taken from the Windows build under Wine).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/posix/dos_path.h"
#include "platform/posix/name_rules.h"

namespace {

const char kCurrent[] = "Z:\\tmp\\pt\\sub\\";
const posix::TextRules kAscii = posix::AsciiRules(posix::Charset::kUtf8);

posix::TextRules ShiftJis() {
  posix::TextRules rules = posix::AsciiRules(posix::Charset::kDoubleByte);
  for (int b = 0x81; b <= 0x9F; ++b) rules.lead_bytes[b] = true;
  for (int b = 0xE0; b <= 0xFC; ++b) rules.lead_bytes[b] = true;
  return rules;
}

TEST(FullDosPathTest, ExpandsAndNormalizesAsWineDoes) {
  struct Case {
    const char* path;
    const char* full;
  } cases[] = {
      {".", "Z:\\tmp\\pt\\sub"},
      {"..", "Z:\\tmp\\pt"},
      {"...", "Z:\\tmp\\pt\\sub\\"},
      {"x.", "Z:\\tmp\\pt\\sub\\x"},
      {"x. ", "Z:\\tmp\\pt\\sub\\x"},
      {"x\\..", "Z:\\tmp\\pt\\sub"},
      {"x\\...", "Z:\\tmp\\pt\\sub\\x\\"},
      {"a.\\b", "Z:\\tmp\\pt\\sub\\a\\b"},
      {"a..\\b", "Z:\\tmp\\pt\\sub\\a.\\b"},
      {"a. .\\b", "Z:\\tmp\\pt\\sub\\a. \\b"},
      {" x", "Z:\\tmp\\pt\\sub\\ x"},
      {"Z:", "Z:\\tmp\\pt\\sub\\"},
      {"z:x\\y", "Z:\\tmp\\pt\\sub\\x\\y"},
      {"Z:..", "Z:\\tmp\\pt"},
      {"C:", "C:\\"},
      {"C:x", "C:\\x"},
      {"c:\\", "c:\\"},
      {"C:\\a\\..\\..\\b", "C:\\b"},
      {"\\", "Z:\\"},
      {"\\x", "Z:\\x"},
      {"Z:\\..", "Z:\\"},
      {"..\\..\\..\\..\\..", "Z:\\"},
      {"x/y/z", "Z:\\tmp\\pt\\sub\\x\\y\\z"},
      {"x//y", "Z:\\tmp\\pt\\sub\\x\\y"},
      {"Z:\\\\\\\\", "Z:\\"},
      {"Z:\\tmp\\pt\\\\", "Z:\\tmp\\pt\\"},
      {"Z:/tmp/pt/", "Z:\\tmp\\pt\\"},
      {"Z:\\tmp\\pt\\sub\\...\\x", "Z:\\tmp\\pt\\sub\\..\\x"},
      {"*.*", "Z:\\tmp\\pt\\sub\\*.*"},
      {"/tmp/pt", "Z:\\tmp\\pt"},
      {"//srv/share/x", "\\\\srv\\share\\x"},
      {"\\\\srv\\share\\a\\..\\b", "\\\\srv\\share\\b"},
      {"\\\\srv", "\\\\srv"},
      {"\\\\?\\Z:\\a", "\\\\?\\Z:\\a"},
      {"\\\\.", "\\\\.\\"},
      {"NUL", "\\\\.\\NUL"},
      {"nul.txt", "\\\\.\\nul"},
      {"x\\com1.txt", "\\\\.\\com1"},
      {"lpt9 ", "\\\\.\\lpt9"},
      {"prn:", "\\\\.\\prn"},
      {"aux\\x", "Z:\\tmp\\pt\\sub\\aux\\x"},
      {"x\\com0", "Z:\\tmp\\pt\\sub\\x\\com0"},
      {"", ""},
      {"  ", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(posix::FullDosPath(c.path, kCurrent, kAscii), c.full) << c.path;
}

TEST(FullDosPathTest, DriveRootAsCurrentDirectory) {
  EXPECT_EQ(posix::FullDosPath(".", "Z:\\", kAscii), "Z:\\");
  EXPECT_EQ(posix::FullDosPath("a\\..\\..", "Z:\\", kAscii), "Z:\\");
  EXPECT_EQ(posix::FullDosPath("Z:tmp", "Z:\\", kAscii), "Z:\\tmp");
}

TEST(FullDosPathTest, SecondByteBackslashNeverSeparates) {
  // 0x95 0x5C is one character in code page 932, never a character and a
  // separator.
  posix::TextRules sjis = ShiftJis();
  struct Case {
    const char* path;
    const char* full;
  } cases[] = {
      {"a\x95\\\\x", "Z:\\tmp\\pt\\sub\\a\x95\\\\x"},  // no doubled separator
      {"\x95\\\\..", "Z:\\tmp\\pt\\sub"},
      {"\x95\\.\\x", "Z:\\tmp\\pt\\sub\\\x95\\\\x"},  // a name ending in a dot
      {"\x95\\", "Z:\\tmp\\pt\\sub\\\x95\\"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(posix::FullDosPath(c.path, kCurrent, sjis), c.full) << c.path;
  // Read byte by byte, the third text is a separator and a ".\".
  EXPECT_EQ(posix::FullDosPath("\x95\\.\\x", kCurrent, kAscii),
            "Z:\\tmp\\pt\\sub\\\x95\\x");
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

TEST(PathUnitsTest, CountsWhatThePathLimitCounts) {
  posix::TextRules utf8 = posix::AsciiRules(posix::Charset::kUtf8);
  EXPECT_EQ(posix::PathUnits("Z:\\abc", utf8), 6u);
  EXPECT_EQ(posix::PathUnits("\xE8\xA1\xA8\xE8\xA1\xA8", utf8), 2u);
  EXPECT_EQ(posix::PathUnits("\xF0\x9F\x98\x80", utf8), 2u);  // a surrogate pair
  EXPECT_EQ(posix::PathUnits("\xE8\xA1", utf8), 2u);  // a broken sequence
  posix::TextRules sjis = posix::AsciiRules(posix::Charset::kDoubleByte);
  sjis.lead_bytes[0x95] = true;
  EXPECT_EQ(posix::PathUnits("\x95\x5C\x95\x5C", sjis), 2u);
  EXPECT_EQ(posix::PathUnits("a\x95", sjis), 2u);  // a lone lead byte
}

}  // namespace
