// The brief and the detailed help: their layout counted in bytes, the names
// taken from the module file name, the defaults they show, and how the
// lines are written.
#include "main/help_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "run/settings.h"

namespace {

// "文字。" in code page 932.
const std::string kCharacters = "\x95\xB6\x8E\x9A\x81\x42";
const std::string kVersionLine =
    "\"dirsweep.exe\" for command-prompt of WindowsXP  version 1.5";
const std::string kAuthorship = "Written by the dirsweep developers.";

std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find("\r\n", start)) !=
                        std::string::npos;
       start = end + 2)
    lines.push_back(output.substr(start, end - start));
  EXPECT_EQ(start, output.size()) << "the output ends with CR LF";
  return lines;
}

// The output of a run of |command_line| that must end with exit code 0.
std::string Help(const std::string& command_line,
                 const std::string& module = "C:\\tools\\dirsweep.exe",
                 bool code_page_932 = false) {
  fake::Reset();
  fake::Platform().module_file_name = module;
  fake::Platform().code_page_932 = code_page_932;
  EXPECT_EQ(fake::RunWithCommandLine(command_line), 0) << command_line;
  return fake::Platform().output;
}

struct Layout {
  int entries = 0;        // first lines of a parameter's entry
  int continuations = 0;  // lines that go on with an entry's description
};

// Checks every entry line and continuation line by its bytes: an entry is
// one blank, the notation (which holds no blank), blanks up to byte 19 and
// the description from byte 20; a continuation is 20 blanks and the text.
Layout CheckLayout(const std::vector<std::string>& lines) {
  Layout layout;
  for (const std::string& line : lines) {
    if (line.compare(0, 2, " [") == 0) {
      ++layout.entries;
      std::size_t notation_end = line.find(' ', 1);
      EXPECT_LE(notation_end, 20u) << line;
      EXPECT_EQ(line.find_first_not_of(' ', notation_end), 20u) << line;
    } else if (line.compare(0, 2, "  ") == 0) {
      ++layout.continuations;
      EXPECT_EQ(line.find_first_not_of(' '), 20u) << line;
    }
  }
  return layout;
}

TEST(HelpTextTest, BriefHelpPutsEveryDescriptionAtByte20) {
  Layout layout = CheckLayout(Lines(Help("dirsweep.exe /?")));
  EXPECT_EQ(layout.entries, 9);
  EXPECT_EQ(layout.continuations, 0);
}

TEST(HelpTextTest, DetailedHelpContinuesEntriesAfter20Blanks) {
  Layout layout = CheckLayout(Lines(Help("dirsweep.exe /??")));
  EXPECT_EQ(layout.entries, 9);
  EXPECT_EQ(layout.continuations, 13);
}

TEST(HelpTextTest, EveryBriefFormGivesTheSameBytes) {
  std::string brief = Help("dirsweep.exe /?");
  for (const char* form : {"-?", "+?", "/help", "/HELP", "-Help", "+help"})
    EXPECT_EQ(Help(std::string("dirsweep.exe ") + form), brief) << form;
  std::string detailed = Help("dirsweep.exe /??");
  for (const char* form : {"-??", "+??", "/???x"})
    EXPECT_EQ(Help(std::string("dirsweep.exe ") + form), detailed) << form;
  EXPECT_NE(brief, detailed);
}

// The brief help is the detailed one without the explanations, plus the
// line that points to /??.
TEST(HelpTextTest, BriefLinesStandInTheDetailedHelpInTheirOrder) {
  std::vector<std::string> brief = Lines(Help("dirsweep.exe /?"));
  std::vector<std::string> detailed = Lines(Help("dirsweep.exe /??"));
  ASSERT_EQ(brief.size(), 18u);
  ASSERT_EQ(detailed.size(), 44u);
  EXPECT_EQ(brief[6].compare(0, 20, " [/??]              "), 0) << brief[6];
  brief.erase(brief.begin() + 6);
  std::size_t next = 0;
  for (const std::string& line : brief) {
    while (next < detailed.size() && detailed[next] != line) ++next;
    EXPECT_LT(next, detailed.size()) << "missing or out of order: " << line;
    ++next;
  }
}

