// The Windows error codes of the POSIX backend's failures, as Wine gives
// them: the walk tells "nothing found" from a directory it cannot search.
#include <gtest/gtest.h>

#include <errno.h>

#include "platform/posix/error_codes.h"

namespace {

TEST(ErrorCodesTest, DirectoryFailuresAsWineReportsThem) {
  struct Case {
    int error_number;
    std::uint32_t any_call;
    std::uint32_t directory;
  } cases[] = {
      {ENOENT, 2, 3},          // a missing directory is no empty result
      {ENOTDIR, 3, 3},         // a file on the path
      {EACCES, 5, 5},
      {EPERM, 5, 5},
      {ENAMETOOLONG, 206, 206},  // beyond PATH_MAX
      {ELOOP, 1921, 1921},     // too many links on the path
      {EMFILE, 4, 4},
      {EIO, 21, 21},
      {EFBIG, 223, 223},       // a write past the file-size limit
      {EOVERFLOW, 31, 31},     // anything else: a general failure
  };
  for (const Case& c : cases) {
    EXPECT_EQ(posix::WindowsError(c.error_number), c.any_call)
        << c.error_number;
    EXPECT_EQ(posix::DirectoryError(c.error_number), c.directory)
        << c.error_number;
  }
}

}  // namespace
