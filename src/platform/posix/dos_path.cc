#include "platform/posix/dos_path.h"

#include <cstddef>

namespace posix {

namespace {

// The path is worked on as UTF-16 units, as Wine works on it: only ASCII
// characters (separators, dots, blanks, device names) mean anything here,
// and every other unit passes through untouched.
using Text = std::u16string;
using Char = char16_t;

Text Literal(const char* ascii) {
  Text text;
  for (; *ascii != '\0'; ++ascii) text += static_cast<Char>(*ascii);
  return text;
}

bool IsSeparator(Char c) { return c == '\\' || c == '/'; }

Char Upper(Char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

bool SameLetters(const Char* text, const char* word, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (Upper(text[i]) != static_cast<Char>(word[i])) return false;
  return true;
}

enum class PathType {
  kUnc,                // \\server\share
  kDevice,             // \\.\x or \\?\x
  kUncDot,             // \\. alone
  kAbsoluteDrive,      // Z:\x
  kRelativeDrive,      // Z:x
  kRooted,             // \x
  kRelative,           // x
};

PathType TypeOf(const Text& path) {
  // |path| is NUL-terminated through c_str(), so reading one past the
  // checked characters is safe.
  const Char* p = path.c_str();
  if (IsSeparator(p[0])) {
    if (!IsSeparator(p[1])) return PathType::kRooted;
    if (p[2] != '.' && p[2] != '?') return PathType::kUnc;
    if (IsSeparator(p[3])) return PathType::kDevice;
    if (p[3] != '\0') return PathType::kUnc;
    return PathType::kUncDot;
  }
  if (p[0] == '\0' || p[1] != ':') return PathType::kRelative;
  if (IsSeparator(p[2])) return PathType::kAbsoluteDrive;
  return PathType::kRelativeDrive;
}

// The length of the \\server\share\ prefix of |path|.
std::size_t UncPrefixLength(const Text& path) {
  std::size_t i = 2;
  while (i < path.size() && !IsSeparator(path[i])) ++i;
  while (i < path.size() && IsSeparator(path[i])) ++i;
  while (i < path.size() && !IsSeparator(path[i])) ++i;
  while (i < path.size() && IsSeparator(path[i])) ++i;
  return i;
}

// Normalizes |path| in place from |mark| on, which is never changed: the
// drive, share or device prefix. The steps and their quirks are Wine's
// (a component "x." loses its last dot, "..." becomes "..").
void CollapsePath(Text& path, std::size_t mark) {
  for (Char& c : path)
    if (c == '/') c = '\\';
  Text collapsed;
  std::size_t keep = mark > 1 ? mark : 1;
  collapsed = path.substr(0, keep < path.size() ? keep : path.size());
  for (std::size_t i = collapsed.size(); i < path.size(); ++i) {
    if (path[i] == '\\' && !collapsed.empty() && collapsed.back() == '\\')
      continue;
    collapsed += path[i];
  }
  path = collapsed;

  std::size_t p = mark;
  while (p < path.size()) {
    if (path[p] == '.') {
      Char next = p + 1 < path.size() ? path[p + 1] : 0;
      if (next == '\\') {  // a ".\" component
        path.erase(p, 2);
        continue;
      }
      if (next == '\0') {  // a final "."
        if (p > mark) --p;
        path.erase(p);
        continue;
      }
      if (next == '.') {
        Char after = p + 2 < path.size() ? path[p + 2] : 0;
        if (after == '\\') {  // a "..\" component
          std::size_t start = p;
          if (p > mark) {
            --p;
            while (p > mark && path[p - 1] != '\\') --p;
          }
          path.erase(p, start + 3 - p);
          continue;
        }
        if (after == '\0') {  // a final ".."
          if (p > mark) {
            --p;
            while (p > mark && path[p - 1] != '\\') --p;
            if (p > mark) --p;
          }
          path.erase(p);
          continue;
        }
      }
    }
    while (p < path.size() && path[p] != '\\') ++p;
    if (p < path.size()) {
      // Windows drops the last dot of a directory name.
      if (p > mark && path[p - 1] == '.')
        path.erase(p - 1, 1);
      else
        ++p;
    }
  }
  // Trailing blanks and dots go too.
  while (p > mark && (path[p - 1] == ' ' || path[p - 1] == '.')) --p;
  path.erase(p);
}

// The start and the end of the device name in the last component of
// |path|: the component up to its first dot or colon, trailing blanks off.
void DeviceNameBounds(const Text& path, std::size_t& start, std::size_t& end) {
  PathType type = TypeOf(path);
  start = (type == PathType::kAbsoluteDrive ||
           type == PathType::kRelativeDrive) ? 2 : 0;
  for (std::size_t i = start; i < path.size(); ++i)
    if (IsSeparator(path[i])) start = i + 1;
  end = start;
  while (end < path.size() && path[end] != '.' && path[end] != ':') ++end;
  while (end > start && path[end - 1] == ' ') --end;
}

bool IsDeviceName(const Text& path) {
  PathType type = TypeOf(path);
  if (type == PathType::kUnc || type == PathType::kDevice ||
      type == PathType::kUncDot)
    return false;
  std::size_t start = 0;
  std::size_t end = 0;
  DeviceNameBounds(path, start, end);
  const Char* name = path.c_str() + start;
  switch (end - start) {
    case 3:
      return SameLetters(name, "AUX", 3) || SameLetters(name, "CON", 3) ||
             SameLetters(name, "NUL", 3) || SameLetters(name, "PRN", 3);
    case 4:
      return (SameLetters(name, "COM", 3) || SameLetters(name, "LPT", 3)) &&
             name[3] > '0' && name[3] <= '9';
    default:
      return false;
  }
}

// |rest|, a path relative to |current| (a path on a drive ending with one
// backslash), resolved by Windows' steps (CollapsePath) applied to |rest|
// alone: the current directory's names are the system's own and stay as
// they are, trailing dots and blanks too, and each ".." that climbs above
// |rest| takes one of them away. The climb is counted by collapsing |rest|
// below as many stand-in levels as it has names, each named by a NUL,
// which no typed path holds.
Text BelowCurrent(const Text& current, const Text& rest) {
  std::size_t levels = 1;
  for (Char c : rest)
    if (IsSeparator(c)) ++levels;
  Text below = Literal("Z:\\");
  for (std::size_t i = 0; i < levels; ++i) below += Literal("?\\");
  for (std::size_t i = 3; i < below.size(); i += 2) below[i] = 0;
  below += rest;
  CollapsePath(below, 3);
  std::size_t at = 3;
  std::size_t kept = 0;
  while (at < below.size() && below[at] == 0) {
    ++kept;
    ++at;
    if (at < below.size() && below[at] == '\\') ++at;
  }
  Text result = current;
  for (std::size_t climb = levels - kept; climb > 0 && result.size() > 3;
       --climb) {
    result.pop_back();
    while (result.size() > 3 && result.back() != '\\') result.pop_back();
  }
  result += below.substr(at);
  // A path that ends where the current directory does is written without
  // the backslash (but a drive's root), as the expansion writes it.
  bool ends_in_backslash = below.size() > 3 && below.back() == '\\';
  if (at == below.size() && !ends_in_backslash && result.size() > 3)
    result.pop_back();
  return result;
}

}  // namespace

bool IsDosDeviceName(const std::u16string& path) { return IsDeviceName(path); }

bool NeedsCurrentDirectory(const std::u16string& path) {
  if (IsDeviceName(path)) return false;
  PathType type = TypeOf(path);
  return type == PathType::kRelative || type == PathType::kRelativeDrive;
}

std::u16string FullDosPath(const std::u16string& path,
                           const std::u16string& current_directory) {
  if (path.find_first_not_of(u' ') == Text::npos) return Text();
  if (IsDeviceName(path)) {
    std::size_t start = 0;
    std::size_t end = 0;
    DeviceNameBounds(path, start, end);
    return Literal("\\\\.\\") + path.substr(start, end - start);
  }

  const Text& cd = current_directory;
  bool cd_on_drive = cd.size() >= 2 && cd[1] == ':';
  Text result;
  std::size_t mark = 0;
  switch (TypeOf(path)) {
    case PathType::kUnc:
      result = path;
      mark = UncPrefixLength(path);
      break;
    case PathType::kDevice:
      result = path;
      mark = 4;
      break;
    case PathType::kUncDot:
      result = Literal("\\\\.\\");
      mark = 4;
      break;
    case PathType::kAbsoluteDrive:
      result = path;
      mark = 3;
      break;
    case PathType::kRelativeDrive:
      if (!cd_on_drive || Upper(path[0]) != Upper(cd[0])) {
        // No other drive has a current directory of its own here: the
        // drive's root stands in for it, as when Windows has none set.
        result = path.substr(0, 1) + Literal(":\\") + path.substr(2);
        mark = 3;
        break;
      }
      return BelowCurrent(cd, path.substr(2));
    case PathType::kRelative:
      if (cd_on_drive) return BelowCurrent(cd, path);
      result = cd + path;
      mark = UncPrefixLength(cd);
      break;
    case PathType::kRooted:
      if (path[0] == '/') {
        // Wine takes a path beginning with one slash for a Unix path,
        // which lies on drive Z:.
        result = Literal("Z:") + path;
        mark = 3;
      } else if (cd_on_drive) {
        result = cd.substr(0, 2) + path;
        mark = 3;
      } else {
        std::size_t prefix = UncPrefixLength(cd);
        result = cd.substr(0, prefix) + path;
        mark = prefix;
      }
      break;
  }
  if (mark > result.size()) mark = result.size();
  CollapsePath(result, mark);
  return result;
}

}  // namespace posix
