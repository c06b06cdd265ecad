// Which directories the walk enters, which files it lists, and in what
// order.
#include "listing/directory_walk.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "listing/listing_line.h"
#include "run/output_writer.h"
#include "run/settings.h"
#include "text/byte_text.h"

namespace {

using platform::kAttributeDirectory;
using platform::kAttributeHidden;
using platform::kAttributeSystem;
using Lines = std::vector<std::string>;

class DirectoryWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    run::ResetRunState();
    text::InitializeLeadBytes();
    run::Settings().column_order = "Z";
    run::Settings().relative_to_base = true;
    run::Settings().base_dir = "C:\\t\\";
    run::Settings().base_dir_wide = u"C:\\t\\";
    fake::AddDirectory("C:\\t");
  }
  Lines Walk(const std::string& pattern = "*.*") {
    run::Settings().search_pattern = pattern;
    run::Settings().search_pattern_wide = fake::Wide(pattern);
    listing::ResetListingLine();
    listing::ListDirectory(u"C:\\t\\");
    run::FlushOutput();
    return fake::OutputLines();
  }
};

TEST_F(DirectoryWalkTest, SubdirectoriesFirstThenOwnFilesDepthFirst) {
  fake::AddFile("C:\\t\\top.txt");
  fake::AddFile("C:\\t\\a\\mid.txt");
  fake::AddFile("C:\\t\\a\\b\\deep.txt");
  fake::AddFile("C:\\t\\c\\side.txt");
  EXPECT_EQ(Walk(), (Lines{"a\\b\\deep.txt", "a\\mid.txt", "c\\side.txt",
                           "top.txt"}));
  // One search open per level at the most, and none left open.
  EXPECT_EQ(fake::Platform().open_searches, 0);
}

TEST_F(DirectoryWalkTest, HiddenAndSystemDirectoriesAreNotEnteredButTheirFilesListed) {
  fake::AddDirectory("C:\\t\\hidden", kAttributeDirectory | kAttributeHidden);
  fake::AddFile("C:\\t\\hidden\\in-hidden.txt");
  fake::AddDirectory("C:\\t\\system", kAttributeDirectory | kAttributeSystem);
  fake::AddFile("C:\\t\\system\\in-system.txt");
  fake::AddFile("C:\\t\\hidden.txt", 0, kAttributeHidden);
  fake::AddFile("C:\\t\\system.txt", 0, kAttributeSystem);
  fake::AddFile("C:\\t\\readonly.txt", 0, platform::kAttributeReadOnly);
  EXPECT_EQ(Walk(), (Lines{"hidden.txt", "system.txt", "readonly.txt"}));
}

TEST_F(DirectoryWalkTest, NamesBeginningWithAFullStopArePassedOver) {
  fake::AddFile("C:\\t\\.git\\config");
  fake::AddFile("C:\\t\\.profile");
  fake::AddFile("C:\\t\\kept.txt");
  EXPECT_EQ(Walk(), (Lines{"kept.txt"}));
}

TEST_F(DirectoryWalkTest, PatternSelectsFilesButEveryDirectoryIsEntered) {
  fake::AddFile("C:\\t\\x.d\\in.d");
  fake::AddFile("C:\\t\\other\\readme.txt");
  fake::AddFile("C:\\t\\other\\note.d");
  fake::AddFile("C:\\t\\readme.txt");
  EXPECT_EQ(Walk("*.d"), (Lines{"x.d\\in.d", "other\\note.d"}));
  fake::Platform().output.clear();
  EXPECT_EQ(Walk("README.TXT"), (Lines{"other\\readme.txt", "readme.txt"}));
}

TEST_F(DirectoryWalkTest, PlainFilesOfTheFirstPassAreNeverSearched) {
  fake::AddFile("C:\\t\\plain.txt");
  fake::AddFile("C:\\t\\sub\\x.txt");
  Walk();
  for (const std::string& pattern : fake::Platform().find_patterns)
    EXPECT_EQ(pattern.find("plain.txt\\"), std::string::npos) << pattern;
}

