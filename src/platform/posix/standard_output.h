// Standard output and standard error of the POSIX backend, written as Wine
// writes a Windows program's: all of a piece, with Windows error codes, a
// descriptor closed at start failing as an invalid handle; and pieces bound
// for a regular file, a pipe or /dev/null gathered into larger writes.
#ifndef DIRSWEEP_PLATFORM_POSIX_STANDARD_OUTPUT_H_
#define DIRSWEEP_PLATFORM_POSIX_STANDARD_OUTPUT_H_

#include <cstddef>
#include <cstdint>

namespace posix {

// Writes all of |size| bytes to |fd|, going on after a partial write, a
// signal or a full non-blocking pipe; 0 or the Windows error code.
std::uint32_t WriteAll(int fd, const char* data, std::size_t size);

// Whether what is written to |fd| is gathered: a regular file, a pipe (or
// socket), or /dev/null (device 1,3); not a terminal or another device.
bool GathersOutput(int fd);

// Writes |size| bytes to standard output |fd|: gathered into writes of 64
// KiB or more where GathersOutput(fd) (64 KiB or more handed over while
// nothing is held written at once), at once otherwise (see
// FinishGatheredOutput); 0 or the Windows error code.
std::uint32_t WriteGatheredOutput(int fd, const char* data, std::size_t size);

// How many bytes WriteGatheredOutput gathers into one write to |fd|: 64
// KiB where GathersOutput(fd), 0 otherwise.
std::size_t GatheredOutputSize(int fd);

// Writes out what WriteGatheredOutput still holds for |fd|; 0 or the
// Windows error code.
std::uint32_t FinishGatheredOutput(int fd);

// How many seconds the first of what WriteGatheredOutput still holds for
// |fd| has been held; 0 when it holds nothing.
double GatheredOutputSeconds(int fd);

// Seconds on the monotonic clock.
double MonotonicSeconds();

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_STANDARD_OUTPUT_H_
