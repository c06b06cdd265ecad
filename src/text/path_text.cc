/*
 * Trims closing backslashes one at a time, rechecking the last byte each time: in code page 932,
 * 95 5C 5C becomes 95 5C.
 */
#include "text/path_text.h"

#include "text/byte_text.h"

namespace text {

std::string StripTrailingBackslashes(const std::string& path) {
  std::string stripped = path;
  while (!stripped.empty() && stripped.back() == '\\' &&
         !IsTrailByte(stripped, stripped.size() - 1))
    stripped.pop_back();
  return stripped;
}

std::string WithTrailingBackslash(const std::string& path) {
  return StripTrailingBackslashes(path) + '\\';
}

}  // namespace text
