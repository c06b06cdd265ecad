// The POSIX backend's conversions between the disk's bytes and UTF-16:
// every name spells back to its own bytes, and the "ANSI" text never gets
// a look-alike.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/posix/unix_path.h"
#include "platform/posix/wide_conversion.h"

namespace {

TEST(WideConversionTest, NamesSpellBackToTheirOwnBytes) {
  struct Case {
    const char* charset;
    std::string bytes;
    std::u16string wide;
  } cases[] = {
      {"UTF-8", "caf\xC3\xA9", u"caf\u00E9"},
      {"UTF-8", "\xF0\x9F\x98\x80", u"\U0001F600"},
      // Bytes of no valid sequence each become an escape of their own:
      // a lone lead, a truncated sequence, an overlong form, a surrogate.
      {"UTF-8", "bad\xFF.txt", u"bad\xDCFF.txt"},
      {"UTF-8", "\xE8\xA1", u"\xDCE8\xDCA1"},
      {"UTF-8", "\xC0\xAF", u"\xDCC0\xDCAF"},
      {"UTF-8", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
      // The C locale's names: every byte a character of its own.
      {"ISO-8859-1", "caf\xE9\xFF", u"caf\u00E9\u00FF"},
      // Code page 932: 0x5C is the backslash, a pair is one character, and
      // a byte that begins no character is escaped.
      {"CP932", "\x95\x5C\\", u"\u8868\\"},
      {"CP932", "\x83\x41\x80", u"\u30A2\xDC80"},
      {"CP932", "\xFD", u"\xDCFD"},
      // An ASCII start, then a pair: the start is kept, the pair converted.
      {"CP932", "ab\x95\x5C", u"ab\u8868"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(posix::WideFromBytes(c.bytes, c.charset), c.wide)
        << c.charset << " " << c.bytes;
    bool lossless = false;
    EXPECT_EQ(posix::BytesFromWide(c.wide, c.charset, true, &lossless),
              c.bytes) << c.charset << " " << c.bytes;
    EXPECT_TRUE(lossless) << c.charset << " " << c.bytes;
  }
}

TEST(WideConversionTest, AnsiTextHasNoLookAlikes) {
  struct Case {
    const char* charset;
    std::u16string wide;
    std::string ansi;
    bool lossless;
  } cases[] = {
      {"CP932", u"x\u00A5", "x?", false},      // a yen sign is no backslash
      {"CP932", u"\uFF3C", "\x81\x5F", true},  // CP932's own full-width one
      {"CP932", u"\uD55C\uAD6D", "??", false},
      {"ISO-8859-1", u"a\uFF02b", "a?b", false},
      {"ISO-8859-1", u"\u00E9", "\xE9", true},
      {"UTF-8", u"\U0001F600", "\xF0\x9F\x98\x80", true},
      // An escaped byte is no character: "?" in the shown text ...
      {"UTF-8", u"bad\xDCFF", "bad?", false},
      // ... and so is a surrogate that no conversion made.
      {"UTF-8", u"\xD800x", "?x", false},
  };
  for (const Case& c : cases) {
    bool lossless = !c.lossless;
    EXPECT_EQ(posix::BytesFromWide(c.wide, c.charset, false, &lossless),
              c.ansi) << c.charset << " " << c.ansi;
    EXPECT_EQ(lossless, c.lossless) << c.charset << " " << c.ansi;
  }
}

TEST(WideConversionTest, SystemNamesSpellBackToTheirBytes) {
  struct Case {
    std::string bytes;
    std::u16string system;  // empty: the name serves as it is
  } cases[] = {
      {"plain.txt", u""},
      {"bad\xFF", u""},  // already escaped by its conversion
      {"back\\slash", u"back\xDC5Cslash"},
      {"a*b?c", u"a\xDC2A" u"b\xDC3F" u"c"},
      {"q\"<>|", u"q\xDC22\xDC3C\xDC3E\xDC7C"},
      {"tab\tnl\n", u"tab\xDC09nl\xDC0A"},
      // The neighbours of the marks, and units past ASCII whose low byte
      // is a mark's (U+015C, U+017C), serve as they are.
      {"eq=;^{}~'", u""},
      {"\xC5\x9C\xC5\xBC", u""},
      // Past the units a step the check takes at a time.
      {"a-plain-name-longer-than-sixteen|", u"a-plain-name-longer-than-sixteen\xDC7C"},
      // 0x5C as the second byte of a character is no backslash.
      {"\x95\x5C", u""},
  };
  for (const Case& c : cases) {
    const char* charset = c.bytes == "\x95\x5C" ? "CP932" : "UTF-8";
    std::u16string name = posix::WideFromBytes(c.bytes, charset);
    std::u16string system = posix::SystemNameOf(name);
    EXPECT_EQ(system, c.system) << c.bytes;
    bool lossless = false;
    EXPECT_EQ(posix::BytesFromWide(system.empty() ? name : system, charset,
                                   true, &lossless),
              c.bytes);
    EXPECT_TRUE(lossless) << c.bytes;
  }
  // An escape of a slash or a NUL, which no name holds, gives no byte.
  bool lossless = true;
  EXPECT_EQ(posix::BytesFromWide(u"a\xDC2F\xDC00", "UTF-8", true, &lossless),
            "a??");
  EXPECT_FALSE(lossless);
}

TEST(WideConversionTest, AssignReusesTheEntrysText) {
  std::u16string wide = u"a longer name than the next one";
  posix::AssignWideFromBytes("x\xFFy", 3, "UTF-8", wide);
  EXPECT_EQ(wide, u"x\xDCFFy");
}

TEST(UnixPathTest, DrivePathsBecomeUnixPathsAndBadCharactersFail) {
  posix::NameText names;
  names.charset = "UTF-8";
  names.rules = posix::AsciiRules(posix::Charset::kUtf8);
  struct Case {
    std::u16string dos;
    std::uint32_t error;
    std::string unix_path;
  } cases[] = {
      {u"Z:\\", 0, "/"},
      {u"Z:\\srv\\a b\\", 0, "/srv/a b/"},
      {u"\\\\?\\z:\\x\\~{}", 0, "/x/~{}"},
      {u"Z:\\caf\u00E9\\x", 0, "/caf\xC3\xA9/x"},
      {u"Z:\\bad\xDCFF\\", 0, "/bad\xFF/"},
      {u"C:\\x", platform::kErrorPathNotFound, ""},
      {u"Z:\\a*b", platform::kErrorInvalidName, ""},
      {u"Z:\\a?b", platform::kErrorInvalidName, ""},
      {u"Z:\\a\"b", platform::kErrorInvalidName, ""},
      {u"Z:\\a<b", platform::kErrorInvalidName, ""},
      {u"Z:\\a>b", platform::kErrorInvalidName, ""},
      {u"Z:\\a|b", platform::kErrorInvalidName, ""},
      {u"Z:\\a\tb", platform::kErrorInvalidName, ""},
      {u"Z:\\\u00E9\\a|b", platform::kErrorInvalidName, ""},
  };
  for (const Case& c : cases) {
    std::string unix_path;
    std::uint32_t error = posix::UnixPathOf(c.dos, names, unix_path);
    EXPECT_EQ(error, c.error) << c.unix_path;
    if (c.error == 0) {
      EXPECT_EQ(unix_path, c.unix_path);
    }
  }
}

}  // namespace
