// The POSIX backend's file times, from a Unix time through the offset of
// local time to the date and time words: every time the words can hold
// shows, every other one gives no date at all, never a wrapped one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/posix/file_time.h"

namespace {

// The Unix time |seconds| as the listing would show it with local time
// |offset| seconds east of UTC; "" where it shows the dashes.
std::string Shown(std::int64_t seconds, std::int64_t offset) {
  struct timespec time = {static_cast<time_t>(seconds), 0};
  std::uint64_t local = 0;
  std::uint16_t date = 0, clock = 0;
  if (!posix::ShiftFileTime(posix::FileTimeOf(time), offset, local) ||
      !posix::DosStampOf(local, date, clock))
    return "";
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d",
                1980 + (date >> 9), (date >> 5) & 15, date & 31, clock >> 11,
                (clock >> 5) & 63, (clock & 31) * 2);
  return text;
}

TEST(PosixFileTimeTest, ShowsWhatTheDateWordsHoldAndNothingElse) {
  constexpr std::int64_t kHour = 3600;
  constexpr std::int64_t kLargest = std::numeric_limits<time_t>::max();
  constexpr std::int64_t kSmallest = std::numeric_limits<time_t>::min();
  struct Case {
    const char* name;
    std::int64_t seconds;  // since 1970, UTC
    std::int64_t offset;
    const char* shown;
  } cases[] = {
      {"the last second of 1979", 315532799, 0, ""},
      {"the first second of 1980", 315532800, 0, "1980/01/01 00:00:00"},
      {"1979 in UTC, 1980 in local time", 315529200, kHour,
       "1980/01/01 00:00:00"},
      {"1980 in UTC, 1979 in local time", 315532800, -kHour, ""},
      {"odd seconds go down to even ones", 4354819199, 0,
       "2107/12/31 23:59:58"},
      {"the first second of 2108", 4354819200, 0, ""},
      {"2107 in UTC, 2108 in local time", 4354817400, kHour, ""},
      {"2108 in UTC, 2107 in local time", 4354819200, -kHour,
       "2107/12/31 23:00:00"},
      {"the Unix epoch", 0, 9 * kHour, ""},
      {"before 1601", -11644473601LL, 0, ""},
      // A time near the largest value the field holds may not wrap into
      // a date, whichever way local time moves it.
      {"the largest time", kLargest, 0, ""},
      {"the largest time, east of UTC", kLargest, 9 * kHour, ""},
      {"the largest time, west of UTC", kLargest, -9 * kHour, ""},
      {"the smallest time", kSmallest, 9 * kHour, ""},
      {"beyond what a file time holds", 910692730085LL, 0, ""},
      // Counted in ticks, this one would wrap round to 2000/01/01.
      {"ticks that would wrap into 2000", 1845621092171LL, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Shown(c.seconds, c.offset), c.shown) << c.name;
}

TEST(PosixFileTimeTest, FileTimesCountFrom1601) {
  struct timespec epoch = {0, 123456789};
  EXPECT_EQ(posix::FileTimeOf(epoch), 116444736001234567ULL);
  struct timespec largest = {std::numeric_limits<time_t>::max(), 999999999};
  EXPECT_EQ(posix::FileTimeOf(largest), posix::kLatestFileTime);
}

}  // namespace
