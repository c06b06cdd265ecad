// Which directories the walk enters, which files it lists, and in what
// order.
#include "listing/directory_walk.h"
#include "listing/directory_read.h"

#include <string>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "run/settings.h"
#include "text/wide_text.h"
#include "text/byte_text.h"

namespace {

using platform::kAttributeDirectory;
using platform::kAttributeHidden;
using platform::kAttributeSystem;
using Lines = std::vector<std::string>;

// What the walk hands its sink, in order: each file as its path relative
// to the base, each unsearchable directory as "notice <shown path> <code>".
class DirectoryWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    run::ResetRunState();
    text::InitializeLeadBytes();
    fake::AddDirectory("C:\\t");
  }
  Lines Walk(const std::string& pattern = "*.*",
             std::size_t budget = listing::kHeldFilesBudget) {
    run::ListSettings settings;
    settings.search_pattern_wide = fake::Wide(pattern);
    settings.show_size = show_size;
    settings.reader_threads = readers;
    Lines received;
    listing::WalkSink sink;
    sink.file = [&](const listing::WalkedDirectory& dir,
                    const listing::ListedFile& file) {
      const std::string shown_name = fake::ShownOf(file);
      received.push_back(dir.shown.substr(5) + shown_name);
      EXPECT_EQ(shown_name, text::Shown(fake::NameOf(file)));
    };
    sink.unsearchable = [&](const listing::WalkedDirectory& dir,
                            std::uint32_t error) {
      received.push_back("notice " + dir.shown + " " + std::to_string(error));
    };
    sink.unreadable_file = [&](const listing::WalkedDirectory& dir,
                               const std::string& shown_name,
                               std::uint32_t error) {
      received.push_back("notice " + dir.shown + shown_name + " " +
                         std::to_string(error));
    };
    listing::WalkTree(u"C:\\t\\", settings, sink, budget);
    return received;
  }
  bool show_size = false;
  // 0: what the walk asks, in its order; the readers' walk must give the
  // same.
  int readers = 0;
};

// The cases that hold whoever reads the directories: the walk alone, and
// the walk with readers ahead of it.
class DirectoryWalkBothWaysTest : public DirectoryWalkTest,
                                  public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    DirectoryWalkTest::SetUp();
    readers = GetParam();
  }
};

INSTANTIATE_TEST_SUITE_P(SerialAndParallel, DirectoryWalkBothWaysTest,
                         ::testing::Values(0, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 0
                                                  ? "Serial"
                                                  : "WithReaders");
                         });

TEST_P(DirectoryWalkBothWaysTest, SubdirectoriesFirstThenOwnFilesDepthFirst) {
  fake::AddFile("C:\\t\\top.txt");
  fake::AddFile("C:\\t\\a\\mid.txt");
  fake::AddFile("C:\\t\\a\\b\\deep.txt");
  fake::AddFile("C:\\t\\c\\side.txt");
  EXPECT_EQ(Walk(), (Lines{"a\\b\\deep.txt", "a\\mid.txt", "c\\side.txt",
                           "top.txt"}));
  // One search open per level at the most, and none left open.
  EXPECT_EQ(fake::Platform().open_searches, 0);
}

TEST_P(DirectoryWalkBothWaysTest, HiddenAndSystemDirectoriesAreNotEnteredButTheirFilesListed) {
  fake::AddDirectory("C:\\t\\hidden", kAttributeDirectory | kAttributeHidden);
  fake::AddFile("C:\\t\\hidden\\in-hidden.txt");
  fake::AddDirectory("C:\\t\\system", kAttributeDirectory | kAttributeSystem);
  fake::AddFile("C:\\t\\system\\in-system.txt");
  fake::AddFile("C:\\t\\hidden.txt", 0, kAttributeHidden);
  fake::AddFile("C:\\t\\system.txt", 0, kAttributeSystem);
  fake::AddFile("C:\\t\\readonly.txt", 0, platform::kAttributeReadOnly);
  EXPECT_EQ(Walk(), (Lines{"hidden.txt", "system.txt", "readonly.txt"}));
}

