// The POSIX backend's threads and processors: how many the process may
// use, whether its listings overlap, the descriptors it may open, and the
// readers' threads themselves.
#include "platform/platform.h"

#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <new>

#include "platform/posix/descriptor_budget.h"

namespace platform {

// Natively every thread's listing goes to the kernel on its own.
bool ListingsOverlap() { return true; }

int DescriptorsToSpare() { return posix::DescriptorsToSpare(); }

void MakeRoomForDescriptors(int count) {
  posix::MakeRoomForDescriptors(count);
}

double ThreadProcessorSeconds() {
  struct timespec used;
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) != 0) return 0;
  return static_cast<double>(used.tv_sec) + used.tv_nsec * 1e-9;
}

namespace {

struct ThreadStart {
  void (*run)(void*);
  void* argument;
};

void* RunThread(void* start) {
  ThreadStart copy = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  copy.run(copy.argument);
  return nullptr;
}

}  // namespace

bool StartDetachedThread(void (*run)(void*), void* argument,
                         std::size_t stack_bytes) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stack_bytes < static_cast<std::size_t>(PTHREAD_STACK_MIN))
    stack_bytes = PTHREAD_STACK_MIN;
  pthread_attr_setstacksize(&attributes, stack_bytes);
  ThreadStart* start = new (std::nothrow) ThreadStart{run, argument};
  pthread_t thread;
  bool started = start != nullptr &&
                 pthread_create(&thread, &attributes, RunThread, start) == 0;
  if (!started) delete start;
  pthread_attr_destroy(&attributes);
  return started;
}

int ProcessorsAvailable() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

void StartThread() {}

void SpinPause() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

}  // namespace platform
