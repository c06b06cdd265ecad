// Composing listing lines: the columns in the asked order, the quotes, the
// filling blanks and the trim.
#include "listing/listing_line.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "listed_entry.h"
#include "main/listing_output.h"
#include "listing/file_fields.h"
#include "run/output_writer.h"
#include "run/settings.h"
#include "text/byte_text.h"

namespace {

class ListingLineTest : public ::testing::Test {
 protected:
  // The fake platform and the run state are reset before anything else, because what follows
  // writes into both. Only then are the tree and its directories put in place.
  void SetUp() override {
    fake::Reset();
    run::ResetRunState();
    // Fixing the digit group symbol makes expectations such as "1,000" independent of the regional
    // settings of the machine.
    listing::SetDigitGroupSymbol(',');
    text::InitializeLeadBytes();
    // The worked tree: C:\data with a.txt and annual-report.txt, sub with
    // b.txt, sub\deep with c.txt.
    fake::AddFile("C:\\data\\sub\\deep\\c.txt", 5);
    // The sizes 5, 80, 12 and 300 differ in their digit counts, so the size column's alignment
    // shows in the expected lines.
    fake::AddFile("C:\\data\\sub\\b.txt", 80);
    fake::AddFile("C:\\data\\a.txt", 12);
    fake::AddFile("C:\\data\\annual-report.txt", 300);
    // The base carries its closing backslash, while the fake's current directory has none. Walk
    // appends one when it copies that directory into the settings.
    settings().base_dir_wide = u"C:\\data\\";
    fake::Platform().current_directory = "C:\\data";
  }
  // This is a reference to the run's settings, not a copy: what one case assigns stays in force
  // for the next until SetUp runs again.
  run::ListSettings& settings() { return run::Settings(); }

  // The line of the file |name| of the worked tree's base directory.
  std::string Line(const std::string& name) {
    listing::LineComposer composer;
    platform::FindEntry entry = fake::EntryAt("C:\\data\\" + name);
    listing::ComposeListingLine(
        settings(), listing::MakeWalkedDirectory(u"C:\\data\\"),
        fake::ListedEntry(entry, name), composer);
    return listing::LineBytes(composer.line);
  }

