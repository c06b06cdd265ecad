// Splitting the command line into parameters.
#include "run/parameters.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "run/settings.h"
#include "text/byte_text.h"

namespace {

using Words = std::vector<std::string>;

class SplitCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    // The code page is chosen before the lead bytes are set up, so that 0x95 counts as the first
    // byte of a two-byte character.
    fake::Platform().code_page_932 = true;
    text::InitializeLeadBytes();
  }
};

// A quoted piece joins whatever touches it, so ab"c d"e is one word. An empty pair standing alone
// yields no word, yet an empty line still yields one empty word, in the program name's place.
TEST_F(SplitCommandLineTest, SplitsLikeTheCommandPrompt) {
  struct Case {
    const char* name;
    std::string line;
    Words words;
  } cases[] = {
      {"name alone", "dirsweep", {"dirsweep"}},
      {"blanks and tabs separate", "ds  a\tb", {"ds", "a", "b"}},
      {"control bytes separate", "ds a\x01" "b\x1F" "c", {"ds", "a", "b", "c"}},
      {"quotes keep blanks and vanish", "ds \"C:\\My Files\\\" x",
       {"ds", "C:\\My Files\\", "x"}},
      {"quoted and plain pieces join", "ds ab\"c d\"e", {"ds", "abc de"}},
      {"an empty pair gives no parameter", "ds \"\" x", {"ds", "x"}},
      {"pairs and the blanks after them", "ds \"\" \"\"  x", {"ds", "x"}},
      {"a pair inside a word is dropped", "ds a\"\"b", {"ds", "ab"}},
      {"an unclosed quote runs to the end", "ds \"a b", {"ds", "a b"}},
      {"a lone quote at the end gives nothing", "ds a \"", {"ds", "a"}},
      {"a quoted program name", "\"C:\\a b\\ds.exe\" /S", {"C:\\a b\\ds.exe", "/S"}},
      {"trailing blanks", "ds a   ", {"ds", "a"}},
      {"a NUL ends the line", std::string("ds a\0b", 6), {"ds", "a"}},
      // 表 is 0x95 0x5C: one character, kept whole.
      {"a trail byte 0x5C stays in its character", "ds \x95\x5C\\ y",
       {"ds", "\x95\x5C\\", "y"}},
      {"empty line", "", {""}},
  };
  for (const Case& c : cases) {
    Words words;
    // The split works on wide text, where 0x95 0x5C is a single character whose second byte can't
    // be taken for a backslash. The words are turned back into bytes for the comparison.
    for (const auto& word : run::SplitCommandLine(fake::Wide(c.line)))
      words.push_back(fake::Ansi(word));
    EXPECT_EQ(words, c.words) << c.name;
  }
}

TEST_F(SplitCommandLineTest, ParametersKeepWhatTheCodePageCannotShow) {
  // é is not in code page 932: shown as "?", typed as it is.
  fake::Platform().wide_command_line = u"ds caf\u00E9 caf?";
  // The run state is reset after the command line is set, so the parameters are read from the new
  // line.
  run::ResetRunState();
  // As bytes, the first parameter reads just like the second one was typed. Only the wide form
  // tells the two apart, so a name that must reach the right file has to be taken from there.
  EXPECT_EQ(run::ParameterText(1), "caf?");
  EXPECT_EQ(run::ParameterWide(1), u"caf\u00E9");
  EXPECT_EQ(run::ParameterWide(2), u"caf?");
}

TEST_F(SplitCommandLineTest, ParametersCountAfterTheProgramName) {
  fake::Platform().command_line = "ds.exe  one \"two three\"";
  fake::Platform().module_file_name = "C:\\bin\\dirsweep.exe";
  run::ResetRunState();
  EXPECT_EQ(run::ParameterCount(), 2);
  // Parameter 0 is the module's file name, not the "ds.exe" typed on the command line.
  EXPECT_EQ(run::ParameterText(0), "C:\\bin\\dirsweep.exe");
  EXPECT_EQ(run::ParameterText(1), "one");
  EXPECT_EQ(run::ParameterText(2), "two three");
  // An index past the last parameter or below zero gives an empty string rather than a failure, so
  // callers can't tell it from an empty parameter without the count.
  EXPECT_EQ(run::ParameterText(3), "");
  EXPECT_EQ(run::ParameterText(-1), "");
}

TEST_F(SplitCommandLineTest, NoParameters) {
  fake::Platform().command_line = "ds.exe   ";
  run::ResetRunState();
  // Blanks after the program name don't start a parameter.
  EXPECT_EQ(run::ParameterCount(), 0);
}

TEST_F(SplitCommandLineTest, HandedOverArgumentsStayWhole) {
  // A system that passes an argument vector: quotes, blanks and slashes
  // inside an argument are that parameter's own, and the command line is
  // not split at all.
  fake::Platform().command_line = "ds.exe /S /T";
  fake::Platform().arguments = {u"ds", u"Z:\\dir", u"a.txt\" /T /S \"",
                                u"two words"};
  run::ResetRunState();
  // The vector's first element is the program name, so four elements make three parameters.
  // Splitting the command line would have given two.
  ASSERT_EQ(run::ParameterCount(), 3);
  EXPECT_EQ(run::ParameterWide(1), u"Z:\\dir");
  EXPECT_EQ(run::ParameterText(2), "a.txt\" /T /S \"");
  EXPECT_EQ(run::ParameterText(3), "two words");
}

}  // namespace
