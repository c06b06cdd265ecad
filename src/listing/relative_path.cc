#include "listing/relative_path.h"

#include <vector>

#include "platform/platform.h"
#include "text/byte_text.h"

namespace listing {

namespace {

// Whether |path| has a backslash at |index| that is not a trail byte.
bool IsDelimiter(const std::string& path, std::size_t index) {
  return path[index] == '\\' && !text::IsTrailByte(path, index);
}

// The next delimiter at or after |from|, or the text's length.
std::size_t NextDelimiter(const std::string& path, std::size_t from) {
  for (std::size_t i = from; i < path.size(); ++i)
    if (IsDelimiter(path, i)) return i;
  return path.size();
}

// With double-byte characters about, only A-Z are lowered, and a lead
// byte's partner is never touched; otherwise the code page's own mapping.
std::string LowerForComparison(const std::string& component) {
  if (!text::HasLeadBytes()) return text::ToLowerAnsi(component);
  std::string lowered = component;
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(lowered[i]);
    if (text::IsLeadByte(byte)) {
      ++i;
    } else if (byte >= 'A' && byte <= 'Z') {
      lowered[i] = static_cast<char>(byte - 'A' + 'a');
    }
  }
  return lowered;
}

bool SameComponent(const std::string& left, const std::string& right) {
  // Texts equal byte for byte are equal to the locale's comparison too.
  if (left == right) return true;
  return platform::StringsEqual(LowerForComparison(left),
                                LowerForComparison(right));
}

// The texts between the delimiters of |rest|, which begins and ends with
// one.
std::vector<std::string> Components(const std::string& rest) {
  std::vector<std::string> components;
  std::size_t start = 0;
  if (!rest.empty() && IsDelimiter(rest, 0)) start = 1;
  while (start < rest.size()) {
    std::size_t end = NextDelimiter(rest, start);
    components.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

}  // namespace

std::string DrivePart(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    std::size_t server_end = NextDelimiter(path, 2);
    if (server_end == path.size()) return path;
    return path.substr(0, NextDelimiter(path, server_end + 1));
  }
  return std::string();
}

std::string RelativePath(const std::string& from, const std::string& to) {
  std::string from_drive = DrivePart(from);
  std::string to_drive = DrivePart(to);
  if (!SameComponent(from_drive, to_drive)) return to;
  std::vector<std::string> from_components =
      Components(from.substr(from_drive.size()));
  std::vector<std::string> to_components =
      Components(to.substr(to_drive.size()));
  std::size_t shared = 0;
  while (shared < from_components.size() && shared < to_components.size() &&
         SameComponent(from_components[shared], to_components[shared]))
    ++shared;
  std::string result;
  for (std::size_t i = shared; i < from_components.size(); ++i)
    result += "..\\";
  for (std::size_t i = shared; i < to_components.size(); ++i)
    result += to_components[i] + '\\';
  return result;
}

}  // namespace listing
