#include "platform/posix/long_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/posix/unix_path.h"

namespace posix {

namespace {

// The current directory as the run found it first: the program never
// changes it.
const std::string& StartingDirectory() {
  static const std::string directory = CurrentUnixDirectory();
  return directory;
}

// The part of |path| from |at| on without its leading slashes; "." where
// nothing is left, so that a directory's own path opens the directory.
std::string RestFrom(const std::string& path, std::size_t at) {
  while (at < path.size() && path[at] == '/') ++at;
  return at == path.size() ? std::string(".") : path.substr(at);
}

// Closes |fd| where this file opened it (not AT_FDCWD), keeping errno.
void CloseOwn(int fd) {
  if (fd == AT_FDCWD) return;
  int saved = errno;
  close(fd);
  errno = saved;
}

}  // namespace

int OpenPath(const std::string& unix_path, int flags) {
  if (unix_path.size() < PATH_MAX) return open(unix_path.c_str(), flags);
  const std::string& current = StartingDirectory();
  int directory = AT_FDCWD;
  std::string rest;
  if (current.size() > 1 &&
      unix_path.compare(0, current.size(), current) == 0 &&
      (unix_path.size() == current.size() ||
       unix_path[current.size()] == '/')) {
    rest = RestFrom(unix_path, current.size());
  } else {
    directory = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return -1;
    rest = RestFrom(unix_path, 0);
  }
  while (rest.size() >= PATH_MAX) {
    // The longest piece below the limit that ends at a name's end.
    std::size_t cut = rest.rfind('/', PATH_MAX - 1);
    if (cut == std::string::npos || cut == 0) {
      CloseOwn(directory);
      errno = ENAMETOOLONG;
      return -1;
    }
    int next = openat(directory, rest.substr(0, cut).c_str(),
                      O_PATH | O_DIRECTORY | O_CLOEXEC);
    CloseOwn(directory);
    if (next < 0) return -1;
    directory = next;
    rest = RestFrom(rest, cut);
  }
  int fd = openat(directory, rest.c_str(), flags);
  CloseOwn(directory);
  return fd;
}

int StatPath(const std::string& unix_path, struct stat& info,
             bool follow_link) {
  if (unix_path.size() < PATH_MAX) {
    int result = follow_link ? stat(unix_path.c_str(), &info)
                             : lstat(unix_path.c_str(), &info);
    return result == 0 ? 0 : errno;
  }
  // The last name asked of its directory, opened in pieces; a trailing
  // slash stays with the name, which must then be a directory.
  std::size_t end = unix_path.size();
  while (end > 1 && unix_path[end - 1] == '/') --end;
  std::size_t slash = unix_path.rfind('/', end - 1);
  std::string parent =
      slash == 0 || slash == std::string::npos ? "/"
                                               : unix_path.substr(0, slash);
  std::string name = unix_path.substr(slash + 1);
  int directory = OpenPath(parent, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return errno;
  int error = fstatat(directory, name.c_str(), &info,
                      follow_link ? 0 : AT_SYMLINK_NOFOLLOW) == 0
                  ? 0
                  : errno;
  close(directory);
  return error;
}

}  // namespace posix
