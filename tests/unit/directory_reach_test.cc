// How the walk reaches each directory: from a directory held above it,
// whatever its depth, never by its whole path; and a link entered only
// where the directory the open led to is one the link rules admit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "listing/directory_walk.h"
#include "listing/source/read_ahead.h"
#include "run/settings.h"
#include "text/byte_text.h"
#include "text/wide_text.h"

namespace {

using Lines = std::vector<std::string>;

// The walk alone, and with readers ahead of it.
class DirectoryReachTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    fake::Reset();
    run::ResetRunState();
    text::InitializeLeadBytes();
    fake::AddDirectory("C:\\t");
  }
  // The files listed below C:\t, and the notices.
  Lines Walk(const std::string& pattern = "*.*") {
    run::ListSettings settings;
    settings.search_pattern_wide = fake::Wide(pattern);
    settings.reader_threads = GetParam();
    Lines received;
    listing::WalkSink sink;
    sink.file = [&](const listing::WalkedDirectory& dir,
                    const listing::ListedFile& file) {
      const std::string shown_name = fake::ShownOf(file);
      received.push_back(dir.shown.substr(5) + shown_name);
    };
    sink.unsearchable = [&](const listing::WalkedDirectory& dir,
                            std::uint32_t error) {
      received.push_back("notice " + dir.shown + " " + std::to_string(error));
    };
    listing::WalkTree(u"C:\\t\\", settings, sink);
    return received;
  }
};

INSTANTIATE_TEST_SUITE_P(SerialAndParallel, DirectoryReachTest,
                         ::testing::Values(0, 3));

// Forty levels, a file in each, and a link entered below the held depth:
// every directory but the base is listed from a held one above it (those
// below the held depth from the deepest held, by several names), its
// files searched for there too where the pattern needs a search of its
// own, with the holds bounded and all given back.
TEST_P(DirectoryReachTest, EveryDirectoryIsReachedFromAHeldOneAboveIt) {
  std::string chain = "C:\\t";
  Lines expected;
  for (int level = 0; level < 40; ++level) {
    chain += "\\c" + std::to_string(level);
    fake::AddFile(chain + "\\f.txt");
    expected.insert(expected.begin(), chain.substr(5) + "\\f.txt");
    if (level == 34) {
      fake::AddFile("C:\\elsewhere\\sub\\f.txt");
      fake::AddLink(chain + "\\link", "C:\\elsewhere");
    }
  }
  // The link was added to c34 before c35: it is walked first.
  std::string at34 = "c0";
  for (int level = 1; level <= 34; ++level)
    at34 += "\\c" + std::to_string(level);
  expected.insert(expected.begin(), at34 + "\\link\\sub\\f.txt");
  for (const char* pattern : {"*.*", "f.txt"}) {
    fake::Platform().listing_starts.clear();
    fake::Platform().start_names.clear();
    fake::Platform().listed_by_path.clear();
    fake::Platform().most_holds = 0;
    EXPECT_EQ(Walk(pattern), expected) << pattern;
    EXPECT_EQ(fake::Platform().listed_by_path,
              std::vector<platform::WideText>{u"C:\\T"})
        << pattern;
    for (const auto& start : fake::Platform().listing_starts)
      EXPECT_EQ(start.second, start.first) << pattern;
    std::size_t most_names = 0;
    for (const platform::WideText& names : fake::Platform().start_names)
      most_names = std::max<std::size_t>(
          most_names, 1 + std::count(names.begin(), names.end(), u'\\'));
    EXPECT_GT(most_names, 1u) << pattern;
    EXPECT_LT(most_names, 40u - listing::kMostHeldDepth + 3) << pattern;
    EXPECT_LE(fake::Platform().most_holds,
              static_cast<int>(listing::kMostHeldDepth) + 2 + 2 * GetParam())
        << pattern;
    EXPECT_EQ(fake::Platform().holds, 0) << pattern;
  }
}

// A subdirectory that its parent lists as a directory, or as a link to
// elsewhere, and that is a link to the base by the time it is opened (a
// directory and a link swapped in between): the link rules decide on the
// directory opened, so the base is not listed again below it.
TEST_P(DirectoryReachTest, ALinkToTheBaseByTheTimeItIsOpenedIsNotEntered) {
  fake::AddFile("C:\\t\\top.txt");
  fake::AddFile("C:\\t\\swapped\\in-swapped.txt");
  fake::AddFile("C:\\elsewhere\\e.txt");
  fake::AddFile("C:\\further\\u.txt");
  fake::AddLink("C:\\t\\linked", "C:\\elsewhere");
  fake::AddLink("C:\\t\\plain", "C:\\further");
  fake::Platform().opened_as[u"C:\\T\\SWAPPED"] = u"C:\\T";
  fake::Platform().opened_as[u"C:\\T\\LINKED"] = u"C:\\T";
  EXPECT_EQ(Walk(), (Lines{"plain\\u.txt", "top.txt"}));
  EXPECT_EQ(fake::Platform().error_output, "");
}

// Below the held depth the same holds: the directory is opened from the
// deepest held one by the names on the way, and decided on as opened.
TEST_P(DirectoryReachTest, ALinkToTheBaseBelowTheHeldDepthIsNotEntered) {
  std::string chain = "C:\\t";
  for (int level = 0; level < 36; ++level) chain += "\\c";
  fake::AddFile("C:\\t\\top.txt");
  fake::AddFile(chain + "\\f.txt");
  fake::AddFile(chain + "\\swapped\\in-swapped.txt");
  std::string key = chain + "\\swapped";
  std::transform(key.begin(), key.end(), key.begin(), ::toupper);
  fake::Platform().opened_as[fake::Wide(key)] = u"C:\\T";
  std::string shown = chain.substr(5) + "\\f.txt";
  EXPECT_EQ(Walk(), (Lines{shown, "top.txt"}));
}

}  // namespace
