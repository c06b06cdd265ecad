/*
 * Turns errno values into the Windows error numbers the rest of the program reports. A single
 * switch does the general mapping, and the directory variant settles one case itself before
 * handing everything else to that switch. Neither function reads errno or keeps state, so the
 * caller must pass the value before another call overwrites it.
 */
#include "platform/posix/error_codes.h"

#include <errno.h>

namespace posix {

namespace {

constexpr std::uint32_t kErrorInvalidFunction = 1;
constexpr std::uint32_t kErrorTooManyOpenFiles = 4;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorNotReady = 21;
constexpr std::uint32_t kErrorSharingViolation = 32;
constexpr std::uint32_t kErrorNotSupported = 50;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorDiskFull = 112;
constexpr std::uint32_t kErrorBusy = 170;
constexpr std::uint32_t kErrorFileTooLarge = 223;
constexpr std::uint32_t kErrorPipeNotConnected = 233;
constexpr std::uint32_t kErrorNoAccess = 998;
constexpr std::uint32_t kErrorNoMediaInDrive = 1112;
constexpr std::uint32_t kErrorTimeout = 1460;
constexpr std::uint32_t kErrorCantResolveFilename = 1921;

}  // namespace

std::uint32_t WindowsError(int error_number) {
  switch (error_number) {
    // On Linux EWOULDBLOCK is the same number as EAGAIN, so a case of its own would be a duplicate
    // label.
    case EAGAIN: return kErrorSharingViolation;
    case EBADF: return kErrorInvalidHandle;
    case EBUSY: return kErrorBusy;
    case ENOSPC: return kErrorDiskFull;
    // A write past the file-size limit (RLIMIT_FSIZE).
    case EFBIG: return kErrorFileTooLarge;
    // Three causes merge into 5 here, so the result cannot tell a read-only file system from
    // refused permission.
    case EPERM:
    case EROFS:
    case EACCES: return kErrorAccessDenied;
    case ENOTDIR: return kErrorPathNotFound;
    case ENOENT: return kErrorFileNotFound;
    case EISDIR: return kErrorInvalidFunction;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EINVAL: return kErrorInvalidParameter;
    case EPIPE:
    case ECONNRESET: return kErrorPipeNotConnected;
    case EIO: return kErrorNotReady;
    case ENOMEDIUM: return kErrorNoMediaInDrive;
    case ENXIO: return kErrorFileNotFound;
    case ENOTTY:
    case EOPNOTSUPP: return kErrorNotSupported;
    case EFAULT: return kErrorNoAccess;
    case ESPIPE: return kErrorInvalidFunction;
    case ETIME: return kErrorTimeout;
    // Wine refuses a Unix path beyond PATH_MAX as a name too long.
    case ENAMETOOLONG: return kErrorFilenameExcedRange;
    // A loop of links: the reparse point that cannot be resolved.
    case ELOOP: return kErrorCantResolveFilename;
    // Any unlisted value ends here, 0 included: WindowsError(0) gives 31, not success, so call it
    // only after a failure.
    default: return kErrorGenFailure;
  }
}

// Only ENOENT needs overriding, as ENOTDIR already maps to path not found in WindowsError; EACCES,
// for example, passes through and gives 5.
std::uint32_t DirectoryError(int error_number) {
  if (error_number == ENOENT) return kErrorPathNotFound;
  return WindowsError(error_number);
}

}  // namespace posix
