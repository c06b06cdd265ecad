#include "platform/posix/held_closing.h"

#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "platform/posix/descriptor_budget.h"

namespace posix {

namespace {

// Set once the kernel has said it has no close_range.
std::atomic<bool> no_close_range{false};

// Whether the calling thread is the process's first, decided once a
// thread.
bool OnFirstThread() {
  thread_local int first = -1;
  if (first < 0) first = syscall(SYS_gettid) == getpid() ? 1 : 0;
  return first == 1;
}

// The walk's thread's descriptors put off: a plain array, so that the
// process's end has nothing to destroy (they are closed with it).
int put_off[kMostPutOff];
int put_off_count = 0;

void CloseRange(int first, int last) {
#ifdef SYS_close_range
  if (!no_close_range.load(std::memory_order_relaxed)) {
    if (syscall(SYS_close_range, first, last, 0) == 0) return;
    if (errno != ENOSYS) return;
    no_close_range.store(true, std::memory_order_relaxed);
  }
#endif
  for (int fd = first; fd <= last; ++fd) close(fd);
}

}  // namespace

void CloseInRuns(int* fds, int count) {
  std::sort(fds, fds + count);
  for (int at = 0; at < count;) {
    int end = at + 1;
    while (end < count && fds[end] == fds[end - 1] + 1) ++end;
    if (end - at == 1) close(fds[at]);
    else CloseRange(fds[at], fds[end - 1]);
    at = end;
  }
}

void CloseHeld(int fd) {
  if (!OnFirstThread()) {
    close(fd);
    ReleaseHold();
    return;
  }
  put_off[put_off_count++] = fd;
  if (put_off_count == kMostPutOff) CloseHeldPutOff();
}

bool CloseHeldPutOff() {
  if (!OnFirstThread() || put_off_count == 0) return false;
  int count = put_off_count;
  put_off_count = 0;
  CloseInRuns(put_off, count);
  for (int i = 0; i < count; ++i) ReleaseHold();
  return true;
}

}  // namespace posix
