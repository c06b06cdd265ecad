// Paths past PATH_MAX, opened and asked about in pieces, on a real chain
// of directories below a temporary folder.
#include "platform/posix/long_path.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A chain of directories of 200-byte names below a fresh folder, its whole
// path past a length, built from open directories, with a file "f" at the
// bottom; removed again the same way, from the bottom up.
struct Chain {
  explicit Chain(std::size_t length) {
    char made[] = "/tmp/dirsweep-long-path-XXXXXX";
    EXPECT_NE(mkdtemp(made), nullptr);
    folder = made;
    path = folder;
    int fd = open(made, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (path.size() <= length) {
      std::string name =
          std::to_string(names.size()) + std::string(200, 'n');
      EXPECT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
      int inner = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = inner;
      names.push_back(name);
      path += "/" + name;
    }
    close(openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    close(fd);
  }
  ~Chain() {
    std::vector<int> fds{open(folder.c_str(), O_RDONLY | O_DIRECTORY)};
    for (const std::string& name : names)
      fds.push_back(openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
    unlinkat(fds.back(), "f", 0);
    for (std::size_t i = names.size(); i > 0; --i) {
      close(fds[i]);
      unlinkat(fds[i - 1], names[i - 1].c_str(), AT_REMOVEDIR);
    }
    close(fds[0]);
    rmdir(folder.c_str());
  }
  std::string folder;
  std::string path;  // of the deepest directory
  std::vector<std::string> names;
};

TEST(LongPathTest, OpensAndStatsPastTheLimitInPieces) {
  Chain chain(2 * PATH_MAX + 100);
  const std::string& deep = chain.path;
  ASSERT_GT(deep.size(), static_cast<std::size_t>(2 * PATH_MAX));
  int fd = posix::OpenPath(deep + "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << errno;
  struct stat opened;
  ASSERT_EQ(fstat(fd, &opened), 0);
  struct stat file;
  EXPECT_EQ(fstatat(fd, "f", &file, 0), 0);
  close(fd);
  struct stat asked;
  ASSERT_EQ(posix::StatPath(deep + "/", asked), 0);
  EXPECT_EQ(asked.st_ino, opened.st_ino);
  EXPECT_EQ(posix::StatPath(deep + "/f", asked, false), 0);
  EXPECT_EQ(asked.st_ino, file.st_ino);
  // What is not there, or no directory, fails as a whole path would.
  EXPECT_EQ(posix::StatPath(deep + "/missing", asked), ENOENT);
  EXPECT_EQ(posix::StatPath(deep + "/f/", asked), ENOTDIR);
  errno = 0;
  EXPECT_LT(posix::OpenPath(deep + "/missing/x", O_RDONLY | O_CLOEXEC), 0);
  EXPECT_EQ(errno, ENOENT);
}

TEST(LongPathTest, ShortPathsAreOpenedWhole) {
  struct stat root;
  ASSERT_EQ(posix::StatPath("/", root), 0);
  EXPECT_TRUE(S_ISDIR(root.st_mode));
  int fd = posix::OpenPath("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
}

}  // namespace
