// C1 controls and the Unicode line and paragraph separators in a name are
// shown as "?" wherever the output is Unicode (/U, an ANSI code page of
// UTF-8, the console), judged on the name's UTF-16 units; output in the
// ANSI code page keeps what its conversion gives.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "text/unicode_text.h"

namespace {

TEST(UnicodeOnlyControlTest, C1ControlsAndTheTwoSeparatorsOnly) {
  struct Case {
    char16_t unit;
    bool control;
  } cases[] = {
      {0x7F, false},  {0x80, true},   {0x85, true},    // NEL
      {0x9B, true},                                    // CSI
      {0x9F, true},   {0xA0, false},  {0x2027, false},
      {0x2028, true}, {0x2029, true}, {0x202A, false},
      {u'a', false},  {0x0A, false},  // C0 controls are the walk's own rule
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::IsUnicodeOnlyControl(c.unit), c.control)
        << std::hex << static_cast<unsigned>(c.unit);
}

// Where the listing goes and in which code page, and what it shows of the
// names below.
struct OutputCase {
  const char* what;
  bool code_page_932;
  bool code_page_utf8;
  bool console;
  const char16_t* option;
  // The lines as bytes (file output) or as the console's UTF-16.
  std::string file_lines;
  std::u16string console_lines;
};

// A case is printed by its name: its bytes hold pointers, which differ
// from build to build.
void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.what; }

class UnicodeControlsTest : public ::testing::TestWithParam<OutputCase> {};

// A NEL in a directory's name and in a file's, the two separators, a CSI,
// the first and last C1 control; DEL and a no-break space are shown as any
// character of the output's encoding.
void AddNames() {
  fake::AddFile(u"C:\\work\\s\u0085t\\in.txt");
  fake::AddFile(u"C:\\work\\a\u0085b\u2028c\u2029d.txt");
  fake::AddFile(u"C:\\work\\e\u009B2J\u0080\u009F.txt");
  fake::AddFile(u"C:\\work\\f\u007F\u00A0.txt");
}

TEST_P(UnicodeControlsTest, NamesShowThemAsQuestionMarksWhereUnicode) {
  const OutputCase& c = GetParam();
  fake::Reset();
  fake::Platform().code_page_932 = c.code_page_932;
  fake::Platform().code_page_utf8 = c.code_page_utf8;
  if (c.console) {
    fake::Platform().console = true;
    fake::Platform().output_kind = platform::OutputKind::kCharacter;
  }
  AddNames();
  EXPECT_EQ(fake::RunWithCommandLine(std::u16string(u"dirsweep.exe /R ") +
                                     c.option),
            0);
  EXPECT_EQ(fake::Platform().output, c.file_lines);
  EXPECT_EQ(fake::Platform().console_output, c.console_lines);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, UnicodeControlsTest,
    ::testing::Values(
        OutputCase{"utf8_option_in_1252", false, false, false, u"/U",
                   "s?t\\in.txt\r\na?b?c?d.txt\r\ne?2J??.txt\r\n"
                   "f\x7F\xC2\xA0.txt\r\n",
                   u""},
        OutputCase{"utf8_option_in_932", true, false, false, u"/U",
                   "s?t\\in.txt\r\na?b?c?d.txt\r\ne?2J??.txt\r\n"
                   "f\x7F\xC2\xA0.txt\r\n",
                   u""},
        OutputCase{"ansi_code_page_utf8", false, true, false, u"",
                   "s?t\\in.txt\r\na?b?c?d.txt\r\ne?2J??.txt\r\n"
                   "f\x7F\xC2\xA0.txt\r\n",
                   u""},
        // The console is given UTF-16 whatever the page.
        OutputCase{"console_in_1252", false, false, true, u"", "",
                   u"s?t\\in.txt\r\na?b?c?d.txt\r\ne?2J??.txt\r\n"
                   u"f\u007F\u00A0.txt\r\n"},
        OutputCase{"console_in_932", true, false, true, u"", "",
                   u"s?t\\in.txt\r\na?b?c?d.txt\r\ne?2J??.txt\r\n"
                   u"f\u007F?.txt\r\n"},
        OutputCase{"console_with_utf8_option", true, false, true, u"/U", "",
                   u"s?t\\in.txt\r\na?b?c?d.txt\r\ne?2J??.txt\r\n"
                   u"f\u007F\u00A0.txt\r\n"},
        // A file in the ANSI code page: its conversion, unchanged.
        OutputCase{"file_in_1252", false, false, false, u"",
                   "s?t\\in.txt\r\na?b?c?d.txt\r\ne?2J??.txt\r\n"
                   "f\x7F\xA0.txt\r\n",
                   u""},
        OutputCase{"file_in_932", true, false, false, u"",
                   "s?t\\in.txt\r\na?b?c?d.txt\r\ne?2J??.txt\r\n"
                   "f\x7F?.txt\r\n",
                   u""}),
    [](const ::testing::TestParamInfo<OutputCase>& info) {
      return std::string(info.param.what);
    });

}  // namespace
