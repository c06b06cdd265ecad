// A directory's subdirectories point into its own store of names: each
// gives back its system name, its name in the walk's paths and its name as
// shown, whatever mix of plain names, names to mask and names with system
// names of their own the directory holds, after the content has moved.
#include "listing/subdirectory_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fake_platform.h"
#include "listing/directory_read.h"
#include "run/settings.h"
#include "text/wide_text.h"

namespace {

class SubdirectoryNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    run::ResetRunState();
  }
};

platform::FindEntry DirectoryEntry(const std::u16string& name,
                                   const std::u16string& system_name,
                                   std::uint32_t more_attributes = 0) {
  platform::FindEntry entry;
  entry.name = name;
  entry.system_name = system_name;
  entry.attributes = platform::kAttributeDirectory | more_attributes;
  return entry;
}

TEST_F(SubdirectoryNamesTest, EachNameComesBackAfterTheContentMoves) {
  struct Case {
    platform::FindEntry entry;
    std::u16string system;  // the name the system reaches it by
    std::u16string path;    // as put into the walk's paths
    bool is_link;
  } cases[] = {
      {DirectoryEntry(u"src", u""), u"src", u"src", false},
      {DirectoryEntry(u"caf\u00e9", u""), u"caf\u00e9", u"caf\u00e9", false},
      {DirectoryEntry(u"tab\there", u""), u"tab\there", u"tab?here", false},
      {DirectoryEntry(u"a?b", u"a\uf03fb"), u"a\uf03fb", u"a?b", false},
      {DirectoryEntry(u"node_modules-of-a-longer-name", u"",
                      platform::kAttributeReparsePoint),
       u"node_modules-of-a-longer-name", u"node_modules-of-a-longer-name",
       true},
      {DirectoryEntry(u"\u65e5\u672c", u""), u"\u65e5\u672c", u"\u65e5\u672c",
       false},
  };
  platform::EntryList list;
  std::vector<std::uint32_t> indices;
  for (const Case& c : cases) {
    // A file between the directories takes no place in the store.
    platform::FindEntry file;
    file.name = u"between.txt";
    platform::AppendEntry(list, file);
    indices.push_back(static_cast<std::uint32_t>(list.entries.size()));
    platform::AppendEntry(list, c.entry);
  }
  listing::DirectoryContent read;
  std::vector<listing::SubdirectoryPlace> places;
  listing::HoldSubdirectories(list, indices, places, read);
  // The listing serves again at once, and the content moves on, as it
  // does from a reader to the walk's chain.
  platform::ClearEntries(list);
  listing::DirectoryContent moved(std::move(read));
  std::vector<listing::DirectoryContent> chain;
  chain.push_back(std::move(moved));
  for (int i = 0; i < 4; ++i) chain.emplace_back();
  const listing::DirectoryContent& content = chain.front();
  ASSERT_EQ(content.subdirectories.size(), indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) {
    SCOPED_TRACE(i);
    const listing::Subdirectory& subdirectory = content.subdirectories[i];
    EXPECT_EQ(std::u16string(subdirectory.name, subdirectory.name_size),
              cases[i].system);
    EXPECT_EQ(std::u16string(subdirectory.path_name, subdirectory.path_size),
              cases[i].path);
    EXPECT_EQ(std::string(subdirectory.shown_name, subdirectory.shown_size),
              text::Shown(cases[i].path));
    EXPECT_EQ(subdirectory.is_link, cases[i].is_link);
  }
}

}  // namespace
