// What the tests of the POSIX backend on real directories share: the
// UTF-8 names of a C.UTF-8 process, the removal of a scratch tree, and
// checks run in a child process whose kernel lacks a system call.
#ifndef DIRSWEEP_TESTS_UNIT_POSIX_SCRATCH_H_
#define DIRSWEEP_TESTS_UNIT_POSIX_SCRATCH_H_

#include <errno.h>
#include <ftw.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

#include "platform/posix/name_rules.h"
#include "platform/posix/process_state.h"

namespace posix_scratch {

// Names as a process in a UTF-8 locale has them.
inline posix::NameText Utf8Names() {
  posix::NameText names;
  names.charset = "UTF-8";
  names.rules = posix::AsciiRules(posix::Charset::kUtf8);
  return names;
}

inline int RemoveEntry(const char* path, const struct stat*, int,
                       struct FTW*) {
  remove(path);
  return 0;
}

// Removes the tree at |root|, its links not followed.
inline void RemoveTree(const std::string& root) {
  nftw(root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Makes the system call |number| fail with ENOSYS for this process from
// now on, as on a kernel without it; false where the filter cannot be
// installed.
inline bool WithoutSystemCall(long number) {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0,
               1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {sizeof filter / sizeof filter[0], filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Runs |checks| in a child process without the system call |number|
// (none where it is negative), whose failures fail the calling test;
// skips the test where no filter can be installed. |what| names the call
// in the failure. What the checks change of the process (a count asked
// once a run) stays in the child. Threads of an earlier test must have
// ended: a child forked beside them would end with them unaccounted for.
inline void RunWithout(long number, const char* what,
                       const std::function<void()>& checks) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (number >= 0 && !WithoutSystemCall(number)) _exit(2);
    checks();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no seccomp filter";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "without " << what;
}

}  // namespace posix_scratch

#endif  // DIRSWEEP_TESTS_UNIT_POSIX_SCRATCH_H_