TEST_P(DirectoryWalkBothWaysTest, NamesBeginningWithAFullStopArePassedOver) {
  fake::AddFile("C:\\t\\.git\\config");
  fake::AddFile("C:\\t\\.profile");
  fake::AddFile("C:\\t\\kept.txt");
  EXPECT_EQ(Walk(), (Lines{"kept.txt"}));
}

TEST_P(DirectoryWalkBothWaysTest, PatternSelectsFilesButEveryDirectoryIsEntered) {
  fake::AddFile("C:\\t\\x.d\\in.d");
  fake::AddFile("C:\\t\\other\\readme.txt");
  fake::AddFile("C:\\t\\other\\note.d");
  fake::AddFile("C:\\t\\readme.txt");
  EXPECT_EQ(Walk("*.d"), (Lines{"x.d\\in.d", "other\\note.d"}));
  fake::Platform().output.clear();
  EXPECT_EQ(Walk("README.TXT"), (Lines{"other\\readme.txt", "readme.txt"}));
}

TEST_P(DirectoryWalkBothWaysTest, PlainFilesOfTheFirstPassAreNeverSearched) {
  fake::AddFile("C:\\t\\plain.txt");
  fake::AddFile("C:\\t\\sub\\x.txt");
  Walk();
  for (const std::string& pattern : fake::Platform().find_patterns)
    EXPECT_EQ(pattern.find("plain.txt\\"), std::string::npos) << pattern;
}

TEST_P(DirectoryWalkBothWaysTest, UnsearchableDirectoryGetsANoticeAndTheWalkGoesOn) {
  fake::AddFile("C:\\t\\locked\\x.txt");
  fake::AddFile("C:\\t\\open\\y.txt");
  fake::AddFile("C:\\t\\z.txt");
  fake::FailSearches("C:\\t\\locked", 5);
  EXPECT_EQ(Walk(), (Lines{"notice C:\\t\\locked\\ 5", "open\\y.txt", "z.txt"}));
  // Written as one line on standard error, naming the directory as shown
  // and the system's code (in English: the fake's system is a Western one).
  EXPECT_EQ(fake::RunWithCommandLine("dirsweep C:\\t\\"), 0);
  EXPECT_EQ(fake::Platform().error_output,
            "C:\\t\\locked\\ cannot be searched. I/O error (5).\r\n");
}

TEST_P(DirectoryWalkBothWaysTest, NoticeThatCannotBeWrittenMakesTheExitCodeOne) {
  fake::AddFile("C:\\t\\a\\x.txt");
  fake::AddFile("C:\\t\\locked\\x.txt");
  fake::AddFile("C:\\t\\z.txt");
  fake::FailSearches("C:\\t\\locked", 5);
  // Standard error refuses every write, a file or a console alike: the
  // listing goes on to its end, and nothing but the exit code says that
  // something is missing.
  for (bool console : {false, true}) {
    fake::Platform().error_console = console;
    fake::Platform().error_write_error = 112;
    fake::Platform().output.clear();
    EXPECT_EQ(fake::RunWithCommandLine("dirsweep C:\\t\\"), 1) << console;
    EXPECT_EQ(fake::OutputLines(),
              (Lines{"C:\\t\\a\\x.txt", "C:\\t\\z.txt"}));
    // The next run starts afresh.
    fake::Platform().error_write_error = 0;
    fake::Remove("C:\\t\\locked\\x.txt");
    fake::Platform().search_errors.clear();
    EXPECT_EQ(fake::RunWithCommandLine("dirsweep C:\\t\\"), 0) << console;
    fake::AddFile("C:\\t\\locked\\x.txt");
    fake::FailSearches("C:\\t\\locked", 5);
  }
}

