// The console: every text decoded by the code page its bytes are in, a
// character that a 128-byte piece cuts off carried over whole, and
// standard error decided on its own handle.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "run/output_writer.h"
#include "run/settings.h"
#include "text/whole_characters.h"
#include "text/wide_text.h"

namespace {

TEST(WholeCharactersTest, TheCutIsFoundFromTheFirstByte) {
  struct Case {
    const char* bytes;
    bool utf8;
    std::size_t whole;
  } cases[] = {
      {"\x93\xFA", false, 2},          // 日: FA is a lead byte too
      {"\x93\xFA\x93\xFA", false, 4},  // 日日
      {"a\x93\xFA\x93", false, 3},     // a日 and a lead byte cut off
      {"\x93", false, 0},
      {"\xB1\x82", false, 1},          // ｱ (single), then a lead byte
      {"ab", false, 2},
      {"\xE6\x97\xA5", true, 3},       // 日 in UTF-8
      {"a\xE6\x97", true, 1},          // a sequence cut off
      {"\xF0\x9F\x98", true, 0},       // an emoji cut off
      {"\xA5x", true, 2},              // junk stands alone
      {"\xE6x\xE6", true, 2},          // broken, then cut off
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    text::CharacterRules rules =
        c.utf8 ? text::Utf8Rules() : text::JapaneseRules();
    EXPECT_EQ(text::WholeCharacterLength(bytes.data(), bytes.size(), rules),
              c.whole)
        << bytes;
  }
}

TEST(WholeCharactersTest, ASingleBytePageCutsAnywhere) {
  fake::Reset();
  std::string bytes = "caf\xE9\x93";
  EXPECT_EQ(text::WholeCharacterLength(bytes.data(), bytes.size(),
                                       text::AnsiRules()),
            bytes.size());
}

class ConsoleTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    run::ResetRunState();
    fake::Platform().output_kind = platform::OutputKind::kCharacter;
    fake::Platform().console = true;
  }
  // A run with /U leaves the shown encoding UTF-8: back to a new
  // process's for the tests that follow.
  void TearDown() override {
    fake::Reset();
    text::SetShownEncoding(text::ShownEncoding::kAnsi);
  }
  // Whether the console was given a byte that is no whole character (the
  // fake shows it as U+DC80 + byte).
  static bool HasBrokenBytes(const std::u16string& shown) {
    for (char16_t unit : shown)
      if (unit >= 0xDC80 && unit <= 0xDCFF) return true;
    return false;
  }
};

TEST_F(ConsoleTextTest, ACharacterCutOffByAPieceIsCarriedOverWhole) {
  fake::Platform().code_page_932 = true;
  const std::u16string kanji(70, u'\u65E5');  // 日, 93 FA
  struct Case {
    std::u16string name;
    std::vector<std::size_t> writes;  // UTF-16 units each console write
  } cases[] = {
      // 128 bytes hold "a" and 63 日 and the lead byte of the next.
      {u"a" + kanji + u".txt", {64, 7 + 4 + 2}},
      // 128 bytes are 64 日 whole: the last byte FA is a trail byte here,
      // whatever it would be alone.
      {kanji + u".txt", {64, 6 + 4 + 2}},
  };
  for (const Case& c : cases) {
    fake::Reset();
    run::ResetRunState();
    fake::Platform().code_page_932 = true;
    fake::Platform().output_kind = platform::OutputKind::kCharacter;
    fake::Platform().console = true;
    std::string line = fake::Ansi(c.name);
    run::WriteLine(line);
    EXPECT_EQ(fake::Platform().console_output, c.name + u"\r\n");
    EXPECT_FALSE(HasBrokenBytes(fake::Platform().console_output));
    EXPECT_EQ(fake::Platform().writes, c.writes);
    EXPECT_EQ(fake::Platform().output, "");
  }
}

TEST_F(ConsoleTextTest, OneLineMixesTheCodePagesOfItsTexts) {
  // A Western system: the name is 1252 text, the rest of the line 932.
  run::AppendText("caf\xE9", 4);
  run::AppendText(" \x93\xFA\x96\x7B", 5, platform::kJapaneseCodePage);
  run::EndWrite();
  EXPECT_EQ(fake::Platform().console_output, u"caf\u00E9 \u65E5\u672C");
}

TEST_F(ConsoleTextTest, TheHelpIs932WithTheProgramsNameAsShown) {
  fake::Platform().module_file_name = "C:\\tools\\caf\xE9.exe";
  EXPECT_EQ(fake::RunWithCommandLine("caf\xE9.exe /?"), 0);
  const std::u16string& shown = fake::Platform().console_output;
  EXPECT_NE(shown.find(u"caf\u00E9 [/T] [/S[n]] [\u57FA\u6E96\u30C7\u30A3"
                       u"\u30EC\u30AF\u30C8\u30EA]"),
            std::u16string::npos);
  EXPECT_NE(shown.find(u"( \"caf\u00E9.exe\" is not original name )"),
            std::u16string::npos);
  EXPECT_FALSE(HasBrokenBytes(shown));
}

