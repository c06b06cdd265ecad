// File times as Windows counts them (100 ns units since 1601-01-01) from
// the times a Unix status gives, and their MS-DOS date and time words, the
// way Wine's conversions give them.
#ifndef DIRSWEEP_PLATFORM_POSIX_FILE_TIME_H_
#define DIRSWEEP_PLATFORM_POSIX_FILE_TIME_H_

#include <time.h>

#include <cstdint>

namespace posix {

// The largest file time Windows takes (FILETIME's high bit clear); a Unix
// time beyond it is given as this value, which no date field can show.
constexpr std::uint64_t kLatestFileTime = 0x7FFFFFFFFFFFFFFFULL;

// The file time of the Unix time |time|: 0 for a time before 1601,
// kLatestFileTime for one beyond it.
std::uint64_t FileTimeOf(const struct timespec& time);

// The offset of local time from UTC in force now, in seconds; false when
// the system cannot tell.
bool CurrentUtcOffset(std::int64_t& offset_seconds);

// |utc| moved by |offset_seconds|; false when the result would lie before
// 1601 or beyond kLatestFileTime.
bool ShiftFileTime(std::uint64_t utc, std::int64_t offset_seconds,
                   std::uint64_t& local);

// The MS-DOS date and time words of the local file time |local| (even
// seconds); false for a year before 1980 or after 2107, which they cannot
// hold.
bool DosStampOf(std::uint64_t local, std::uint16_t& date, std::uint16_t& time);

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_FILE_TIME_H_
