// The statuses of a directory's entries: each asked for exactly once,
// and on several threads once they show that they wait, which the
// directory's own entries do not show.
#include "platform/posix/status_in_parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

struct Calls {
  std::mutex mutex;
  std::vector<int> per_index;
  std::set<std::thread::id> threads;
  bool waits = false;
  std::size_t first_that_computes = 0;  // those before it wait, if |waits|
};

void Describe(void* argument, std::size_t i) {
  Calls& calls = *static_cast<Calls*>(argument);
  if (calls.waits && (calls.first_that_computes == 0 ||
                      i < calls.first_that_computes))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::lock_guard<std::mutex> lock(calls.mutex);
  ++calls.per_index[i];
  calls.threads.insert(std::this_thread::get_id());
}

TEST(StatusInParallelTest, EachEntryIsDescribedOnce) {
  for (std::size_t count : {0, 1, 2, 3, 8, 9, 39, 40, 41, 42, 500}) {
    for (std::size_t unmeasured : {0, 2}) {
      for (bool waits : {false, true}) {
        if (waits && count > 100) continue;
        Calls calls;
        calls.waits = waits;
        calls.per_index.assign(count, 0);
        posix::DescribeAll(count, unmeasured, Describe, &calls);
        EXPECT_EQ(calls.per_index, std::vector<int>(count, 1))
            << count << " entries, " << unmeasured << " unmeasured, waiting "
            << waits;
      }
    }
  }
}

// "." and ".." of a directory on a share wait for its own stored
// attributes while its files, listed without sizes and times, cost
// nothing: no thread starts. (The files are many here, so that the
// measure is eight of them, which no loaded machine holds up for the
// 1.6 ms that would start threads.)
TEST(StatusInParallelTest, TheDirectorysOwnEntriesWaitingStartNoThread) {
  Calls calls;
  calls.waits = true;
  calls.first_that_computes = 2;
  calls.per_index.assign(60, 0);
  posix::DescribeAll(60, 2, Describe, &calls);
  EXPECT_EQ(calls.per_index, std::vector<int>(60, 1));
  EXPECT_EQ(calls.threads.size(), 1u);
}

// Entries that each wait a millisecond, as on a file server: the rest
// after the first few (of a small directory, the first) are asked for on
// several threads, never more than one for each entry left. (Of three, the
// calling thread may take both that are left before the one started runs,
// on a loaded machine: only the bound is certain there.)
TEST(StatusInParallelTest, EntriesThatWaitAreDescribedOnSeveralThreads) {
  for (std::size_t count : {3, 20, 200}) {
    Calls calls;
    calls.waits = true;
    calls.per_index.assign(count, 0);
    posix::DescribeAll(count, 0, Describe, &calls);
    EXPECT_EQ(calls.per_index, std::vector<int>(count, 1)) << count;
    if (count >= 20) {
      EXPECT_GT(calls.threads.size(), 1u) << count;
    }
    EXPECT_LE(calls.threads.size(),
              std::min<std::size_t>(count - 1, posix::kStatusThreads))
        << count;
  }
}

}  // namespace