TEST_F(ConsoleTextTest, StandardErrorIsDecidedOnItsOwnHandle) {
  // The report's texts are 932 on a Western system too, and the console
  // gets them before any OEM conversion.
  const std::u16string report =
      u"EConvertError \u304C\u30E2\u30B8\u30E5\u30FC\u30EB dirsweep.exe "
      u"\u306E 00401A2B \u3067\u767A\u751F\u3057\u307E\u3057\u305F\u3002\r\n"
      u"'99999999999' \u306F\u6574\u6570\u3067\u306F\u3042\u308A\u307E"
      u"\u305B\u3093.\r\n\r\n";
  for (bool error_console : {true, false}) {
    fake::Reset();
    run::ResetRunState();
    fake::Platform().console = false;  // standard output into a file
    fake::Platform().error_console = error_console;
    EXPECT_EQ(fake::RunWithCommandLine("dirsweep.exe /L99999999999"), 1);
    EXPECT_EQ(fake::Platform().error_console_output,
              error_console ? report : u"");
    EXPECT_EQ(fake::Platform().error_output.empty(), error_console);
  }
}

// The notice's words by system and options: Japanese on a Japanese system
// and among UTF-8 output, English (ASCII) elsewhere. On a console each part
// is decoded by its own page; into a file the bytes go as they are.
struct NoticeCase {
  bool code_page_932;
  const char* options;
  const char* path;             // the unsearchable directory, as created
  std::u16string shown_path;    // as the console shows it
  std::u16string words;         // after the path, as the console shows it
  std::string file_bytes;       // the whole notice into a file
};

const std::u16string kJapaneseWords =
    u" \u3092\u691C\u7D22\u3067\u304D\u307E\u305B\u3093\u3002"
    u"I/O \u30A8\u30E9\u30FC (5).\r\n";

const NoticeCase kNoticeCases[] = {
    {false, "", "C:\\work\\caf\xE9", u"C:\\work\\caf\u00E9\\",
     u" cannot be searched. I/O error (5).\r\n",
     "C:\\work\\caf\xE9\\ cannot be searched. I/O error (5).\r\n"},
    {false, " /U", "C:\\work\\caf\xE9", u"C:\\work\\caf\u00E9\\",
     kJapaneseWords,
     "C:\\work\\caf\xC3\xA9\\ \xE3\x82\x92\xE6\xA4\x9C\xE7\xB4\xA2"
     "\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93"
     "\xE3\x80\x82I/O \xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC (5).\r\n"},
    {true, "", "C:\\work\\\x93\xFA", u"C:\\work\\\u65E5\\",
     kJapaneseWords,
     "C:\\work\\\x93\xFA\\ \x82\xF0\x8C\x9F\x8D\xF5\x82\xC5\x82\xAB"
     "\x82\xDC\x82\xB9\x82\xF1\x81\x42I/O \x83\x47\x83\x89\x81\x5B"
     " (5).\r\n"},
    {true, " /U", "C:\\work\\\x93\xFA", u"C:\\work\\\u65E5\\",
     kJapaneseWords,
     "C:\\work\\\xE6\x97\xA5\\ \xE3\x82\x92\xE6\xA4\x9C\xE7\xB4\xA2"
     "\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93"
     "\xE3\x80\x82I/O \xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC (5).\r\n"},
};

TEST_F(ConsoleTextTest, TheNoticeSpeaksTheSystemsLanguageInEachItsPage) {
  for (const NoticeCase& c : kNoticeCases) {
    for (bool error_console : {true, false}) {
      fake::Reset();
      run::ResetRunState();
      text::SetShownEncoding(text::ShownEncoding::kAnsi);
      fake::Platform().code_page_932 = c.code_page_932;
      fake::Platform().error_console = error_console;
      fake::AddFile(std::string(c.path) + "\\x.txt");
      fake::FailSearches(c.path, 5);
      EXPECT_EQ(
          fake::RunWithCommandLine(std::string("dirsweep.exe") + c.options),
          0);
      SCOPED_TRACE(std::string(c.options) + (c.code_page_932 ? " 932" : ""));
      EXPECT_EQ(fake::Platform().error_console_output,
                error_console ? c.shown_path + c.words : u"");
      EXPECT_EQ(fake::Platform().error_output,
                error_console ? "" : c.file_bytes);
    }
  }
}

}  // namespace
