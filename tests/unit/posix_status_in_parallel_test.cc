// The statuses of a directory's entries: each asked for exactly once,
// and on several threads once they show that they wait.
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
};

void Describe(void* argument, std::size_t i) {
  Calls& calls = *static_cast<Calls*>(argument);
  if (calls.waits) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::lock_guard<std::mutex> lock(calls.mutex);
  ++calls.per_index[i];
  calls.threads.insert(std::this_thread::get_id());
}

TEST(StatusInParallelTest, EachEntryIsDescribedOnce) {
  for (std::size_t count : {0, 1, 8, 9, 39, 40, 41, 500}) {
    for (bool waits : {false, true}) {
      if (waits && count > 100) continue;
      Calls calls;
      calls.waits = waits;
      calls.per_index.assign(count, 0);
      posix::DescribeAll(count, Describe, &calls);
      EXPECT_EQ(calls.per_index, std::vector<int>(count, 1))
          << count << " entries, waiting " << waits;
    }
  }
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
    posix::DescribeAll(count, Describe, &calls);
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