TEST_F(DirectoryWalkTest, OutputHeldAWhileIsWrittenOutAtTheNextDirectory) {
  // Three directories of one file each, far less than a piece: written at
  // the end, unless the backend has held it for 0.1 s, when what was
  // gathered goes out as the walk takes the next directory.
  fake::AddFile("C:\\t\\a\\x.txt");
  fake::AddFile("C:\\t\\b\\x.txt");
  fake::AddFile("C:\\t\\c\\x.txt");
  fake::Platform().environment["DIRSWEEP_READERS"] = "0";
  const std::size_t line = std::string("C:\\t\\a\\x.txt\r\n").size();
  struct Case {
    double held_seconds;
    std::vector<std::size_t> writes;
  } cases[] = {
      {0, {3 * line}},
      {0.09, {3 * line}},
      {0.1, {line, line, line}},
      {60, {line, line, line}},
  };
  for (const Case& c : cases) {
    fake::Platform().held_output_seconds = c.held_seconds;
    fake::Platform().writes.clear();
    EXPECT_EQ(fake::RunWithCommandLine("dirsweep C:\\t\\"), 0);
    EXPECT_EQ(fake::Platform().writes, c.writes) << c.held_seconds;
  }
}

TEST_P(DirectoryWalkBothWaysTest, NothingToFindAndVanishedDirectoriesAreSilent) {
  fake::AddFile("C:\\t\\sub\\x.log");
  fake::AddFile("C:\\t\\gone\\y.txt");
  // A directory removed after its parent was read: the system says the
  // path is not found, and it is not there any more.
  fake::FailSearches("C:\\t\\gone", platform::kErrorPathNotFound);
  fake::Remove("C:\\t\\gone\\y.txt");
  fake::Platform().nodes.erase(u"C:\\T\\GONE");
  EXPECT_EQ(Walk("*.txt"), Lines{});
  EXPECT_EQ(fake::Platform().error_output, "");
}

TEST_F(DirectoryWalkTest, EntriesGiveEverythingNoFurtherQueries) {
  fake::AddFile("C:\\t\\a\\x.txt", 5);
  fake::AddFile("C:\\t\\y.txt", 7);
  show_size = true;
  EXPECT_EQ(Walk(), (Lines{"a\\x.txt", "y.txt"}));
  EXPECT_EQ(fake::Platform().attribute_queries, 0);
  EXPECT_EQ(fake::Platform().identity_queries, 0);
  // One search per directory, with the attributes of subdirectories and
  // the sizes and times of files, since a size is shown.
  constexpr unsigned kBoth =
      platform::kDirectoryAttributes | platform::kSizesAndTimes;
  EXPECT_EQ(fake::Platform().find_details,
            (std::vector<unsigned>{kBoth, kBoth}));
}

TEST_P(DirectoryWalkBothWaysTest, ALinkBackIntoTheChainIsNotEntered) {
  // a\up leads back to the base, b to a: each file once, and the walk ends.
  fake::AddFile("C:\\t\\a\\f.txt");
  fake::AddLink("C:\\t\\a\\up", "C:\\t");
  fake::AddLink("C:\\t\\b", "C:\\t\\a");
  EXPECT_EQ(Walk(), (Lines{"a\\f.txt", "b\\f.txt"}));
}

TEST_P(DirectoryWalkBothWaysTest, DepthIsBoundOnlyByThePaths) {
  // Deeper than any system's path limit: one search open at a time (one
  // a reader besides), so neither the stack nor the handles limit the
  // walk.
  std::string path = "C:\\t";
  for (int level = 0; level < 3000; ++level) path += "\\d";
  fake::AddFile(path + "\\deep.txt");
  fake::AddFile("C:\\t\\d\\e\\beside.txt");
  Lines lines = Walk();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 3000u * 2 + 8);
  EXPECT_EQ(lines[1], "d\\e\\beside.txt");
  EXPECT_LE(fake::Platform().most_open_searches, 1 + readers);
  EXPECT_EQ(fake::Platform().open_searches, 0);
}

