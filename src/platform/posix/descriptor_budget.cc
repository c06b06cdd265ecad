#include "platform/posix/descriptor_budget.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>

#include "platform/posix/directory_listing.h"
#include "platform/posix/held_closing.h"

namespace posix {

namespace {

// The most descriptors the probe counts one by one without /proc.
constexpr int kMostCountedByProbe = 1 << 16;
// The places of a new process's descriptor table (the kernel's
// NR_OPEN_DEFAULT, a long's bits).
constexpr int kLeastTable = 64;

std::atomic<int> holds_taken{0};

int LimitNow() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT_MAX)
    return INT_MAX;
  return static_cast<int>(limit.rlim_cur);
}

// The entries of /proc/self/fd less the one that reads it; -1 where
// there is no /proc.
int CountedInProc() {
  int fd = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int count = 0;
  int error = ForEachEntry(fd, [&](const char* name, unsigned char) {
    if (!IsDotName(name)) ++count;
  });
  close(fd);
  return error == 0 ? count - 1 : -1;
}

}  // namespace

int OpenDescriptors(int limit) {
  // /proc first: one listing, where the probe asks once for every number
  // below the limit (20,000 calls under a limit of 20,000). The probe is
  // for when /proc is missing or no descriptor is left to read it with.
  int counted = CountedInProc();
  if (counted >= 0) return counted;
  if (limit > kMostCountedByProbe) limit = kMostCountedByProbe;
  int open = 0;
  for (int fd = 0; fd < limit; ++fd)
    if (fcntl(fd, F_GETFD) != -1) ++open;
  return open;
}

int DescriptorsToSpare() {
  static const int spare = [] {
    int limit = LimitNow();
    int left = limit - OpenDescriptors(limit);
    return left > 0 ? left : 0;
  }();
  return spare;
}

void MakeRoomForDescriptors(int count) {
  int limit = LimitNow();
  // Beside them, the descriptors the walk's thread puts off closing.
  long wanted = static_cast<long>(limit) - DescriptorsToSpare() + count +
                kMostPutOff;
  if (wanted > limit) wanted = limit;
  // A process starts with a table of kLeastTable places; smaller needs
  // leave it as it is.
  if (wanted <= kLeastTable) return;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    int placed = fcntl(fd, F_DUPFD_CLOEXEC, static_cast<int>(wanted - 1));
    if (placed >= 0) {
      close(placed);
      return;
    }
    if (errno != EBADF) return;
  }
}

bool ReserveHold() {
  int most = DescriptorsToSpare() / 2;
  for (;;) {
    if (holds_taken.fetch_add(1, std::memory_order_relaxed) < most)
      return true;
    holds_taken.fetch_sub(1, std::memory_order_relaxed);
    // The holds of the descriptors this thread put off closing are the
    // first to make room.
    if (!CloseHeldPutOff()) return false;
  }
}

void ReleaseHold() { holds_taken.fetch_sub(1, std::memory_order_relaxed); }

}  // namespace posix
