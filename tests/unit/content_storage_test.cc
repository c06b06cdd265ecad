// A directory read into the room of a content the walk is done with holds
// its own subdirectories, names and files alone, and counts for its files
// what they hold, not the room they came with.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "fake_platform.h"
#include "listing/directory_read.h"
#include "run/settings.h"

namespace {

class ContentStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    run::ResetRunState();
  }
};

listing::ReadRequest EveryFile() {
  listing::ReadRequest request;
  request.pattern = u"*";
  request.files_with_subdirectories = true;
  request.every_name = true;
  return request;
}

listing::DirectoryContent Read(const std::string& path) {
  return listing::ReadDirectory(
      platform::SystemPath(platform::WideText(path.begin(), path.end())),
      u"dir", EveryFile(), 1u << 20);
}

TEST_F(ContentStorageTest, AReadIntoKeptRoomHoldsOnlyItsOwn) {
  for (int i = 0; i < 12; ++i) {
    std::string n = std::to_string(i);
    fake::AddFile("C:\\t\\big\\file-with-a-long-name-" + n + ".txt");
    fake::AddFile("C:\\t\\big\\subdirectory-of-a-long-name-" + n + "\\x.txt");
  }
  fake::AddFile("C:\\t\\small\\only.txt");
  fake::AddFile("C:\\t\\small\\s\\x.txt");
  // Kept more than once, so that a read may take any of the rooms.
  for (int round = 0; round < 3; ++round) {
    listing::DirectoryContent big = Read("C:\\t\\big\\");
    ASSERT_EQ(big.subdirectories.size(), 12u);
    ASSERT_EQ(big.files.files.size(), 12u);
    listing::KeepContentStorage(std::move(big));
  }
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    listing::DirectoryContent small = Read("C:\\t\\small\\");
    ASSERT_TRUE(small.files_read);
    ASSERT_EQ(small.subdirectories.size(), 1u);
    const listing::Subdirectory& s = small.subdirectories[0];
    EXPECT_EQ(std::u16string(s.name, s.name_size), u"s");
    EXPECT_EQ(std::string(s.shown_name, s.shown_size), "s");
    ASSERT_EQ(small.files.files.size(), 1u);
    listing::ListedFile file = listing::ListedFileOf(small.files, 0);
    EXPECT_EQ(std::string(file.shown, file.shown_size), "only.txt");
    // What it counts is what it holds: the listing's entries and names,
    // its one file, its one subdirectory and that one's names.
    const platform::EntryList& list = small.files.list;
    EXPECT_EQ(small.file_bytes,
              list.entries.size() * sizeof(platform::EntryList::Entry) +
                  list.plain.size() + list.wide.size() * sizeof(char16_t) +
                  sizeof(listing::HeldFiles::File) + small.files.shown.size());
    EXPECT_EQ(listing::ContentBytes(small),
              small.file_bytes + sizeof(listing::Subdirectory) +
                  sizeof(char16_t) + 1);
    listing::KeepContentStorage(std::move(small));
  }
}

}  // namespace