TEST_P(DirectoryWalkBothWaysTest, NamesOutsideTheCodePageAreListedAndEntered) {
  fake::Platform().code_page_932 = true;
  text::InitializeLeadBytes();
  fake::AddFile(u"C:\\t\\dir\u00E9\\caf\u00E9.txt");
  fake::AddFile(u"C:\\t\\\uD55C\uAD6D.txt");
  fake::AddFile(u"C:\\t\\\u65E5\u672C.txt");
  fake::AddFile(u"C:\\t\\y\u00A5.txt");
  // Shown strictly: "?" for what code page 932 lacks, never a look-alike
  // (a yen sign is no backslash).
  EXPECT_EQ(Walk(), (Lines{"dir?\\caf?.txt", "??.txt", "\x93\xFA\x96\x7B.txt",
                           "y?.txt"}));
}

TEST_P(DirectoryWalkBothWaysTest, VolumeLabelsAreNeverListed) {
  fake::AddFile("C:\\t\\label", 0, platform::kAttributeVolumeLabel);
  fake::AddFile("C:\\t\\file");
  EXPECT_EQ(Walk(), (Lines{"file"}));
}

TEST_P(DirectoryWalkBothWaysTest, TrailByteBackslashInADirectoryName) {
  fake::Platform().code_page_932 = true;
  text::InitializeLeadBytes();
  // A directory named "a表" (0x95 0x5C last): its path gets one more
  // backslash, and its files are found below it.
  fake::AddFile("C:\\t\\a\x95\x5C\\x.txt");
  EXPECT_EQ(Walk(), (Lines{"a\x95\x5C\\x.txt"}));
}

}  // namespace

