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
    fake::AddDirectory("C:\\t");
  }
  Lines Walk(const std::string& pattern = "*.*") {
    run::Settings().search_pattern = pattern;
    listing::ResetListingLine();
    listing::ListDirectory("C:\\t\\");
    run::FlushOutput();
    Lines lines;
    const std::string& out = fake::Platform().output;
    for (std::size_t start = 0; start < out.size();) {
      std::size_t end = out.find("\r\n", start);
      lines.push_back(out.substr(start, end - start));
      start = end + 2;
    }
    return lines;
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

TEST_F(DirectoryWalkTest, EntriesWhoseAttributesCannotBeReadAreSkipped) {
  // Entries the search reports but the attribute query cannot find, as for
  // a path beyond the system's limit.
  fake::AddFile("C:\\t\\gone.txt");
  fake::AddFile("C:\\t\\gonedir\\x.txt");
  fake::AddFile("C:\\t\\kept.txt");
  fake::Platform().unreadable = {"C:\\T\\GONE.TXT", "C:\\T\\GONEDIR"};
  EXPECT_EQ(Walk(), (Lines{"kept.txt"}));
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