  // The lines of the whole tree as the walk writes them.
  std::vector<std::string> Walk() {
    // Clearing first lets a test call Walk repeatedly and get only the lines of the latest call.
    fake::Platform().output.clear();
    // The current directory is derived anew on each call, so a case changes it by setting the fake
    // platform's value alone.
    settings().current_dir_wide =
        fake::Wide(fake::Platform().current_directory + "\\");
    program::WriteListing(settings());
    // The writer may still hold the last bytes of the listing, so they are flushed before the
    // output is read.
    run::FlushOutput();
    return fake::OutputLines();
  }
};

using Lines = std::vector<std::string>;

// With the default width of 12, "c.txt" gets 7 filling blanks and 1 separating blank, and the 17
// characters of "annual-report.txt" get the separator alone. Quotes don't count towards the width.
// A size of 5 in its 9 columns adds 8 blanks, which makes the 16 before it in the "ZS" case. Files
// of subdirectories come before those of the directory itself.
TEST_F(ListingLineTest, WorkedTreeInEveryPathForm) {
  struct Case {
    const char* name;
    const char* order;
    bool relative_to_base, relative_to_current, quote;
    const char* current_directory;
    Lines lines;
  } cases[] = {
      {"absolute", "Z", false, false, false, "C:\\data",
       {"C:\\data\\sub\\deep\\c.txt", "C:\\data\\sub\\b.txt", "C:\\data\\a.txt",
        "C:\\data\\annual-report.txt"}},
      {"relative to the base", "Z", true, false, false, "C:\\data",
       {"sub\\deep\\c.txt", "sub\\b.txt", "a.txt", "annual-report.txt"}},
      {"relative to a current directory below", "Z", false, true, false,
       "C:\\data\\sub",
       {"deep\\c.txt", "b.txt", "..\\a.txt", "..\\annual-report.txt"}},
      {"relative to a current directory on another drive", "Z", false, true,
       false, "D:\\",
       {"C:\\data\\sub\\deep\\c.txt", "C:\\data\\sub\\b.txt", "C:\\data\\a.txt",
        "C:\\data\\annual-report.txt"}},
      {"quoted", "Z", false, false, true, "C:\\data",
       {"\"C:\\data\\sub\\deep\\c.txt\"", "\"C:\\data\\sub\\b.txt\"",
        "\"C:\\data\\a.txt\"", "\"C:\\data\\annual-report.txt\""}},
      {"name then directory", "FD", false, false, false, "C:\\data",
       {"c.txt        C:\\data\\sub\\deep\\", "b.txt        C:\\data\\sub\\",
        "a.txt        C:\\data\\", "annual-report.txt C:\\data\\"}},
      {"name then relative directory", "FD", true, false, false, "C:\\data",
       {"c.txt        sub\\deep\\", "b.txt        sub\\", "a.txt",
        "annual-report.txt"}},
      {"name then directory, quoted", "FD", false, false, true, "C:\\data",
       {"\"c.txt\"        \"C:\\data\\sub\\deep\\\"",
        "\"b.txt\"        \"C:\\data\\sub\\\"", "\"a.txt\"        \"C:\\data\\\"",
        "\"annual-report.txt\" \"C:\\data\\\""}},
      {"size after the path moves with it", "ZS", false, false, false,
       "C:\\data",
       {"C:\\data\\sub\\deep\\c.txt                5",
        "C:\\data\\sub\\b.txt               80",
        "C:\\data\\a.txt               12",
        "C:\\data\\annual-report.txt       300"}},
      {"size first keeps its own blanks", "SZ", true, false, false, "C:\\data",
       {"        5 sub\\deep\\c.txt", "       80 sub\\b.txt", "       12 a.txt",
        "      300 annual-report.txt"}},
      {"no column gives empty lines", "", false, false, false, "C:\\data",
       {"", "", "", ""}},
  };
  // Each round assigns all the settings that the cases vary, as nothing is reset between rounds.
  // The widths keep their defaults.
  for (const Case& c : cases) {
    settings().columns = fake::Columns(c.order);
    settings().relative_to_base = c.relative_to_base;
    settings().relative_to_current = c.relative_to_current;
    settings().quote_names = c.quote;
    fake::Platform().current_directory = c.current_directory;
    EXPECT_EQ(Walk(), c.lines) << c.name;
  }
}

TEST_F(ListingLineTest, NameWidthFillsOnlyWhenSomethingFollows) {
  settings().columns = fake::Columns("FT");
  settings().name_width = 0;
  // The node's key is the path in upper case, unlike the spelling given to AddFile. Hour 0 is
  // expected as 09, and second 7 as 06.
  fake::Platform().nodes[u"C:\\DATA\\A.TXT"].last_write =
      fake::FileTime(2004, 3, 15, 0, 5, 7);  // 09:05:07 in JST
  EXPECT_EQ(Line("a.txt"), "a.txt 2004/03/15 09:05:06");
  // Width 7 adds 2 filling blanks to the 5 characters of the name, and the separator makes 3.
  settings().name_width = 7;
  EXPECT_EQ(Line("a.txt"), "a.txt   2004/03/15 09:05:06");
  // The width is still 7, but the name now ends the line, so no blanks follow it.
  settings().columns = fake::Columns("TF");
  EXPECT_EQ(Line("a.txt"), "2004/03/15 09:05:06 a.txt");
}

// The width is a minimum and counts the group symbols: "1,234,567" fills 9 columns exactly, and
// "123,456,789" takes 11 even though 9 were asked for.
TEST_F(ListingLineTest, SizeIsRightAlignedToItsWidthAndNeverCut) {
  struct Case {
    std::uint64_t size;
    std::int32_t width;
    const char* line;
  } cases[] = {
      {0, 9, "        0"},
      {999, 9, "      999"},
      {1000, 9, "    1,000"},
      {1234567, 9, "1,234,567"},
      {123456789, 9, "123,456,789"},
      {1000, 12, "       1,000"},
      {1000, 0, "1,000"},
      {1000, 1, "1,000"},
  };
  settings().columns = fake::Columns("S");
  for (const Case& c : cases) {
    // Every round adds the same path, so the size is also set on the node that AddFile returns.
    fake::AddFile("C:\\data\\f", c.size).size = c.size;
    settings().size_width = c.width;
    EXPECT_EQ(Line("f"), c.line) << c.size << " in " << c.width;
  }
}

TEST_F(ListingLineTest, TrimDropsOnlyTheFillingBlanks) {
  // A name's own blanks stay, quoted or not, whatever column follows it or
  // none; the blanks that fill its width go where they end the line.
  struct Case {
    const char* order;
    bool relative, quote;
    const char* name;
    const char* line;
  } cases[] = {
      {"F", false, false, "name  ", "name  "},
      {"F", false, true, "name  ", "\"name  \""},
      {"F", false, false, "   ", "   "},
      {"FD", true, false, "name  ", "name  "},
      {"FD", false, false, "name  ", "name         C:\\data\\"},
      {"Z", false, false, "x ", "C:\\data\\x "},
      {"Z", false, false, " ", "C:\\data\\ "},
      {"Z", true, false, " ", " "},
      {"Z", true, false, "a.txt", "a.txt"},
  };
  for (const Case& c : cases) {
    settings().columns = fake::Columns(c.order);
    settings().relative_to_base = c.relative;
    settings().quote_names = c.quote;
    fake::AddFile(std::string("C:\\data\\") + c.name);
    EXPECT_EQ(Line(c.name), c.line) << "[" << c.name << "] " << c.order;
  }
}

TEST_F(ListingLineTest, PathAndNameLinesAreWrittenAsComposed) {
  // The path and the name alone are written without composing the line:
  // the bytes must be the composed line's, trailing blanks, widths and
  // names of blanks alone included; other columns beside them for contrast.
  struct Case {
    const char* order;
    std::int32_t width;
  } cases[] = {{"Z", 12}, {"Z", 0}, {"Z", 2147483647}, {"ZS", 12},
               {"DF", 12}, {"SZ", 3}};
  const char* names[] = {"a.txt", "name  ", "   ", " lead", "x y"};
  for (const Case& c : cases) {
    for (const char* name : names) {
      settings().columns = fake::Columns(c.order);
      settings().name_width = c.width;
      std::string path = std::string("C:\\data\\") + name;
      fake::AddFile(path, 7);
      std::string composed = Line(name);
      fake::Platform().output.clear();
      listing::LineComposer composer;
      platform::FindEntry entry = fake::EntryAt(path);
      std::string shown = name;
      listing::WriteListingLine(
          settings(), listing::MakeWalkedDirectory(u"C:\\data\\"),
          fake::ListedEntry(entry, shown), composer);
      run::FlushOutput();
      EXPECT_EQ(fake::Platform().output, composed + "\r\n")
          << "[" << name << "] " << c.order << " " << c.width;
    }
  }
}

TEST_F(ListingLineTest, HugeWidthsCostNoMemory) {
  settings().name_width = 2147483647;
  settings().size_width = 2147483647;
  settings().columns = fake::Columns("SF");
  listing::LineComposer composer;
  platform::FindEntry entry = fake::EntryAt("C:\\data\\a.txt");
  std::string shown = "a.txt";
  listing::ComposeListingLine(settings(),
                              listing::MakeWalkedDirectory(u"C:\\data\\"),
                              fake::ListedEntry(entry, shown), composer);
  const listing::LineBuffer& line = composer.line;
  // The size field's blanks are held as a count; the name's filling blanks
  // end the line and are trimmed away.
  EXPECT_EQ(listing::LineLength(line), 2147483647u + std::string(" a.txt").size());
  std::size_t held = 0;
  for (std::size_t i = 0; i < line.used; ++i) held += line.pieces[i].text.size();
  EXPECT_LT(held, 16u);
}

TEST_F(ListingLineTest, DirectoriesAreShownAsWalkedNeverExpandedAgain) {
  // "x." is a name of its own beside "x" when the system is asked by the
  // long-path form; expanding it again would show it as "x".
  fake::AddFile("C:\\data\\x.\\in-dot.txt");
  // "in-plain.txt" has exactly 12 characters and gets the separator alone, while the 10 of
  // "in-dot.txt" get 2 filling blanks as well.
  fake::AddFile("C:\\data\\x\\in-plain.txt");
  settings().columns = fake::Columns("FD");
  EXPECT_EQ(Walk(), (Lines{"c.txt        C:\\data\\sub\\deep\\",
                           "b.txt        C:\\data\\sub\\",
                           "in-dot.txt   C:\\data\\x.\\",
                           "in-plain.txt C:\\data\\x\\",
                           "a.txt        C:\\data\\",
                           "annual-report.txt C:\\data\\"}));
}

}  // namespace