namespace {

TEST_F(DirectoryWalkTest, OneSearchPerDirectoryUnlessThePatternNeedsTheSystem) {
  fake::AddFile("C:\\t\\sub\\x.txt");
  fake::AddFile("C:\\t\\y.log");
  struct Case {
    std::string pattern;
    std::vector<std::string> searches;
  } cases[] = {
      {"*.*", {"\\\\?\\C:\\t\\*", "\\\\?\\C:\\t\\sub\\*"}},
      {"*", {"\\\\?\\C:\\t\\*", "\\\\?\\C:\\t\\sub\\*"}},
      // Any other pattern is matched by the system, which also matches
      // short names: the files have a search of their own.
      {"*.txt",
       {"\\\\?\\C:\\t\\*", "\\\\?\\C:\\t\\sub\\*", "\\\\?\\C:\\t\\sub\\*.txt",
        "\\\\?\\C:\\t\\*.txt"}},
  };
  for (const Case& c : cases) {
    fake::Platform().find_patterns.clear();
    Walk(c.pattern);
    EXPECT_EQ(fake::Platform().find_patterns, c.searches) << c.pattern;
  }
  // Where every pattern is matched by name, one listing serves for all.
  fake::Platform().matches_by_name = true;
  fake::Platform().find_patterns.clear();
  EXPECT_EQ(Walk("*.txt"), (Lines{"sub\\x.txt"}));
  EXPECT_EQ(fake::Platform().find_patterns,
            (std::vector<std::string>{"\\\\?\\C:\\t\\*",
                                      "\\\\?\\C:\\t\\sub\\*"}));
}

TEST_F(DirectoryWalkTest, FilesBeyondTheBudgetAreSearchedAgainInTheSameOrder) {
  fake::AddFile("C:\\t\\sub\\deep.txt");
  for (const char* name : {"b.txt", "a.txt", "c.txt"})
    fake::AddFile(std::string("C:\\t\\") + name);
  Lines expected{"sub\\deep.txt", "b.txt", "a.txt", "c.txt"};
  // Room for what sub's listing takes held: the base's listing, longer,
  // does not fit, and its files are searched again after its
  // subdirectory; those of sub fit.
  platform::EntryList sub;
  ASSERT_EQ(platform::ListEntries(u"\\\\?\\C:\\t\\sub\\", u"*",
                                  platform::kNamesAndKinds, sub,
                                  platform::ListingStart()),
            0u);
  ASSERT_EQ(sub.entries.size(), 3u);  // ".", "..", deep.txt
  listing::HeldFiles held;
  listing::HoldFiles(sub, {2}, held);
  std::size_t budget = listing::HeldBytes(held);
  fake::Platform().find_patterns.clear();
  EXPECT_EQ(Walk("*.*", budget), expected);
  EXPECT_EQ(fake::Platform().find_patterns,
            (std::vector<std::string>{"\\\\?\\C:\\t\\*", "\\\\?\\C:\\t\\sub\\*",
                                      "\\\\?\\C:\\t\\*.*"}));
  EXPECT_EQ(Walk("*.*", 0), expected);
}

TEST_P(DirectoryWalkBothWaysTest, AListingThatBreaksOffKeepsWhatWasFoundAndGetsANotice) {
  fake::AddFile("C:\\t\\sub\\in-sub.txt");
  fake::AddFile("C:\\t\\sub\\in-sub2.txt");
  fake::AddFile("C:\\t\\a.txt");
  fake::AddFile("C:\\t\\b.txt");
  fake::AddFile("C:\\t\\z.txt");
  // sub's listing fails after ".", "..", in-sub.txt; the base's after
  // ".", "..", sub, a.txt: the files' own search fails the same way.
  fake::FailReading("C:\\t\\sub", 3, 1117);
  fake::FailReading("C:\\t", 4, 59);
  EXPECT_EQ(Walk(), (Lines{"sub\\in-sub.txt", "notice C:\\t\\sub\\ 1117",
                           "a.txt", "notice C:\\t\\ 59"}));
  // The files' own searches get to their ends (no "." or ".." in them),
  // yet the listings of subdirectories broke off.
  EXPECT_EQ(Walk("*.txt"),
            (Lines{"sub\\in-sub.txt", "sub\\in-sub2.txt", "notice C:\\t\\sub\\ 1117", "a.txt",
                   "b.txt", "z.txt", "notice C:\\t\\ 59"}));
}

TEST_P(DirectoryWalkBothWaysTest, NamesCannotBreakALineOrPoseAsAPath) {
  fake::AddFile(u"C:\\t\\sub\\secret.txt");
  fake::AddFile(u"C:\\t\\forged").name = u"x\r\nZ:\\windows\\forged.txt";
  fake::AddFile(u"C:\\t\\posing").name = u"sub\\secret.txt";
  fake::AddFile(u"C:\\t\\\x1B[31mred");
  fake::AddFile(u"C:\\t\\tab\tdir\\in.txt");
  EXPECT_EQ(Walk(), (Lines{"sub\\secret.txt", "tab?dir\\in.txt",
                           "x??Z:?windows?forged.txt", "sub?secret.txt",
                           "?[31mred"}));
}

TEST_P(DirectoryWalkBothWaysTest, ADirectoryWindowsCannotSpellGetsANoticeNotSilence) {
  // Wine lists such a Unix directory but cannot search it, nor tell its
  // attributes: it is no vanished directory.
  fake::AddFile(u"C:\\t\\a*b\\in.txt");
  fake::AddFile(u"C:\\t\\gone\\in.txt");
  fake::AddFile(u"C:\\t\\ok\\in.txt");
  fake::FailSearches("C:\\t\\a*b", platform::kErrorInvalidName);
  fake::FailSearches("C:\\t\\gone", platform::kErrorInvalidName);
  fake::Platform().nodes.erase(u"C:\\T\\GONE");
  EXPECT_EQ(Walk(), (Lines{"notice C:\\t\\a*b\\ 123", "ok\\in.txt"}));
}

TEST_P(DirectoryWalkBothWaysTest, LinksAboveTheBaseOrToADirectoryAlreadyLinkedAreNotEntered) {
  fake::AddFile("C:\\t\\f.txt");
  fake::AddLink("C:\\t\\sub\\top", "C:");        // above the base
  fake::AddLink("C:\\t\\sub\\base", "C:\\t");    // the base
  fake::AddFile("C:\\t\\a\\in-a.txt");
  fake::AddLink("C:\\t\\b", "C:\\t\\a");         // a real directory's link
  fake::AddLink("C:\\t\\c", "C:\\t\\a");         // and a second one
  EXPECT_EQ(Walk(), (Lines{"a\\in-a.txt", "b\\in-a.txt", "f.txt"}));
}

TEST_P(DirectoryWalkBothWaysTest, ALatticeOfLinksIsWalkedOncePerDirectory) {
  // Each level links twice to the next: without the rule the file below
  // would be listed 2^12 times.
  std::string level = "C:\\t\\d0";
  fake::AddDirectory(level);
  for (int i = 1; i < 13; ++i) {
    std::string next = "C:\\t\\d" + std::to_string(i);
    fake::AddDirectory(next);
    fake::AddLink(level + "\\x", next);
    fake::AddLink(level + "\\y", next);
    level = next;
  }
  fake::AddFile(level + "\\f.txt");
  Lines lines = Walk();
  // Once through the links from d0, once as the real d12.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "d12\\f.txt");
}

}  // namespace

