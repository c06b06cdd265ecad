// What the tests of the POSIX backend on real directories share: the
// UTF-8 names of a C.UTF-8 process, and the removal of a scratch tree.
#ifndef DIRSWEEP_TESTS_UNIT_POSIX_SCRATCH_H_
#define DIRSWEEP_TESTS_UNIT_POSIX_SCRATCH_H_

#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "platform/posix/name_rules.h"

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

}  // namespace posix_scratch

#endif  // DIRSWEEP_TESTS_UNIT_POSIX_SCRATCH_H_