TEST(HelpTextTest, EndsWithTheVersionAndTheAuthorship) {
  for (const char* request : {"/?", "/??"}) {
    std::vector<std::string> lines =
        Lines(Help(std::string("dirsweep.exe ") + request));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "");
    EXPECT_EQ(lines[lines.size() - 2], kVersionLine);
    EXPECT_EQ(lines.back(), kAuthorship);
  }
}

// On the console every write operation reaches the screen on its own, so
// the writes show the version line's two pieces.
TEST(HelpTextTest, VersionLineIsWrittenInTwoPieces) {
  fake::Reset();
  fake::Platform().output_kind = platform::OutputKind::kCharacter;
  ASSERT_EQ(fake::RunWithCommandLine("dirsweep.exe /?"), 0);
  const std::string& output = fake::Platform().output;
  std::size_t at = output.find(kVersionLine);
  ASSERT_NE(at, std::string::npos);
  std::vector<std::size_t> from_version;
  std::size_t offset = 0;
  for (std::size_t size : fake::Platform().writes) {
    if (offset >= at) from_version.push_back(size);
    offset += size;
  }
  ASSERT_GE(from_version.size(), 2u);
  EXPECT_EQ(from_version[0], 46u);  // "\"dirsweep.exe\" ... WindowsXP"
  EXPECT_EQ(from_version[1], 15u);  // "  version 1.5" and CR LF
}

TEST(HelpTextTest, NamesComeFromTheModuleFileName) {
  struct Case {
    const char* module;
    bool code_page_932;
    std::string base_name;
    std::string renamed;  // the line that names a renamed file; "" if none
  } cases[] = {
      {"C:\\tools\\dirsweep.exe", false, "dirsweep", ""},
      {"C:\\tools\\DIRSWEEP.EXE", false, "DIRSWEEP", ""},
      {"C:\\tools\\DS.EXE", false, "DS",
       " ( \"DS.EXE\" is not original name )"},
      {"C:\\tools\\my.tool.exe", false, "my.tool",
       " ( \"my.tool.exe\" is not original name )"},
      {"C:ds.exe", false, "ds", " ( \"ds.exe\" is not original name )"},
      {"dirsweep", false, "dirsweep",
       " ( \"dirsweep\" is not original name )"},
      // 表 (0x95 0x5C) ends in a trail byte that is no backslash...
      {"C:\\tools\\\x95\x5C" "ds.exe", true, "\x95\x5C" "ds",
       " ( \"\x95\x5C" "ds.exe\" is not original name )"},
      // ...except in a single-byte code page.
      {"C:\\tools\\\x95\x5C" "ds.exe", false, "ds",
       " ( \"ds.exe\" is not original name )"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines =
        Lines(Help("x /?", c.module, c.code_page_932));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(run::Settings().program_base_name, c.base_name) << c.module;
    EXPECT_EQ(lines[3].substr(0, c.base_name.size() + 6),
              c.base_name + " [/T] ")
        << c.module;
    EXPECT_EQ(lines[4], c.base_name + " [/?[?]]") << c.module;
    EXPECT_EQ(run::Settings().usage_text, lines[3] + "\r\n" + lines[4]);
    std::string before_last = lines[lines.size() - 2];
    EXPECT_EQ(before_last, c.renamed.empty() ? kVersionLine : c.renamed)
        << c.module;
  }
}

TEST(HelpTextTest, WidthsShownAreTheDefaultsWhateverTheOptions) {
  std::string plain = Help("dirsweep.exe /??");
  EXPECT_EQ(Help("dirsweep.exe /S5 /L30 /??"), plain);
  EXPECT_EQ(run::Settings().size_width, 9);
  EXPECT_EQ(run::Settings().name_width, 12);
  EXPECT_NE(plain.find(" 9" + kCharacters + "\r\n"), std::string::npos);
  EXPECT_NE(plain.find(" 12" + kCharacters), std::string::npos);
  EXPECT_TRUE(fake::Platform().find_patterns.empty()) << "no listing";
}

}  // namespace
