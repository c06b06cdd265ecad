// The statuses of one directory's entries asked for on several threads at
// once where each one waits for a file server: a folder of thousands of
// files on a share with a round trip of a millisecond would otherwise take
// seconds, one request after another. Where they compute (a local disk)
// they are asked on the calling thread alone.
#ifndef DIRSWEEP_PLATFORM_POSIX_STATUS_IN_PARALLEL_H_
#define DIRSWEEP_PLATFORM_POSIX_STATUS_IN_PARALLEL_H_

#include <cstddef>

namespace posix {

// Calls |describe|(|context|, i) once for each i below |count|, in order
// on the calling thread; the first |unmeasured| before any is measured
// (the directory's own entries, "." and "..", whose query tells nothing of
// the others'); once the next ones show that they wait rather than compute
// (of fewer than 40 left, the next alone), the rest on up to
// kStatusThreads threads at once, one for each. Returns when every call
// has returned. |describe| must not throw and may run on any thread,
// each i on one.
void DescribeAll(std::size_t count, std::size_t unmeasured,
                 void (*describe)(void*, std::size_t), void* context);

// The most threads that ask at once.
constexpr int kStatusThreads = 16;

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_STATUS_IN_PARALLEL_H_
