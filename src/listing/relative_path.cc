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

// Whether the two names are equal but for letter case: names shown whole
// (/U) as the file system compares them, others as the locale does.
bool SameIgnoringCase(const WideText& left, const WideText& right) {
  if (text::ShowsUtf8()) return platform::SameOrdinalIgnoringCase(left, right);
  return platform::StringsEqual(LowerForComparison(left),
                                LowerForComparison(right));
}

bool SameComponent(const WideText& left, const WideText& right) {
  // Texts equal unit for unit are equal to the locale's comparison too.
  return left == right || SameIgnoringCase(left, right);
}

// One name between the delimiters of a path, and where the path up to it
// ends, its delimiter included.
struct Component {
  WideText name;
  std::size_t through = 0;
};

// The names of |path| after its drive part, |drive| units long; |path|
// ends with a delimiter.
std::vector<Component> Components(const WideText& path, std::size_t drive) {
  std::vector<Component> components;
  std::size_t start = drive;
  if (start < path.size() && path[start] == u'\\') ++start;
  while (start < path.size()) {
    std::size_t end = NextDelimiter(path, start);
    components.push_back({path.substr(start, end - start), end + 1});
    start = end + 1;
  }
  return components;
}

// Whether the directories |left| and |right| (paths ending in a
// backslash) are one directory to the system, as |known| remembers or the
// system tells: Unix names, and those of a case-sensitive Windows folder,
// may differ in case alone and still name two. Not the same where the
// system cannot tell.
bool SameDirectory(const WideText& left, const WideText& right,
                   SameDirectories& known) {
  for (const SameDirectories::Answer& answer : known.answers)
    if (answer.left == left && answer.right == right) return answer.same;
  platform::FileIdentity left_identity;
  platform::FileIdentity right_identity;
  bool same =
      platform::DirectoryIdentity(platform::SystemPath(left), left_identity) &&
      platform::DirectoryIdentity(platform::SystemPath(right),
                                  right_identity) &&
      left_identity.volume == right_identity.volume &&
      left_identity.file == right_identity.file;
  if (known.answers.size() == SameDirectories::kKept)
    known.answers.erase(known.answers.begin());
  known.answers.push_back({left, right, same});
  return same;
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
  SameDirectories known;
  return RelativePath(from, to, known);
}

WideText RelativePath(const WideText& from, const WideText& to,
                      SameDirectories& known) {
  WideText from_drive = DrivePart(from);
  WideText to_drive = DrivePart(to);
  if (!SameComponent(from_drive, to_drive)) return to;
  std::vector<Component> from_components =
      Components(from, from_drive.size());
  std::vector<Component> to_components = Components(to, to_drive.size());
  std::size_t shared = 0;
  while (shared < from_components.size() && shared < to_components.size()) {
    const Component& left = from_components[shared];
    const Component& right = to_components[shared];
    if (left.name != right.name &&
        (!SameIgnoringCase(left.name, right.name) ||
         !SameDirectory(from.substr(0, left.through),
                        to.substr(0, right.through), known)))
      break;
    ++shared;
  }
  WideText result;
  for (std::size_t i = shared; i < from_components.size(); ++i)
    result += u"..\\";
  for (std::size_t i = shared; i < to_components.size(); ++i)
    result += to_components[i].name + u'\\';
  return result;
}

}  // namespace listing
