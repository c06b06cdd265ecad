// The size and time fields: grouped digits, the stamp's unpacking, and
// files that are gone or carry no stamp.
#include "listing/file_fields.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "listed_entry.h"
#include "listing/listing_line.h"
#include "run/settings.h"
#include "text/byte_text.h"

namespace {

// Drives the number and time formatters with tables of inputs and expected text, then composes one
// whole listing line from them. Size text, grouped numbers and line composition share a digit
// group symbol held outside the test, so the fixture resets the fake platform and the run state
// before each test and then sets a comma. Files come from the fake file system, whose local time
// is nine hours east of UTC, so the expected times are shifted by that much.
class FileFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    run::ResetRunState();
    // GroupedNumbers ends with '\0' as the symbol, while the size and line tests expect commas, so
    // each test starts from a known one.
    listing::SetDigitGroupSymbol(',');
  }
};

// Groups count from the right and the sign stays outside them, so -1000 gives -1,000. INT64_MIN
// has no positive counterpart in 64 bits, so its digits can't come from plain signed negation.
TEST_F(FileFieldsTest, GroupedNumbers) {
  struct Case {
    char symbol;
    std::int64_t value;
    const char* text;
  } cases[] = {
      {',', 0, "0"},
      {',', 999, "999"},
      {',', 1000, "1,000"},
      {',', 1234567, "1,234,567"},
      {',', 123456789, "123,456,789"},
      {',', 2147483647, "2,147,483,647"},
      {',', 3221225472, "3,221,225,472"},  // 3 GiB, never negative
      {',', 4294967296, "4,294,967,296"},
      {',', -1000, "-1,000"},
      {',', -2147483648LL, "-2,147,483,648"},
      {',', INT64_MIN, "-9,223,372,036,854,775,808"},
      {'.', 1234567, "1.234.567"},
      {'\0', 1234567, "1234567"},
  };
  for (const Case& c : cases) {
    listing::SetDigitGroupSymbol(c.symbol);
    EXPECT_EQ(listing::FormatGroupedNumber(c.value), c.text) << c.value;
  }
}

TEST_F(FileFieldsTest, SymbolComesFromTheLocaleOrDefaultsToComma) {
  struct Case {
    int count;
    char byte;
    char symbol;
  } cases[] = {
      {2, '.', '.'},    // a one-byte symbol
      {1, '\0', '\0'},  // an empty symbol: no grouping
      {0, 'x', ','},    // too long for the two-byte buffer, or a failure
  };
  for (const Case& c : cases) {
    fake::Platform().thousand_count = c.count;
    fake::Platform().thousand_byte = c.byte;
    listing::InitializeDigitGroupSymbol();
    EXPECT_EQ(listing::DigitGroupSymbol(), c.symbol);
  }
}

TEST_F(FileFieldsTest, SizesPastFourGigabytesComeWhole) {
  // 3221225472 is above 2147483647: cut to a signed 32-bit value it would read -1,073,741,824.
  fake::AddFile("C:\\work\\big", 3221225472ull);
  EXPECT_EQ(listing::SizeText(fake::EntryAt("C:\\work\\big").size),
            "3,221,225,472");
}

TEST_F(FileFieldsTest, StampsUnpackIntoTheFixedForm) {
  // Packs the date into the high 16 bits and the time into the low 16, with seconds halved.
  // 2004/03/15 gives 24 << 9 | 3 << 5 | 15 = 12399, and 09:05:06 gives 9 << 11 | 5 << 5 | 3 =
  // 18595. From 2044 on the year reaches the top bit, so the shift is done unsigned and valid
  // stamps can be negative; only -1 stands for no stamp here.
  auto stamp = [](int year, int month, int day, int hour, int minute,
                  int second) {
    return static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day)
         << 16) |
        static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2)));
  };
  struct Case {
    std::int32_t stamp;
    const char* text;
  } cases[] = {
      {stamp(2004, 3, 15, 9, 5, 6), "2004/03/15 09:05:06"},
      {stamp(1980, 1, 1, 0, 0, 0), "1980/01/01 00:00:00"},
      {stamp(2107, 12, 31, 23, 59, 58), "2107/12/31 23:59:58"},
      {stamp(2020, 6, 1, 13, 0, 0), "2020/06/01 13:00:00"},
      {-1, "----/--/-- --:--:--"},
  };
  for (const Case& c : cases) EXPECT_EQ(listing::StampText(c.stamp), c.text);
}

// The range is checked in local time: 1979/12/31 15:00:00 UTC is the first moment of 1980 and
// shows, one second earlier gives dashes. Odd seconds round down, so 00:05:07 UTC ends in 06.
TEST_F(FileFieldsTest, TimeFieldIsLocalTimeInTwoSecondSteps) {
  struct Case {
    std::uint64_t utc;
    const char* text;
  } cases[] = {
      {fake::FileTime(2004, 3, 15, 0, 5, 7), "2004/03/15 09:05:06"},
      {fake::FileTime(2004, 3, 14, 15, 0, 0), "2004/03/15 00:00:00"},
      {fake::FileTime(1979, 12, 31, 15, 0, 0), "1980/01/01 00:00:00"},
      {fake::FileTime(1979, 12, 31, 14, 59, 59), "----/--/-- --:--:--"},
      {fake::FileTime(1970, 1, 1, 0, 0, 0), "----/--/-- --:--:--"},
      {fake::FileTime(2107, 12, 31, 14, 59, 59), "2107/12/31 23:59:58"},
      {fake::FileTime(2107, 12, 31, 15, 0, 0), "----/--/-- --:--:--"},
      {fake::FileTime(2200, 1, 1, 0, 0, 0), "----/--/-- --:--:--"},
  };
  for (const Case& c : cases) {
    fake::AddFile("C:\\work\\f").last_write = c.utc;
    platform::FindEntry entry = fake::EntryAt("C:\\work\\f");
    EXPECT_EQ(listing::TimeField(entry.last_write, entry.attributes), c.text);
  }
  fake::AddDirectory("C:\\work\\dir");
  platform::FindEntry dir = fake::EntryAt("C:\\work\\dir");
  EXPECT_EQ(listing::TimeField(dir.last_write, dir.attributes),
            "----/--/-- --:--:--");
}

TEST_F(FileFieldsTest, FileGoneSinceItsDirectoryWasReadShowsTheEntrysData) {
  fake::AddFile("C:\\work\\gone.txt", 1234);
  // The entry must be taken before the file is removed, since the line is composed from it alone.
  platform::FindEntry entry = fake::EntryAt("C:\\work\\gone.txt");
  fake::Remove("C:\\work\\gone.txt");
  run::Settings().columns = fake::Columns("FST");
  listing::LineComposer composer;
  std::string shown = "gone.txt";
  listing::ComposeListingLine(run::Settings(),
                              listing::MakeWalkedDirectory(u"C:\\work\\"),
                              fake::ListedEntry(entry, shown), composer);
  // The name is filled to 12 columns, one blank follows, and 1,234 is right-aligned in 9.
  EXPECT_EQ(listing::LineBytes(composer.line),
            "gone.txt         1,234 2004/03/15 09:05:06");
}

}  // namespace
