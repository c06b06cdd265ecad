// The descriptors of held directories closed a few at a time on the
// walk's thread: each run of consecutive numbers in one call, with the
// kernel's close_range or, in a child that has none, one by one; nothing
// between the runs is touched; other threads close at once.
#include "platform/posix/held_closing.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "fake_platform.h"
#include "platform/posix/descriptor_budget.h"
#include "posix_scratch.h"

namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Opens /dev/null as exactly |fd|.
void OpenAs(int fd) {
  int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  ASSERT_EQ(dup2(null, fd), fd);
  close(null);
}

// Run in a child, with close_range and without it.
class PosixHeldClosingTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { fake::Reset(); }

  // Runs |checks| in a child process, so that the holds' budget, counted
  // once a run, is the child's own; without close_range where the
  // parameter says so.
  void Run(const std::function<void()>& checks) {
    long without = -1;
#ifdef SYS_close_range
    if (GetParam()) without = SYS_close_range;
#endif
    posix_scratch::RunWithout(without, "close_range", checks);
  }
};

TEST_P(PosixHeldClosingTest, EachRunIsClosedAndNothingBetweenThem) {
  Run([] {
    std::vector<int> closed = {207, 200, 202, 201, 203, 205, 208, 210};
    std::vector<int> kept = {199, 204, 206, 209, 211};
    for (int fd : closed) OpenAs(fd);
    for (int fd : kept) OpenAs(fd);
    posix::CloseInRuns(closed.data(), static_cast<int>(closed.size()));
    for (int fd : closed) EXPECT_FALSE(IsOpen(fd)) << fd;
    for (int fd : kept) {
      EXPECT_TRUE(IsOpen(fd)) << fd;
      close(fd);
    }
  });
}

TEST_P(PosixHeldClosingTest, TheWalksThreadClosesAFewAtATime) {
  Run([] {
    // The gtest's thread is the process's first, as the walk's is.
    std::vector<int> fds;
    for (int i = 0; i < posix::kMostPutOff; ++i) {
      ASSERT_TRUE(posix::ReserveHold());
      fds.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
      ASSERT_GE(fds.back(), 0);
    }
    for (int i = 0; i + 1 < posix::kMostPutOff; ++i) {
      posix::CloseHeld(fds[i]);
      EXPECT_TRUE(IsOpen(fds[i])) << i;
    }
    // The last one that may be put off closes them all.
    posix::CloseHeld(fds.back());
    for (int fd : fds) EXPECT_FALSE(IsOpen(fd)) << fd;
    EXPECT_FALSE(posix::CloseHeldPutOff());
    // Put off, and closed when asked.
    ASSERT_TRUE(posix::ReserveHold());
    int one = open("/dev/null", O_RDONLY | O_CLOEXEC);
    posix::CloseHeld(one);
    EXPECT_TRUE(IsOpen(one));
    EXPECT_TRUE(posix::CloseHeldPutOff());
    EXPECT_FALSE(IsOpen(one));
  });
}

TEST_P(PosixHeldClosingTest, AnotherThreadClosesAtOnce) {
  Run([] {
    ASSERT_TRUE(posix::ReserveHold());
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    bool put_off_there = true;
    std::thread other([&] {
      posix::CloseHeld(fd);
      put_off_there = posix::CloseHeldPutOff();
    });
    other.join();
    EXPECT_FALSE(IsOpen(fd));
    EXPECT_FALSE(put_off_there);
  });
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutCloseRange, PosixHeldClosingTest,
                         ::testing::Bool());

}  // namespace