namespace {

TEST_P(DirectoryWalkBothWaysTest, ADirectoryTellingItsOwnBitsIsPassedOverAsIfNotListed) {
  // Where each directory tells its own hidden and system bits (POSIX), a
  // hidden one is read and then passed over: the same lines, and no notice
  // for one that cannot even be read.
  fake::AddDirectory("C:\\t\\hidden", kAttributeDirectory | kAttributeHidden);
  fake::AddFile("C:\\t\\hidden\\in-hidden.txt");
  fake::AddDirectory("C:\\t\\locked", kAttributeDirectory | kAttributeSystem);
  fake::FailSearches("C:\\t\\locked", 5);
  fake::AddFile("C:\\t\\open\\in-open.txt");
  fake::AddFile("C:\\t\\top.txt");
  Lines expected{"open\\in-open.txt", "top.txt"};
  EXPECT_EQ(Walk(), expected);
  fake::Platform().attributes_cost_a_request_each = true;
  fake::Platform().find_details.clear();
  EXPECT_EQ(Walk(), expected);
  for (unsigned details : fake::Platform().find_details)
    EXPECT_EQ(details & ~platform::kSizesAndTimes, platform::kOwnAttributes);
}

}  // namespace

namespace {

// A file whose status cannot be read (a server's I/O error) costs only
// itself: a notice naming it, in its place, and the rest of its directory
// and below listed.
TEST_P(DirectoryWalkBothWaysTest, AFileWhoseStatusFailsCostsOnlyItself) {
  fake::AddFile("C:\\t\\sub\\deep\\d.txt", 1);
  fake::AddFile("C:\\t\\sub\\a.txt", 2);
  fake::AddFile("C:\\t\\sub\\b.txt", 3);
  fake::AddFile("C:\\t\\sub\\c.txt", 4);
  fake::Platform().status_errors[u"C:\\T\\SUB\\B.TXT"] = 21;
  show_size = true;
  for (bool by_name : {false, true}) {
    fake::Platform().matches_by_name = by_name;
    EXPECT_EQ(Walk("*.txt"),
              (Lines{"sub\\deep\\d.txt", "sub\\a.txt",
                     "notice C:\\t\\sub\\b.txt 21", "sub\\c.txt"}))
        << by_name;
  }
}

// A directory made a link after its parent was listed is decided on by the
// link rules, as any link: one back to the base is not entered, one
// elsewhere is, once.
TEST_P(DirectoryWalkBothWaysTest, ADirectoryMadeALinkIsDecidedOnAsALink) {
  fake::AddFile("C:\\t\\a\\x.txt");
  fake::AddFile("C:\\elsewhere\\e.txt");
  fake::AddLink("C:\\t\\a\\back", "C:\\t").listed_as_directory = true;
  fake::AddLink("C:\\t\\b", "C:\\elsewhere").listed_as_directory = true;
  fake::AddLink("C:\\t\\c", "C:\\elsewhere").listed_as_directory = true;
  EXPECT_EQ(Walk(), (Lines{"a\\x.txt", "b\\e.txt"}));
}

}  // namespace
