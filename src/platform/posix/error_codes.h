// The Windows error codes that Wine reports for the errno values the POSIX
// backend meets, so that both builds name a failure by the same number.
#ifndef DIRSWEEP_PLATFORM_POSIX_ERROR_CODES_H_
#define DIRSWEEP_PLATFORM_POSIX_ERROR_CODES_H_

#include <cstdint>

#include "platform/platform.h"

namespace posix {

// The codes the whole program knows, under the platform's own names.
using platform::kErrorFileNotFound;
using platform::kErrorInvalidName;
using platform::kErrorPathNotFound;
// Those only this backend gives.
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorGenFailure = 31;
constexpr std::uint32_t kErrorFilenameExcedRange = 206;

// The Windows error code of |error_number| as any call reports it.
std::uint32_t WindowsError(int error_number);

// The code of a directory that could not be opened for a search: one that
// is missing, or has a file on its path, is "path not found" (3) to Wine,
// never "file not found", which means a search that found no name.
std::uint32_t DirectoryError(int error_number);

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_ERROR_CODES_H_