TEST_F(DirectoryWalkTest, UnsearchableDirectoryGetsANoticeAndTheWalkGoesOn) {
  fake::AddFile("C:\\t\\locked\\x.txt");
  fake::AddFile("C:\\t\\open\\y.txt");
  fake::AddFile("C:\\t\\z.txt");
  fake::FailSearches("C:\\t\\locked", 5);
  EXPECT_EQ(Walk(), (Lines{"open\\y.txt", "z.txt"}));
  // One notice, naming the directory as shown and the system's code.
  EXPECT_EQ(fake::Platform().error_output,
            "C:\\t\\locked\\ \x82\xF0\x8C\x9F\x8D\xF5\x82\xC5\x82\xAB\x82"
            "\xDC\x82\xB9\x82\xF1\x81\x42I/O \x83\x47\x83\x89\x81\x5B (5).\r\n");
}

TEST_F(DirectoryWalkTest, NothingToFindAndVanishedDirectoriesAreSilent) {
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
  run::Settings().column_order = "ZS";
  run::Settings().show_size = true;
  EXPECT_EQ(Walk(), (Lines{"a\\x.txt" + std::string(16, ' ') + "5",
                           "y.txt" + std::string(16, ' ') + "7"}));
  EXPECT_EQ(fake::Platform().attribute_queries, 0);
  EXPECT_EQ(fake::Platform().identity_queries, 0);
  // Two searches per directory: subdirectories (with their attributes),
  // then files (with sizes and times, since a size is shown).
  EXPECT_EQ(fake::Platform().find_details,
            (std::vector<unsigned>{platform::kDirectoryAttributes,
                                   platform::kDirectoryAttributes,
                                   platform::kSizesAndTimes,
                                   platform::kSizesAndTimes}));
}

TEST_F(DirectoryWalkTest, ALinkBackIntoTheChainIsNotEntered) {
  // a\up leads back to the base, b to a: each file once, and the walk ends.
  fake::AddFile("C:\\t\\a\\f.txt");
  fake::AddLink("C:\\t\\a\\up", "C:\\t");
  fake::AddLink("C:\\t\\b", "C:\\t\\a");
  EXPECT_EQ(Walk(), (Lines{"a\\f.txt", "b\\f.txt"}));
}

TEST_F(DirectoryWalkTest, DepthIsBoundOnlyByThePaths) {
  // Deeper than any system's path limit: one search open at a time, so
  // neither the stack nor the handles limit the walk.
  std::string path = "C:\\t";
  for (int level = 0; level < 3000; ++level) path += "\\d";
  fake::AddFile(path + "\\deep.txt");
  fake::AddFile("C:\\t\\d\\e\\beside.txt");
  Lines lines = Walk();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 3000u * 2 + 8);
  EXPECT_EQ(lines[1], "d\\e\\beside.txt");
  EXPECT_EQ(fake::Platform().most_open_searches, 1);
  EXPECT_EQ(fake::Platform().open_searches, 0);
}

TEST_F(DirectoryWalkTest, NamesOutsideTheCodePageAreListedAndEntered) {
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

TEST_F(DirectoryWalkTest, VolumeLabelsAreNeverListed) {
  fake::AddFile("C:\\t\\label", 0, platform::kAttributeVolumeLabel);
  fake::AddFile("C:\\t\\file");
  EXPECT_EQ(Walk(), (Lines{"file"}));
}

TEST_F(DirectoryWalkTest, TrailByteBackslashInADirectoryName) {
  fake::Platform().code_page_932 = true;
  text::InitializeLeadBytes();
  // A directory named "a表" (0x95 0x5C last): its path gets one more
  // backslash, and its files are found below it.
  fake::AddFile("C:\\t\\a\x95\x5C\\x.txt");
  EXPECT_EQ(Walk(), (Lines{"a\x95\x5C\\x.txt"}));
}

}  // namespace
