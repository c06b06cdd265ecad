// The files held while the walk is below their directory come back as
// they went in: every field, the name, and the name as shown, whatever
// mix of plain, long and other names a directory holds.
#include "listing/held_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "run/settings.h"
#include "text/wide_text.h"

namespace {

class HeldFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    run::ResetRunState();
  }
};

platform::FindEntry EntryOf(const std::u16string& name, bool plain,
                            std::uint64_t size, std::uint32_t status_error) {
  platform::FindEntry entry;
  entry.name = name;
  entry.plain_name = plain;
  entry.attributes = static_cast<std::uint32_t>(0x20 | (size & 1));
  entry.size = size;
  entry.last_write = 116444736000000000ULL + size;
  entry.status_error = status_error;
  return entry;
}

TEST_F(HeldFilesTest, EveryFileComesBackAsItWasHeld) {
  std::vector<platform::FindEntry> entries = {
      EntryOf(u"a.txt", true, 1, 0),
      EntryOf(u"caf\u00e9 menu.doc", false, 2, 0),
      EntryOf(std::u16string(300, u'x') + u".dat", true, 3, 0),  // past 256
      EntryOf(u"b", true, 0, 5),
      EntryOf(u"\u65e5\u672c\u8a9e.txt", false, 4294967296ULL, 0),
      EntryOf(u"z", true, 5, 0),
      EntryOf(u"longer plain name with blanks.tar.gz", true, 6, 0),
      EntryOf(u"ends\u00ff", false, 7, 0),
  };
  listing::HeldFiles held;
  for (const platform::FindEntry& entry : entries) listing::Hold(entry, held);
  ASSERT_EQ(held.files.size(), entries.size());
  // One entry and one shown name serve every file, as the walk gives them
  // back: a short name after a long one leaves nothing of the long one.
  platform::FindEntry back;
  std::string shown;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const platform::FindEntry& held_entry = entries[i];
      listing::Unhold(held, i, back, shown);
      SCOPED_TRACE(i);
      EXPECT_EQ(back.name, held_entry.name);
      EXPECT_TRUE(back.system_name.empty());
      EXPECT_EQ(back.attributes, held_entry.attributes);
      EXPECT_EQ(back.size, held_entry.size);
      EXPECT_EQ(back.last_write, held_entry.last_write);
      EXPECT_EQ(back.status_error, held_entry.status_error);
      EXPECT_EQ(back.plain_name, held_entry.plain_name);
      EXPECT_EQ(shown, text::Shown(held_entry.name));
    }
  }
}

TEST_F(HeldFilesTest, FilesGivenBackInAnyOrder) {
  listing::HeldFiles held;
  listing::Hold(EntryOf(u"first-name-of-some-length.txt", true, 1, 0), held);
  listing::Hold(EntryOf(u"\u00e9", false, 2, 0), held);
  listing::Hold(EntryOf(u"c", true, 3, 0), held);
  platform::FindEntry back;
  std::string shown;
  listing::Unhold(held, 2, back, shown);
  EXPECT_EQ(back.name, u"c");
  EXPECT_EQ(shown, "c");
  listing::Unhold(held, 0, back, shown);
  EXPECT_EQ(back.name, u"first-name-of-some-length.txt");
  EXPECT_EQ(shown, "first-name-of-some-length.txt");
  listing::Unhold(held, 1, back, shown);
  EXPECT_EQ(back.name, u"\u00e9");
  EXPECT_EQ(shown, text::Shown(u"\u00e9"));
  EXPECT_EQ(back.size, 2u);
}

}  // namespace
