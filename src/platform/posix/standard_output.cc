#include "platform/posix/standard_output.h"

#include <errno.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/posix/error_codes.h"

namespace posix {

namespace {

// Pieces bound for a regular file are gathered into writes of this size: a
// system call per 128-byte piece costs more than the listing itself on
// Linux. Nobody reads a file while it is written, so only when a failure
// shows differs: at the next gathered write or at the end, never later
// than the run's last write-out. Pipes and terminals get every piece as it
// comes, as the Windows build gives them.
constexpr std::size_t kGatheredOutput = 64 * 1024;

// The one standard output of the process, written from one thread.
struct GatheredOutput {
  bool decided = false;
  bool regular_file = false;
  std::vector<char> bytes;
};

GatheredOutput& Gathered() {
  static GatheredOutput gathered;
  return gathered;
}

}  // namespace

std::uint32_t WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd wait = {fd, POLLOUT, 0};
        poll(&wait, 1, -1);
        continue;
      }
      return WindowsError(errno);
    }
    if (written == 0) return kErrorGenFailure;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

std::uint32_t WriteGatheredOutput(int fd, const char* data, std::size_t size) {
  GatheredOutput& gathered = Gathered();
  if (!gathered.decided) {
    struct stat info;
    gathered.regular_file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    gathered.decided = true;
  }
  if (!gathered.regular_file) return WriteAll(fd, data, size);
  if (gathered.bytes.size() + size > kGatheredOutput) {
    std::uint32_t error = FinishGatheredOutput(fd);
    if (error != 0) return error;
  }
  if (size >= kGatheredOutput) return WriteAll(fd, data, size);
  gathered.bytes.insert(gathered.bytes.end(), data, data + size);
  return 0;
}

std::uint32_t FinishGatheredOutput(int fd) {
  GatheredOutput& gathered = Gathered();
  if (gathered.bytes.empty()) return 0;
  std::uint32_t error =
      WriteAll(fd, gathered.bytes.data(), gathered.bytes.size());
  gathered.bytes.clear();
  return error;
}

}  // namespace posix
