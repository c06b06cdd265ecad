// The descriptors of held directories closed a few at a time on the
// walk's thread: each run of consecutive numbers in one call, with the
// kernel's close_range or, in a child that has none, one by one; nothing
// between the runs is touched; other threads close at once.
#include "platform/posix/held_closing.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "fake_platform.h"
#include "platform/posix/descriptor_budget.h"

namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Opens /dev/null as exactly |fd|.
void OpenAs(int fd) {
  int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  ASSERT_EQ(dup2(null, fd), fd);
  close(null);
}

// Makes close_range fail with ENOSYS for this process from now on, as on
// a kernel without it; false where the filter cannot be installed.
bool WithoutCloseRange() {
#ifdef SYS_close_range
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {sizeof filter / sizeof filter[0], filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
  return true;
#endif
}

// Run here, and in a child without close_range.
class PosixHeldClosingTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { fake::Reset(); }

  void Run(const std::function<void()>& checks) {
    if (!GetParam()) {
      checks();
      return;
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!WithoutCloseRange()) _exit(2);
      checks();
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no seccomp filter";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "without close_range";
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
