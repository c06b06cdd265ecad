#include "platform/posix/standard_output.h"

#include <errno.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "platform/posix/error_codes.h"

namespace posix {

namespace {

// Pieces bound for a regular file, a pipe or /dev/null are gathered into
// writes of at least this size: a system call per 128-byte piece costs more
// than the listing itself on Linux. A reader of a pipe gets the same bytes
// in fewer reads (sooner where the walk waits, or where they have been
// held a while: GatheredOutputSeconds); only when a failure shows differs
// (a closed pipe, a full disk): at the next write of what was gathered or
// at the run's last write-out, which reports it as the piece's own
// failure would have been. Terminals and the
// other character devices get every piece as it comes, as the Windows build
// gives them: what a terminal shows keeps pace with the walk, and /dev/full
// fails at the first piece.
constexpr std::size_t kGatheredOutput = 64 * 1024;

// /dev/null, known by its device number rather than by its name.
constexpr unsigned kNullMajor = 1;
constexpr unsigned kNullMinor = 3;

// The one standard output of the process, written from one thread.
struct GatheredOutput {
  bool decided = false;
  bool gathered = false;
  std::vector<char> bytes;
  double since = 0;  // when the first of |bytes| came, on the monotonic clock
};

GatheredOutput& Gathered() {
  static GatheredOutput gathered;
  return gathered;
}

// Decides once whether the output on |fd| is gathered.
GatheredOutput& DecidedFor(int fd) {
  GatheredOutput& gathered = Gathered();
  if (!gathered.decided) {
    gathered.gathered = GathersOutput(fd);
    gathered.decided = true;
    // The pieces are far smaller than the gathered write: one allocation.
    if (gathered.gathered) gathered.bytes.reserve(2 * kGatheredOutput);
  }
  return gathered;
}

}  // namespace

double MonotonicSeconds() {
  // The coarse clock: what it measures is an age of a tenth of a second,
  // and it is read once a directory, where the fine clock's reading of
  // the processor's counter costs several times as much.
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

bool GathersOutput(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  if (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode) ||
      S_ISSOCK(info.st_mode))
    return true;
  return S_ISCHR(info.st_mode) && major(info.st_rdev) == kNullMajor &&
         minor(info.st_rdev) == kNullMinor;
}

std::uint32_t WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd wait = {fd, POLLOUT, 0};
        poll(&wait, 1, -1);
        continue;
      }
      return WindowsError(errno);
    }
    if (written == 0) return kErrorGenFailure;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

std::size_t GatheredOutputSize(int fd) {
  return DecidedFor(fd).gathered ? kGatheredOutput : 0;
}

std::uint32_t WriteGatheredOutput(int fd, const char* data, std::size_t size) {
  GatheredOutput& gathered = DecidedFor(fd);
  if (!gathered.gathered) return WriteAll(fd, data, size);
  // A caller that gathered a write's worth itself is written at once, not
  // copied: the same write as of the pieces one by one.
  if (gathered.bytes.empty() && size >= kGatheredOutput)
    return WriteAll(fd, data, size);
  // The age of what is held is that of its first bytes: one reading of
  // the clock a gathered write.
  if (gathered.bytes.empty()) gathered.since = MonotonicSeconds();
  gathered.bytes.insert(gathered.bytes.end(), data, data + size);
  if (gathered.bytes.size() < kGatheredOutput) return 0;
  return FinishGatheredOutput(fd);
}

double GatheredOutputSeconds(int) {
  const GatheredOutput& gathered = Gathered();
  if (gathered.bytes.empty()) return 0;
  return MonotonicSeconds() - gathered.since;
}

std::uint32_t FinishGatheredOutput(int fd) {
  GatheredOutput& gathered = Gathered();
  if (gathered.bytes.empty()) return 0;
  std::uint32_t error =
      WriteAll(fd, gathered.bytes.data(), gathered.bytes.size());
  gathered.bytes.clear();
  return error;
}

}  // namespace posix
