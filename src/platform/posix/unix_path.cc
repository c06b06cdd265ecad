#include "platform/posix/unix_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/posix/directory_listing.h"
#include "platform/posix/error_codes.h"
#include "platform/posix/long_path.h"
#include "platform/posix/wide_conversion.h"

namespace posix {

namespace {

// Characters that no Windows name may hold: the file functions refuse
// them. Told without a branch, so that a loop over a path's units widens.
bool IsInvalidNameCharacter(char16_t c) {
  return (c < 0x20) | (c == u'*') | (c == u'?') | (c == u'"') | (c == u'<') |
         (c == u'>') | (c == u'|');
}

// The name in |directory| that is |name| to a case-blind file system: the
// name itself when it exists, else the first entry in the directory's own
// order equal to it but for letter case.
std::string FindNameIgnoringCase(const std::string& directory,
                                 const std::string& name,
                                 const TextRules& rules) {
  struct stat info;
  std::string exact = directory + "/" + name;
  int error = StatPath(exact, info, false);
  if (error != ENOENT) return name;
  int fd = OpenPath(directory.empty() ? "/" : directory,
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return name;
  std::string found;
  ForEachEntry(fd, [&](const char* entry, unsigned char) {
    if (found.empty() && SameNameIgnoringCase(entry, name, rules))
      found = entry;
  });
  close(fd);
  return found.empty() ? name : found;
}

// Whether the path |dos| in the \\?\ form, its drive's backslash at
// |root|, holds what Windows takes literally there and no name can be: a
// "/" (no separator in this form), or a name that is empty, "." or ".."
// (nothing is collapsed in this form). One backslash may end it.
bool RefusedLiterally(const std::u16string& dos, std::size_t root) {
  std::size_t start = root + 1;
  while (start < dos.size()) {
    std::size_t end = dos.find(u'\\', start);
    if (end == std::u16string::npos) end = dos.size();
    std::u16string_view name(dos.data() + start, end - start);
    if (name.find(u'/') != std::u16string_view::npos) return true;
    if ((name.empty() && end < dos.size()) || name == u"." || name == u"..")
      return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool DiskBytes(const char16_t* text, std::size_t size, const NameText& names,
               std::string& bytes) {
  // Asked for every directory the walk opens by its name and for every
  // pattern: ASCII text, as most is, is its own bytes, narrowed into
  // |bytes|' own storage in loops without a branch a unit.
  unsigned high = 0;
  for (std::size_t at = 0; at < size; ++at) high |= text[at];
  if (high < 0x80) {
    if (size <= bytes.capacity()) {
      // Within the room it has (a pattern's, always): no call to grow it.
      bytes.clear();
      for (std::size_t at = 0; at < size; ++at)
        bytes.push_back(static_cast<char>(text[at]));
      return true;
    }
    bytes.resize(size);
    char* out = &bytes[0];
    for (std::size_t at = 0; at < size; ++at)
      out[at] = static_cast<char>(text[at]);
    return true;
  }
  bool lossless = true;
  bytes = BytesFromWide(std::u16string(text, size), names.charset, true,
                        &lossless);
  return lossless;
}

bool DiskBytes(const std::u16string& text, const NameText& names,
               std::string& bytes) {
  return DiskBytes(text.data(), text.size(), names, bytes);
}

std::u16string DosPathOf(const std::string& unix_path, const NameText& names) {
  std::u16string dos = u"Z:" + WideFromBytes(unix_path, names.charset);
  std::replace(dos.begin(), dos.end(), u'/', u'\\');
  return dos;
}

std::string CurrentUnixDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  // Linux may give a path that does not begin with "/" for a directory
  // unreachable from the root ("(unreachable)/x"): no path at all here.
  if (buffer[0] != '/') return std::string();
  return buffer.data();
}

std::uint32_t UnixPathOf(const std::u16string& dos, const NameText& names,
                         std::string& unix_path) {
  std::size_t start = 0;
  if (dos.size() >= 4 && dos[0] == u'\\' && dos[1] == u'\\' &&
      (dos[2] == u'?' || dos[2] == u'.') && dos[3] == u'\\')
    start = 4;
  if (dos.size() < start + 3 || (dos[start] != u'Z' && dos[start] != u'z') ||
      dos[start + 1] != u':' || dos[start + 2] != u'\\')
    return kErrorPathNotFound;
  if (start == 4 && dos[2] == u'?' && RefusedLiterally(dos, start + 2))
    return kErrorInvalidName;
  // Asked for every directory the walk reads: a path of ASCII characters
  // that names may hold, as most paths are, is its own bytes. Told and
  // copied in loops without a branch a unit, which the compiler widens.
  const char16_t* in = dos.data() + start + 2;
  std::size_t size = dos.size() - start - 2;
  unsigned other = 0;
  for (std::size_t at = 0; at < size; ++at) {
    char16_t c = in[at];
    other |= (c >= 0x80) | IsInvalidNameCharacter(c);
  }
  if (other == 0) {
    unix_path.reserve(size + 1);  // with room for the slash a search adds
    unix_path.resize(size);
    char* out = &unix_path[0];
    for (std::size_t at = 0; at < size; ++at)
      out[at] = in[at] == u'\\' ? '/' : static_cast<char>(in[at]);
    return 0;
  }
  std::u16string rest = dos.substr(start + 2);
  for (char16_t& c : rest) {
    if (IsInvalidNameCharacter(c)) return kErrorInvalidName;
    if (c == u'\\') c = u'/';
  }
  if (!DiskBytes(rest, names, unix_path)) return kErrorPathNotFound;
  return 0;
}

std::string ResolveIgnoringCase(const std::string& unix_path,
                                const TextRules& rules) {
  std::string resolved;
  std::size_t start = 1;
  while (start <= unix_path.size()) {
    std::size_t end = unix_path.find('/', start);
    if (end == std::string::npos) end = unix_path.size();
    std::string component = unix_path.substr(start, end - start);
    if (!component.empty())
      resolved += "/" + FindNameIgnoringCase(resolved, component, rules);
    else if (end == unix_path.size())
      resolved += "/";
    start = end + 1;
  }
  return resolved.empty() ? "/" : resolved;
}

int OpenDirectory(const std::string& unix_path, const TextRules& rules,
                  int& fd, std::string& opened_path) {
  return WithCaseBlindRetry(unix_path, rules, [&](const std::string& path) {
    fd = OpenPath(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    opened_path = path;
    return 0;
  });
}

}  // namespace posix
