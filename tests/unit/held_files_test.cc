// The files held while the walk is below their directory come back as
// they went in: every field, the name, and the name as shown, whatever
// mix of plain, long and other names a directory holds, as places in the
// listing they came from.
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
                            std::uint64_t size, std::uint32_t status_error,
                            std::uint32_t attributes = 0x20) {
  platform::FindEntry entry;
  entry.name = name;
  entry.plain_name = plain;
  entry.attributes = static_cast<std::uint32_t>(attributes | (size & 1));
  entry.size = size;
  entry.last_write = 116444736000000000ULL + size;
  entry.status_error = status_error;
  return entry;
}

platform::EntryList ListOf(const std::vector<platform::FindEntry>& entries) {
  platform::EntryList list;
  for (const platform::FindEntry& entry : entries)
    platform::AppendEntry(list, entry);
  return list;
}

// A listing's names go into two pools, the plain ones as bytes: each
// entry comes back whole, its system name too, in any mix.
TEST_F(HeldFilesTest, AListingKeepsPlainAndOtherNamesApart) {
  std::vector<platform::FindEntry> entries = {
      EntryOf(u"a.txt", true, 1, 0),
      EntryOf(u"caf\u00e9", false, 2, 0),
      EntryOf(u"told-nothing.txt", false, 3, 0),  // plain, found so
      EntryOf(u"b", true, 4, 5),
      EntryOf(u"\u65e5\u672c.txt", false, 5, 0),
  };
  entries.push_back(EntryOf(u"bad?name", false, 6, 0));
  entries.back().system_name = u"bad\uf03fname";
  std::vector<platform::FindEntry> ascii_with_system = {
      EntryOf(u"x", false, 7, 0)};
  ascii_with_system[0].system_name = u"x\uf02a";
  entries.push_back(ascii_with_system[0]);
  platform::EntryList list = ListOf(entries);
  ASSERT_EQ(list.entries.size(), entries.size());
  EXPECT_EQ(list.plain, "a.txttold-nothing.txtb");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    platform::FindEntry back = platform::EntryAt(list, i);
    EXPECT_EQ(back.name, entries[i].name);
    EXPECT_EQ(back.system_name, entries[i].system_name);
    EXPECT_EQ(back.size, entries[i].size);
    EXPECT_EQ(back.last_write, entries[i].last_write);
    EXPECT_EQ(back.attributes, entries[i].attributes);
    EXPECT_EQ(back.status_error, entries[i].status_error);
    EXPECT_EQ(platform::FirstUnitOf(list, list.entries[i]),
              entries[i].name[0]);
  }
  // A name with a system name of its own is never taken for plain.
  EXPECT_FALSE(list.entries[5].plain_name);
  EXPECT_FALSE(list.entries[6].plain_name);
  EXPECT_TRUE(list.entries[2].plain_name);
}

TEST_F(HeldFilesTest, EveryFileComesBackAsItWasHeld) {
  std::vector<platform::FindEntry> entries = {
      EntryOf(u".", true, 0, 0, platform::kAttributeDirectory),
      EntryOf(u"a.txt", true, 1, 0),
      EntryOf(u"caf\u00e9 menu.doc", false, 2, 0),
      EntryOf(u"a directory", true, 0, 0, platform::kAttributeDirectory),
      EntryOf(std::u16string(300, u'x') + u".dat", true, 3, 0),  // past 256
      EntryOf(u"b", true, 0, 5),
      EntryOf(u"\u65e5\u672c\u8a9e.txt", false, 4294967296ULL, 0),
      EntryOf(u"\u00e9t\u00e9", false, 0, 0, platform::kAttributeDirectory),
      EntryOf(u"z", true, 5, 0),
      EntryOf(u"longer plain name with blanks.tar.gz", true, 6, 0),
      EntryOf(u"ends\u00ff", false, 7, 0),
  };
  platform::EntryList list = ListOf(entries);
  std::vector<std::uint32_t> files = {1, 2, 4, 5, 6, 8, 9, 10};
  listing::HeldFiles held;
  listing::HoldFiles(list, files, held);
  ASSERT_EQ(held.files.size(), files.size());
  // The listing read into serves again at once: what is held is a copy.
  platform::ClearEntries(list);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const platform::FindEntry& entry = entries[files[i]];
    SCOPED_TRACE(i);
    listing::ListedFile file = listing::ListedFileOf(held, i);
    EXPECT_EQ(fake::NameOf(file), entry.name);
    EXPECT_EQ(fake::ShownOf(file), text::Shown(entry.name));
    EXPECT_EQ(file.plain_name, entry.plain_name);
    if (file.plain_name) {
      EXPECT_EQ(file.shown_size, entry.name.size());
    } else {
      ASSERT_NE(file.name, nullptr);
      EXPECT_EQ(platform::WideText(file.name, file.name_size), entry.name);
    }
    EXPECT_EQ(file.attributes, entry.attributes);
    EXPECT_EQ(file.size, entry.size);
    EXPECT_EQ(file.last_write, entry.last_write);
    EXPECT_EQ(listing::StatusErrorOf(held, i), entry.status_error);
  }
}

TEST_F(HeldFilesTest, FilesGivenBackInAnyOrder) {
  platform::EntryList list =
      ListOf({EntryOf(u"first-name-of-some-length.txt", true, 1, 0),
              EntryOf(u"\u00e9", false, 2, 0), EntryOf(u"c", true, 3, 0)});
  listing::HeldFiles held;
  listing::HoldFiles(list, {0, 1, 2}, held);
  EXPECT_EQ(fake::ShownOf(listing::ListedFileOf(held, 2)), "c");
  EXPECT_EQ(fake::ShownOf(listing::ListedFileOf(held, 0)),
            "first-name-of-some-length.txt");
  listing::ListedFile file = listing::ListedFileOf(held, 1);
  EXPECT_EQ(fake::NameOf(file), u"\u00e9");
  EXPECT_EQ(fake::ShownOf(file), text::Shown(u"\u00e9"));
  EXPECT_EQ(file.size, 2u);
}

// What the held files cost the budget is what they take: the listing
// whole, the entries that are no files to list among it.
TEST_F(HeldFilesTest, HeldFilesCostTheirWholeListing) {
  std::vector<platform::FindEntry> entries;
  for (int i = 0; i < 50; ++i)
    entries.push_back(EntryOf(u"directory-" + std::u16string(1, u'a' + i % 26),
                              true, 0, 0, platform::kAttributeDirectory));
  entries.push_back(EntryOf(u"only.txt", true, 1, 0));
  platform::EntryList list = ListOf(entries);
  listing::HeldFiles held;
  listing::HoldFiles(list, {50}, held);
  std::size_t bytes = listing::HeldBytes(held);
  EXPECT_GE(bytes, entries.size() * sizeof(platform::EntryList::Entry) +
                       list.plain.size());
  listing::HeldFiles alone;
  listing::HoldFiles(ListOf({entries.back()}), {0}, alone);
  EXPECT_LT(listing::HeldBytes(alone) * 10, bytes);
}

}  // namespace
