/*
 * Converts between Unix times, 64-bit tick counts and packed DOS words with integer arithmetic
 * alone. A status time goes through FileTimeOf, then ShiftFileTime with the offset from
 * CurrentUtcOffset, and DosStampOf splits the local result into date and time. Each step checks
 * its range before the arithmetic that could overflow. Those that return false leave their output
 * arguments untouched.
 */
#include "platform/posix/file_time.h"

namespace posix {

namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;
// The last whole second that a file time can hold, counted from 1970.
constexpr std::int64_t kLatestSecond =
    static_cast<std::int64_t>(kLatestFileTime / kTicksPerSecond) -
    kSecondsFrom1601To1970;

}  // namespace

std::uint64_t FileTimeOf(const struct timespec& time) {
  // Compared before anything is added: a time near the largest tv_sec
  // would overflow the sum.
  std::int64_t seconds = static_cast<std::int64_t>(time.tv_sec);
  if (seconds < -kSecondsFrom1601To1970) return 0;
  // The last second is cut off whole, as its fraction could pass the limit.
  if (seconds >= kLatestSecond) return kLatestFileTime;
  std::int64_t nanoseconds = time.tv_nsec;
  // A fraction outside one second is dropped, so it cannot carry into the seconds or wrap when
  // cast to unsigned.
  if (nanoseconds < 0 || nanoseconds >= 1000000000) nanoseconds = 0;
  return static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970) *
             kTicksPerSecond +
         static_cast<std::uint64_t>(nanoseconds / 100);
}

// This is the offset for the present moment, so a summer-time change between a file's date and
// today is not reflected.
bool CurrentUtcOffset(std::int64_t& offset_seconds) {
  time_t now = ::time(nullptr);
  struct tm parts;
  if (localtime_r(&now, &parts) == nullptr) return false;
  offset_seconds = static_cast<std::int64_t>(parts.tm_gmtoff);
  return true;
}

bool ShiftFileTime(std::uint64_t utc, std::int64_t offset_seconds,
                   std::uint64_t& local) {
  // Checked first so that the cast to a signed number below cannot turn negative.
  if (utc > kLatestFileTime) return false;
  // An offset is less than a day either way, so the product is small.
  std::int64_t offset = offset_seconds * kTicksPerSecond;
  std::int64_t shifted = static_cast<std::int64_t>(utc);
  if (offset < 0 && shifted < -offset) return false;
  // The offset is taken from the limit instead of added to the time, because that sum could
  // overflow.
  if (offset > 0 &&
      shifted > static_cast<std::int64_t>(kLatestFileTime) - offset)
    return false;
  local = static_cast<std::uint64_t>(shifted + offset);
  return true;
}

bool DosStampOf(std::uint64_t local, std::uint16_t& date,
                std::uint16_t& time) {
  std::int64_t seconds = static_cast<std::int64_t>(local / kTicksPerSecond) -
                         kSecondsFrom1601To1970;
  // Rounds down, where plain division would round toward zero: second -1 gives day -1 and 86399
  // seconds into it.
  std::int64_t days =
      seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  std::int64_t of_day = seconds - days * 86400;
  // Days to a civil date (Howard Hinnant's algorithm).
  days += 719468;
  // Days now count from 0000-03-01 in eras of 400 years. For 1980-01-01, 3652 + 719468 = 723120
  // gives era 4, day 138732 of it, year 379 and day 306 of that year.
  std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  std::int64_t day_of_era = days - era * 146097;
  std::int64_t year_of_era = (day_of_era - day_of_era / 1460 +
                              day_of_era / 36524 - day_of_era / 146096) /
                             365;
  std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months count from March, which puts the leap day at the year's end. Day 306 gives mp 10, day 1
  // and month 1; January and February then add one to the year: 379 + 1600 + 1 = 1980.
  std::int64_t mp = (5 * day_of_year + 2) / 153;
  std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
  std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  std::int64_t year = year_of_era + era * 400 + (month <= 2);
  if (year < 1980 || year > 2107) return false;
  // The year takes the top seven bits, hence the limit of 1980 + 127; 2000-01-01 packs to 0x2821.
  date = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  time = static_cast<std::uint16_t>(((of_day / 3600) << 11) |
                                    ((of_day / 60 % 60) << 5) |
                                    (of_day % 60 / 2));
  return true;
}

}  // namespace posix
