#include "listing/relative_path.h"

#include <vector>

#include "text/byte_text.h"
#include "text/wide_text.h"

namespace listing {

namespace {

// The next backslash at or after |from|, or the text's length.
std::size_t NextDelimiter(const WideText& path, std::size_t from) {
  std::size_t found = path.find(u'\\', from);
  return found == WideText::npos ? path.size() : found;
}

// Under a double-byte code page only A-Z are lowered (the comparison of
// such names has always been blind to the case of ASCII letters alone);
// otherwise the system's own mapping.
WideText LowerForComparison(const WideText& component) {
  if (!text::HasLeadBytes()) return platform::LowerWide(component);
  WideText lowered = component;
  for (char16_t& unit : lowered)
    if (unit >= u'A' && unit <= u'Z') unit = unit - u'A' + u'a';
  return lowered;
}

bool SameComponent(const WideText& left, const WideText& right) {
  // Texts equal unit for unit are equal to the locale's comparison too.
  if (left == right) return true;
  // Names shown whole (/U) compare as the file system compares them.
  if (text::ShowsUtf8()) return platform::SameOrdinalIgnoringCase(left, right);
  return platform::StringsEqual(LowerForComparison(left),
                                LowerForComparison(right));
}

// The texts between the delimiters of |rest|, which begins and ends with
// one.
std::vector<WideText> Components(const WideText& rest) {
  std::vector<WideText> components;
  std::size_t start = 0;
  if (!rest.empty() && rest[0] == u'\\') start = 1;
  while (start < rest.size()) {
    std::size_t end = NextDelimiter(rest, start);
    components.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

}  // namespace

WideText DrivePart(const WideText& path) {
  if (path.size() >= 2 && path[1] == u':') return path.substr(0, 2);
  if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
    std::size_t server_end = NextDelimiter(path, 2);
    if (server_end == path.size()) return path;
    return path.substr(0, NextDelimiter(path, server_end + 1));
  }
  return WideText();
}

WideText RelativePath(const WideText& from, const WideText& to) {
  WideText from_drive = DrivePart(from);
  WideText to_drive = DrivePart(to);
  if (!SameComponent(from_drive, to_drive)) return to;
  std::vector<WideText> from_components =
      Components(from.substr(from_drive.size()));
  std::vector<WideText> to_components = Components(to.substr(to_drive.size()));
  std::size_t shared = 0;
  while (shared < from_components.size() && shared < to_components.size() &&
         SameComponent(from_components[shared], to_components[shared]))
    ++shared;
  WideText result;
  for (std::size_t i = shared; i < from_components.size(); ++i)
    result += u"..\\";
  for (std::size_t i = shared; i < to_components.size(); ++i)
    result += to_components[i] + u'\\';
  return result;
}

}  // namespace listing
