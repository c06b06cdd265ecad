#include "platform/posix/status_in_parallel.h"

#include <pthread.h>
#include <time.h>

#include <atomic>

namespace posix {

namespace {

// The entries asked for on the calling thread before it decides, and how
// many must be left after them for the threads to be worth starting.
constexpr std::size_t kMeasured = 8;
constexpr std::size_t kLeastLeft = 32;
// What the measured ones must have waited, on average, beyond their
// thread's processor time: a round trip, not a local lookup. Higher than
// the reader rule's bar for a directory's read (listing/source/
// reader_rule.cc): that rule decides once for the walk and takes a step
// back where readers do not help, while this decides for each directory,
// starting threads each time, so only a server's round trip pays for
// them, and a cold disk's lookup does not.
constexpr double kLeastWait = 200e-6;
// A thread that asks only for statuses needs little stack.
constexpr std::size_t kStack = 256u << 10;

double Seconds(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

struct Shared {
  void (*describe)(void*, std::size_t);
  void* context;
  std::size_t count;
  std::atomic<std::size_t> next;
};

void DescribeRest(Shared& shared) {
  for (;;) {
    std::size_t i = shared.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= shared.count) return;
    shared.describe(shared.context, i);
  }
}

void* RunThread(void* shared) {
  DescribeRest(*static_cast<Shared*>(shared));
  return nullptr;
}

}  // namespace

void DescribeAll(std::size_t count, std::size_t unmeasured,
                 void (*describe)(void*, std::size_t), void* context) {
  // The directory's own entries cost its own query, a round trip on a
  // share even where the others cost none (a listing without sizes and
  // times): measured, they started threads for every small directory
  // there, hundreds a run, to ask for nothing.
  std::size_t i = 0;
  for (; i < unmeasured && i < count; ++i) describe(context, i);
  std::size_t left = count - i;
  int most = kStatusThreads - 1;  // threads to start beside this one
  bool waits = false;
  if (left >= kMeasured + kLeastLeft) {
    double wall = Seconds(CLOCK_MONOTONIC);
    double processor = Seconds(CLOCK_THREAD_CPUTIME_ID);
    for (std::size_t end = i + kMeasured; i < end; ++i) describe(context, i);
    double waited = (Seconds(CLOCK_MONOTONIC) - wall) -
                    (Seconds(CLOCK_THREAD_CPUTIME_ID) - processor);
    waits = count - i >= kLeastLeft && waited >= kLeastWait * kMeasured;
  } else if (left >= 2) {
    // Too few to measure on the thread's processor clock, a system call of
    // its own, as dear as a lookup on a local disk: the first is timed on
    // the wall clock alone (read without one). A local lookup takes
    // microseconds, a round trip hundreds; were this thread held up
    // instead, a few threads start for one directory to no purpose.
    double wall = Seconds(CLOCK_MONOTONIC);
    describe(context, i++);
    waits = Seconds(CLOCK_MONOTONIC) - wall >= kLeastWait;
    if (static_cast<std::size_t>(most) > count - i - 1)
      most = static_cast<int>(count - i - 1);
  }
  Shared shared{describe, context, count, {i}};
  if (!waits) {
    DescribeRest(shared);
    return;
  }
  pthread_t threads[kStatusThreads - 1];
  int started = 0;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_attr_setstacksize(&attributes, kStack);
    while (started < most &&
           pthread_create(&threads[started], &attributes, RunThread,
                          &shared) == 0)
      ++started;
    pthread_attr_destroy(&attributes);
  }
  DescribeRest(shared);  // with them, or alone where none could start
  for (int t = 0; t < started; ++t) pthread_join(threads[t], nullptr);
}

}  // namespace posix