namespace {

TEST_F(ListingLineTest, HugeWidthIsWrittenOutWithoutBeingHeld) {
  // A name width of 2147483647 with a column after the name: every blank
  // reaches the output, yet the line never holds them.
  settings().name_width = 2147483647;
  settings().columns = fake::Columns("FS");
  fake::Platform().count_only = true;
  listing::LineComposer composer;
  platform::FindEntry entry = fake::EntryAt("C:\\data\\a.txt");
  std::string shown = "a.txt";
  listing::WriteListingLine(settings(),
                            listing::MakeWalkedDirectory(u"C:\\data\\"),
                            fake::ListedEntry(entry, shown), composer);
  run::FlushOutput();
  EXPECT_EQ(fake::Platform().output_count,
            2147483647u + std::string(" ") .size() +
                std::string("       12\r\n").size());
}

}  // namespace

namespace {

TEST_F(ListingLineTest, LinesAreWrittenAsComposedWhereverTheBufferStands) {
  // A line goes straight into the writer's buffer where it has room, and
  // is appended across the pieces where it has not: the composed line's
  // bytes either way, wherever in a piece it starts, in pieces of 128
  // bytes into a file, of the backend's gathered size where it gathers,
  // and on a console (code page 932), where a character that a piece cuts
  // would show as a unit of its own.
  struct Form {
    const char* order;
    bool quote, relative;
    std::int32_t width;
  } forms[] = {{"Z", false, false, 12},  {"ZS", false, false, 12},
               {"FSTD", false, false, 12}, {"SZ", true, false, 3},
               {"DF", false, true, 12},  {"TFS", true, false, 300},
               {"F", false, false, 200}, {"Z", false, true, 0}};
  struct Output {
    bool console;
    std::size_t gathered;  // what the backend gathers into one write
    std::size_t piece;     // the size of every write but the last
  } outputs[] = {{false, 0, 128}, {false, 512, 512}, {true, 0, 0}};
  const std::string kanji = fake::Ansi(std::u16string(70, u'\u65E5'));
  const std::string names[] = {"a.txt", "name  ", kanji + ".txt",
                               std::string(150, 'n')};
  const std::size_t before[] = {0, 1, 60, 127, 300};
  fake::Platform().code_page_932 = true;
  text::InitializeLeadBytes();
  for (const Output& output : outputs) {
    for (const Form& form : forms) {
      settings().columns = fake::Columns(form.order);
      settings().quote_names = form.quote;
      settings().relative_to_base = form.relative;
      settings().name_width = form.width;
      for (const std::string& name : names) {
        std::string path = "C:\\data\\" + name;
        fake::AddFile(path, 1234567);
        std::string composed = Line(name);
        for (std::size_t prefix : before) {
          run::ResetOutputWriter();
          fake::Platform().output.clear();
          fake::Platform().console_output.clear();
          fake::Platform().writes.clear();
          fake::Platform().output_kind = output.console
                                             ? platform::OutputKind::kCharacter
                                             : platform::OutputKind::kDisk;
          fake::Platform().console = output.console;
          fake::Platform().gathered_output_size = output.gathered;
          std::string text(prefix, 'p');
          if (prefix > 0) run::WriteText(text);
          listing::LineComposer composer;
          platform::FindEntry entry = fake::EntryAt(path);
          listing::WriteListingLine(
              settings(), listing::MakeWalkedDirectory(u"C:\\data\\"),
              fake::ListedEntry(entry, name), composer);
          // Every piece the line filled is out when its write ends.
          std::size_t filled = text.size() + composed.size() + 2;
          if (!output.console) {
            EXPECT_EQ(fake::Platform().output.size(),
                      filled - filled % output.piece)
                << form.order << " [" << name << "] " << prefix;
          }
          run::WriteText("after");
          run::FlushOutput();
          std::string expected = text + composed + "\r\nafter";
          std::string where = std::string(form.order) + " [" + name + "] " +
                              std::to_string(prefix) + " " +
                              std::to_string(output.gathered);
          const std::vector<std::size_t>& writes = fake::Platform().writes;
          if (output.console) {
            EXPECT_EQ(fake::Platform().console_output, fake::Wide(expected))
                << where;
            continue;
          }
          EXPECT_EQ(fake::Platform().output, expected) << where;
          for (std::size_t i = 0; i + 1 < writes.size(); ++i)
            EXPECT_EQ(writes[i], output.piece) << where << " write " << i;
        }
      }
    }
  }
}

}  // namespace
