// Checks of the program's own invariants, compiled into the unit tests and
// the sanitizer builds (DIRSWEEP_CHECKS) and out of the release programs,
// whose size and bytes they would change.
#ifndef DIRSWEEP_PLATFORM_CHECK_H_
#define DIRSWEEP_PLATFORM_CHECK_H_

#if defined(DIRSWEEP_CHECKS) && DIRSWEEP_CHECKS
#include <cstdio>
#include <cstdlib>
// Ends the process with the condition that failed, where it failed.
#define DIRSWEEP_CHECK(condition)                                        \
  do {                                                                   \
    if (!(condition)) {                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__,        \
                   __LINE__, #condition);                                \
      std::abort();                                                      \
    }                                                                    \
  } while (0)
#else
#define DIRSWEEP_CHECK(condition) \
  do {                            \
  } while (0)
#endif

#endif  // DIRSWEEP_PLATFORM_CHECK_H_
