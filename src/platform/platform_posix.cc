// The POSIX backend of the platform layer. It presents the Unix file system
// the way Wine presents it to a Windows program, so that this build and the
// Windows build under Wine print the same bytes for the same tree: the Unix
// root is drive Z:, "\" separates, names are found ignoring case, each
// directory is listed sorted, dot files are hidden, and the DOS attributes
// come from the user.DOSATTRIB extended attribute that Wine and Samba keep.
#include "platform/platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/posix/dos_path.h"
#include "platform/posix/name_rules.h"
#include "platform/posix/process.h"

// The first byte of the program's image, placed by the linker.
extern "C" const char __executable_start[];

namespace platform {

namespace {

// Windows error codes, as Wine reports them for the errno values met here.
constexpr std::uint32_t kErrorInvalidFunction = 1;
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorTooManyOpenFiles = 4;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorNotReady = 21;
constexpr std::uint32_t kErrorGenFailure = 31;
constexpr std::uint32_t kErrorSharingViolation = 32;
constexpr std::uint32_t kErrorNotSupported = 50;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorDiskFull = 112;
constexpr std::uint32_t kErrorBusy = 170;
constexpr std::uint32_t kErrorPipeNotConnected = 233;
constexpr std::uint32_t kErrorNoAccess = 998;
constexpr std::uint32_t kErrorNoMediaInDrive = 1112;
constexpr std::uint32_t kErrorTimeout = 1460;

// The Windows path limit in UTF-16 units: what the ANSI file functions
// accept (MAX_PATH characters without the terminator), and the longest
// result of the full-path expansion (one less, for the terminator).
constexpr std::size_t kMaxPath = 260;

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;

// What the process was started with, kept before main runs.
struct ProcessState {
  std::vector<std::string> arguments;
  bool output_closed = false;  // fd 1 was not open at start
  bool error_closed = false;
  locale_t locale = nullptr;
  bool numeric_is_c = true;
  posix::TextRules rules = posix::AsciiRules(posix::Charset::kSingleByte);
  LeadBytes lead_bytes;
};

ProcessState& Process() {
  static ProcessState state;
  return state;
}

bool IsCLocaleName(const char* name) {
  return name == nullptr || name[0] == '\0' || std::strcmp(name, "C") == 0 ||
         std::strcmp(name, "POSIX") == 0 || std::strncmp(name, "C.", 2) == 0;
}

// The locale category's name as the environment sets it.
const char* LocaleNameOf(const char* category) {
  for (const char* variable : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "C";
}

std::string UpperCodeset(const char* codeset) {
  std::string upper;
  for (const char* c = codeset; c != nullptr && *c != '\0'; ++c)
    if (*c != '-' && *c != '_') upper += static_cast<char>(std::toupper(*c));
  return upper;
}

void ReadLocale(ProcessState& state) {
  state.locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  if (state.locale == static_cast<locale_t>(0)) {
    // An unknown locale: the C locale, as glibc itself falls back to.
    state.locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    state.numeric_is_c = true;
  } else {
    state.numeric_is_c = IsCLocaleName(LocaleNameOf("LC_NUMERIC"));
  }
  std::string codeset = UpperCodeset(nl_langinfo_l(CODESET, state.locale));
  posix::TextRules rules;
  if (codeset == "UTF8") {
    // No byte of a UTF-8 sequence is below 0x80, so no byte in a name can
    // be taken for a backslash: no lead bytes are needed.
    rules = posix::AsciiRules(posix::Charset::kUtf8);
  } else if (codeset == "SHIFTJIS" || codeset == "SJIS" ||
             codeset == "CP932" || codeset == "WINDOWS31J" ||
             codeset == "MSKANJI") {
    rules = posix::AsciiRules(posix::Charset::kDoubleByte);
    for (int b = 0x81; b <= 0x9F; ++b) rules.lead_bytes[b] = true;
    for (int b = 0xE0; b <= 0xFC; ++b) rules.lead_bytes[b] = true;
  } else if (codeset == "GBK" || codeset == "GB18030" || codeset == "CP936" ||
             codeset == "BIG5" || codeset == "BIG5HKSCS" ||
             codeset == "CP950" || codeset == "CP949" || codeset == "UHC") {
    // Charsets whose second bytes include 0x5C, the backslash.
    rules = posix::AsciiRules(posix::Charset::kDoubleByte);
    for (int b = 0x81; b <= 0xFE; ++b) rules.lead_bytes[b] = true;
  } else {
    rules = posix::AsciiRules(posix::Charset::kSingleByte);
    for (int b = 0x80; b < 256; ++b)
      rules.upper[b] = static_cast<unsigned char>(toupper_l(b, state.locale));
  }
  state.rules = rules;
  for (int b = 0; b < 256; ++b)
    state.lead_bytes.lead_bytes[b] = rules.lead_bytes[b];
}

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Keeps a standard descriptor that the process was started without taken,
// so no directory opened later lands there and gets the program's output.
void HoldClosed(int fd) {
  int held = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (held >= 0 && held != fd) {
    dup2(held, fd);
    close(held);
  }
}

// Runs before main with the process's own arguments (glibc passes them to
// the functions of .init_array), so the core's entry needs none.
void CaptureProcess(int argc, char** argv, char**) {
  ProcessState& state = Process();
  for (int i = 0; i < argc && argv[i] != nullptr; ++i)
    state.arguments.emplace_back(argv[i]);
  // A write into a pipe whose reader has gone must fail with an error
  // code, as on Windows, instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  state.output_closed = !IsOpen(STDOUT_FILENO);
  state.error_closed = !IsOpen(STDERR_FILENO);
  if (state.output_closed) HoldClosed(STDOUT_FILENO);
  if (state.error_closed) HoldClosed(STDERR_FILENO);
  ReadLocale(state);
}

__attribute__((section(".init_array"), used)) void (*capture_process)(
    int, char**, char**) = &CaptureProcess;

std::uint32_t WindowsError(int error) {
  switch (error) {
    case EAGAIN: return kErrorSharingViolation;
    case EBADF: return kErrorInvalidHandle;
    case EBUSY: return kErrorBusy;
    case ENOSPC: return kErrorDiskFull;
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
    default: return kErrorGenFailure;
  }
}

std::string ToDos(const std::string& unix_path) {
  std::string dos = "Z:" + unix_path;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

std::string CurrentUnixDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// The current directory as a Windows path, ending with one backslash; empty
// when it is beyond the path limit (Wine then starts elsewhere, in a
// directory of drive C:, which does not exist here).
std::string CurrentDosDirectory() {
  std::string unix_directory = CurrentUnixDirectory();
  if (unix_directory.empty()) return std::string();
  std::string dos = ToDos(unix_directory);
  if (dos.back() != '\\') dos += '\\';
  if (posix::PathUnits(dos, Process().rules) >= kMaxPath) return std::string();
  return dos;
}

std::string FullDos(const std::string& path) {
  std::string cd = CurrentDosDirectory();
  if (cd.empty()) return std::string();
  return posix::FullDosPath(path, cd, Process().rules);
}

// Whether the byte at |i| begins a double-byte character of the locale.
bool BeginsPair(const std::string& text, std::size_t i) {
  const posix::TextRules& rules = Process().rules;
  return rules.charset == posix::Charset::kDoubleByte &&
         rules.lead_bytes[static_cast<unsigned char>(text[i])] &&
         i + 1 < text.size() && text[i + 1] != '\0';
}

// Characters that no Windows name may hold: the file functions refuse
// them. The second byte of a double-byte character is none of them.
bool HasInvalidByte(const std::string& path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (BeginsPair(path, i)) {
      ++i;
      continue;
    }
    char c = path[i];
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|')
      return true;
  }
  return false;
}

// The position of the last backslash of |path| that is no second byte of
// a double-byte character, or npos.
std::size_t LastBackslash(const std::string& path) {
  std::size_t last = std::string::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (BeginsPair(path, i))
      ++i;
    else if (path[i] == '\\')
      last = i;
  }
  return last;
}

// |path| with its backslashes made slashes, second bytes left alone.
std::string WithSlashes(const std::string& path) {
  std::string result = path;
  for (std::size_t i = 0; i < result.size(); ++i) {
    if (BeginsPair(result, i))
      ++i;
    else if (result[i] == '\\')
      result[i] = '/';
  }
  return result;
}

// The name in |directory| that is |name| to a case-blind file system: the
// name itself when it exists, else an entry equal to it but for letter
// case. Of several such, Wine takes the first in the directory's own order
// for a directory on a path, and the first in its listing order for the
// name a search looks for (|in_listing_order|).
std::string FindNameIgnoringCase(const std::string& directory,
                                 const std::string& name,
                                 bool in_listing_order = false) {
  struct stat info;
  std::string exact = directory + "/" + name;
  if (lstat(exact.c_str(), &info) == 0 || errno != ENOENT) return name;
  DIR* dir = opendir(directory.empty() ? "/" : directory.c_str());
  if (dir == nullptr) return name;
  const posix::TextRules& rules = Process().rules;
  std::string found;
  while (dirent* entry = readdir(dir)) {
    if (!posix::SameNameIgnoringCase(entry->d_name, name, rules)) continue;
    if (found.empty() ||
        (in_listing_order && posix::ListsBefore(entry->d_name, found, rules)))
      found = entry->d_name;
    if (!in_listing_order) break;
  }
  closedir(dir);
  return found.empty() ? name : found;
}

// The Unix path of the absolute Windows path |dos| (normalized, on drive
// Z:), each component found ignoring case; false for another drive, a share
// or a device.
bool ToUnixPath(const std::string& dos, std::string& unix_path) {
  if (dos.size() < 3 || (dos[0] != 'Z' && dos[0] != 'z') || dos[1] != ':' ||
      dos[2] != '\\')
    return false;
  std::string rest = WithSlashes(dos.substr(2));
  struct stat info;
  if (lstat(rest.c_str(), &info) == 0 || errno != ENOENT) {
    unix_path = rest;
    return true;
  }
  // Some component is spelled in another letter case than on the disk.
  std::string resolved;
  std::size_t start = 1;
  while (start <= rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    std::string component = rest.substr(start, end - start);
    if (!component.empty())
      resolved += "/" + FindNameIgnoringCase(resolved, component);
    else if (end == rest.size())
      resolved += "/";
    start = end + 1;
  }
  unix_path = resolved.empty() ? "/" : resolved;
  return true;
}

// Whether |path|, expanded to |dos|, names a DOS device such as NUL: a
// file named nul.txt is that device to Windows, wherever it lies.
bool IsDevicePath(const std::string& path, const std::string& dos) {
  return dos.compare(0, 4, "\\\\.\\") == 0 &&
         posix::IsDosDeviceName(path, Process().rules);
}

// Expands |path| as the ANSI file functions do before they reach the file
// system; false when it is too long, names no place on drive Z: or holds a
// byte no name may hold.
bool ResolveForFileSystem(const std::string& path, std::string& dos,
                          std::string& unix_path) {
  if (posix::PathUnits(path, Process().rules) > kMaxPath) return false;
  dos = FullDos(path);
  if (dos.empty()) return false;
  return ToUnixPath(dos, unix_path);
}

std::uint64_t FileTimeOf(const struct timespec& time) {
  std::int64_t seconds = static_cast<std::int64_t>(time.tv_sec) +
                         kSecondsFrom1601To1970;
  if (seconds < 0) return 0;
  return static_cast<std::uint64_t>(seconds) * kTicksPerSecond +
         static_cast<std::uint64_t>(time.tv_nsec / 100);
}

// The hidden and system bits that Wine and Samba keep in user.DOSATTRIB,
// in the text form "0x" followed by hexadecimal digits.
std::uint32_t StoredAttributes(const std::string& unix_path) {
  char value[64];
  ssize_t length = getxattr(unix_path.c_str(), "user.DOSATTRIB", value,
                            sizeof value - 1);
  if (length <= 2 || value[0] != '0' || value[1] != 'x') return 0;
  value[length] = '\0';
  char* end = nullptr;
  unsigned long bits = std::strtoul(value, &end, 16);
  if (*end != '\0') return 0;
  return static_cast<std::uint32_t>(bits) &
         (kAttributeHidden | kAttributeSystem);
}

bool IsDotName(const std::string& name) { return name == "." || name == ".."; }

// The attribute word of the file at |unix_path| whose status (links
// followed) is |info| and whose name is |name|.
std::uint32_t AttributesOf(const std::string& unix_path,
                           const std::string& name, const struct stat& info) {
  std::uint32_t attributes = 0;
  if (S_ISDIR(info.st_mode)) {
    attributes |= kAttributeDirectory;
    struct stat link;
    // A link to a directory is shown as a reparse point, as Wine shows it.
    if (lstat(unix_path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
      attributes |= 0x400;
  } else {
    attributes |= kAttributeArchive;
  }
  if (!(info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
    attributes |= kAttributeReadOnly;
  if (!name.empty() && name[0] == '.' && !IsDotName(name))
    attributes |= kAttributeHidden;
  attributes |= StoredAttributes(unix_path);
  return attributes;
}

bool MakeEntry(const std::string& unix_path, const std::string& name,
               FindEntry& entry) {
  struct stat info;
  // A dangling link or a loop of links does not show in Wine's listing.
  if (stat(unix_path.c_str(), &info) != 0) return false;
  entry.name = name;
  entry.attributes = AttributesOf(unix_path, name, info);
  entry.size = S_ISDIR(info.st_mode) ? 0 : static_cast<std::uint64_t>(info.st_size);
  entry.last_write = FileTimeOf(info.st_mtim);
  return true;
}

std::string JoinUnix(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// Every entry of |directory| whose name matches |mask|: "." and ".." first
// (a drive root has neither), then the rest in Wine's order.
std::vector<FindEntry> ListDirectoryEntries(const std::string& directory,
                                            const std::string& mask) {
  std::vector<FindEntry> entries;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return entries;
  std::vector<std::string> names;
  while (dirent* found = readdir(dir)) {
    std::string name = found->d_name;
    if (!IsDotName(name)) names.push_back(name);
  }
  closedir(dir);
  const posix::TextRules& rules = Process().rules;
  std::sort(names.begin(), names.end(),
            [&rules](const std::string& a, const std::string& b) {
              return posix::ListsBefore(a, b, rules);
            });
  if (directory != "/") names.insert(names.begin(), {".", ".."});
  for (const std::string& name : names) {
    if (!posix::MatchesMask(mask, name, rules)) continue;
    FindEntry entry;
    if (MakeEntry(JoinUnix(directory, name), name, entry))
      entries.push_back(entry);
  }
  return entries;
}

struct OpenSearch {
  std::vector<FindEntry> entries;
  std::size_t next = 0;
};

std::map<SearchHandle, OpenSearch>& Searches() {
  static std::map<SearchHandle, OpenSearch> searches;
  return searches;
}

SearchHandle next_search = 1;

int OutputDescriptor() { return STDOUT_FILENO; }

// Writes all of |size| bytes to |fd|, going on after a partial write, a
// signal or a full non-blocking pipe; 0 or the Windows error code.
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

}  // namespace

SearchHandle FindFirst(const std::string& pattern, FindEntry& entry) {
  std::string dos;
  std::string unix_path;
  if (posix::PathUnits(pattern, Process().rules) > kMaxPath) return kNoSearch;
  dos = FullDos(pattern);
  if (IsDevicePath(pattern, dos)) {
    // Wine finds the device itself: a plain entry without size or time.
    FindEntry device;
    device.name = dos.substr(4);
    device.attributes = kAttributeArchive;
    OpenSearch search;
    search.entries.push_back(device);
    entry = device;
    search.next = 1;
    SearchHandle handle = next_search++;
    Searches()[handle] = std::move(search);
    return handle;
  }
  std::size_t slash = LastBackslash(dos);
  if (slash == std::string::npos) return kNoSearch;
  std::string mask = dos.substr(slash + 1);
  std::string directory_dos = dos.substr(0, slash + 1);
  if (mask.empty() || HasInvalidByte(directory_dos)) return kNoSearch;
  if (!ToUnixPath(directory_dos, unix_path)) return kNoSearch;

  OpenSearch search;
  if (posix::HasWildcards(mask)) {
    search.entries = ListDirectoryEntries(unix_path, mask);
  } else {
    std::string unix_directory =
        unix_path.size() > 1 && unix_path.back() == '/'
            ? unix_path.substr(0, unix_path.size() - 1) : unix_path;
    std::string name = FindNameIgnoringCase(
        unix_directory == "/" ? std::string() : unix_directory, mask, true);
    FindEntry found;
    if (MakeEntry(JoinUnix(unix_path, name), name, found))
      search.entries.push_back(found);
  }
  if (search.entries.empty()) return kNoSearch;
  entry = search.entries[0];
  search.next = 1;
  SearchHandle handle = next_search++;
  Searches()[handle] = std::move(search);
  return handle;
}

bool FindNext(SearchHandle search, FindEntry& entry) {
  auto open = Searches().find(search);
  if (open == Searches().end()) return false;
  if (open->second.next >= open->second.entries.size()) return false;
  entry = open->second.entries[open->second.next++];
  return true;
}

void FindClose(SearchHandle search) { Searches().erase(search); }

std::uint32_t FileAttributes(const std::string& path) {
  std::string dos;
  std::string unix_path;
  if (posix::PathUnits(path, Process().rules) <= kMaxPath &&
      IsDevicePath(path, FullDos(path)))
    return kAttributeArchive;  // what Wine gives for NUL, CON and the rest
  if (!ResolveForFileSystem(path, dos, unix_path) || HasInvalidByte(dos))
    return kInvalidAttributes;
  struct stat info;
  if (stat(unix_path.c_str(), &info) != 0) return kInvalidAttributes;
  // Wine refuses the attribute query for pipes, sockets and devices.
  if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
    return kInvalidAttributes;
  std::string trimmed = unix_path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::string name = trimmed.substr(trimmed.rfind('/') + 1);
  return AttributesOf(unix_path, name, info);
}

std::string FullPathName(const std::string& path) {
  if (path.empty()) return std::string();
  if (posix::PathUnits(path, Process().rules) > kMaxPath) return std::string();
  std::string full = FullDos(path);
  if (posix::PathUnits(full, Process().rules) >= kMaxPath) return std::string();
  return full;
}

std::string CurrentDirectory() {
  std::string dos = CurrentDosDirectory();
  if (dos.size() > 3) dos.pop_back();  // only a drive root keeps it
  return dos;
}

std::string ModuleFileName() {
  std::vector<char> buffer(4096);
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  std::string unix_path;
  if (length > 0) {
    unix_path.assign(buffer.data(), static_cast<std::size_t>(length));
  } else if (!Process().arguments.empty()) {
    unix_path = Process().arguments[0];
  }
  std::string dos = ToDos(unix_path);
  if (dos.size() > kMaxPath) dos.resize(kMaxPath);
  return dos;
}

// The arguments joined as Wine joins them for a Windows program: the
// program's own file name first, always quoted; an argument that is empty
// or holds a blank or a tab in quotes; a double quote escaped with a
// backslash, and the backslashes before it (or before a closing quote)
// doubled.
std::string CommandLine() {
  const std::vector<std::string>& arguments = Process().arguments;
  std::vector<std::string> words;
  words.push_back(ModuleFileName());
  for (std::size_t i = 1; i < arguments.size(); ++i) words.push_back(arguments[i]);
  std::string line;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    bool quote = i == 0 || word.empty() ||
                 word.find_first_of(" \t") != std::string::npos;
    bool escape = quote || word.find('"') != std::string::npos;
    if (i > 0) line += ' ';
    if (quote) line += '"';
    std::size_t backslashes = 0;
    for (char c : word) {
      if (escape && c == '"') line.append(backslashes + 1, '\\');
      backslashes = c == '\\' ? backslashes + 1 : 0;
      line += c;
    }
    if (quote) {
      line.append(backslashes, '\\');
      line += '"';
    }
  }
  return line;
}

LeadBytes AnsiLeadBytes() { return Process().lead_bytes; }

const char* NextCharacter(const char* position, const char* end) {
  if (position >= end) return end;
  unsigned char byte = static_cast<unsigned char>(*position);
  if (Process().lead_bytes.lead_bytes[byte] && position + 1 < end &&
      position[1] != '\0')
    return position + 2;
  return position + 1;
}

std::string LowerAnsi(const std::string& text) {
  const posix::TextRules& rules = Process().rules;
  std::string lowered = text;
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(lowered[i]);
    if (rules.charset == posix::Charset::kDoubleByte && rules.lead_bytes[byte]) {
      ++i;  // the partner of a lead byte is never a letter of its own
    } else if (byte >= 'A' && byte <= 'Z') {
      lowered[i] = static_cast<char>(byte - 'A' + 'a');
    } else if (byte >= 0x80 && rules.charset == posix::Charset::kSingleByte) {
      lowered[i] = static_cast<char>(tolower_l(byte, Process().locale));
    }
  }
  return lowered;
}

// The texts reach here lower-cased; what is left of the locale's
// comparison is equality of the bytes.
bool StringsEqual(const std::string& left, const std::string& right) {
  return left == right;
}

// Unix has no OEM code page: the report's bytes stay as they are.
std::string ConvertToOem(const std::string& text) { return text; }

// Asked with a two-byte buffer, the way the Windows build asks: the count
// with its terminator, or 0 when the symbol needs more room. The C and
// POSIX locales have no grouping symbol; Windows' own default stands in.
int ThousandSeparator(char& first_byte) {
  if (Process().numeric_is_c) {
    first_byte = ',';
    return 2;
  }
  const char* symbol = nl_langinfo_l(THOUSEP, Process().locale);
  std::size_t length = symbol == nullptr ? 0 : std::strlen(symbol);
  if (length > 1) {
    first_byte = symbol[0];
    return 0;
  }
  first_byte = length == 1 ? symbol[0] : '\0';
  return static_cast<int>(length) + 1;
}

bool UtcToLocalFileTime(std::uint64_t utc, std::uint64_t& local) {
  time_t now = time(nullptr);
  struct tm parts;
  if (localtime_r(&now, &parts) == nullptr) return false;
  std::int64_t offset = static_cast<std::int64_t>(parts.tm_gmtoff) * kTicksPerSecond;
  if (offset < 0 && utc < static_cast<std::uint64_t>(-offset)) return false;
  local = utc + static_cast<std::uint64_t>(offset);
  return true;
}

bool FileTimeToDosStamp(std::uint64_t local, std::uint16_t& date,
                        std::uint16_t& time) {
  std::int64_t seconds =
      static_cast<std::int64_t>(local / kTicksPerSecond) - kSecondsFrom1601To1970;
  std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  std::int64_t of_day = seconds - days * 86400;
  // Days to a civil date (Howard Hinnant's algorithm).
  days += 719468;
  std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  std::int64_t day_of_era = days - era * 146097;
  std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 -
       day_of_era / 146096) / 365;
  std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  std::int64_t mp = (5 * day_of_year + 2) / 153;
  std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
  std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  std::int64_t year = year_of_era + era * 400 + (month <= 2);
  if (year < 1980 || year > 2107) return false;
  date = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  time = static_cast<std::uint16_t>(((of_day / 3600) << 11) |
                                    ((of_day / 60 % 60) << 5) |
                                    (of_day % 60 / 2));
  return true;
}

bool StandardOutput(OutputHandle& handle, std::uint32_t&) {
  // Wine hands out a standard-output handle even when fd 1 is closed; its
  // writes then fail, which WriteOutput reproduces.
  handle = OutputDescriptor();
  return true;
}

OutputKind KindOf(OutputHandle handle) {
  // A closed fd 1 is a disk file to Wine.
  if (Process().output_closed) return OutputKind::kDisk;
  struct stat info;
  if (fstat(static_cast<int>(handle), &info) != 0) return OutputKind::kDisk;
  if (S_ISCHR(info.st_mode)) return OutputKind::kCharacter;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return OutputKind::kPipe;
  return OutputKind::kDisk;
}

void CloseOutput(OutputHandle handle) { close(static_cast<int>(handle)); }

std::uint32_t WriteOutput(OutputHandle handle, const char* data,
                          std::size_t size) {
  if (Process().output_closed) return kErrorInvalidHandle;
  return WriteAll(static_cast<int>(handle), data, size);
}

void WriteStandardError(const char* data, std::size_t size) {
  if (Process().error_closed) return;
  WriteAll(STDERR_FILENO, data, size);
}

std::uint32_t ImageOffset(const void* code_address) {
  return static_cast<std::uint32_t>(static_cast<const char*>(code_address) -
                                    __executable_start);
}

// exit() rather than _exit(): the program writes through write(2) alone,
// and exit() lets the sanitizers' leak check run.
void ExitProcess(std::uint32_t exit_code) {
  std::exit(static_cast<int>(exit_code));
}

}  // namespace platform

namespace posix {

void SetProcessArguments(const std::vector<std::string>& arguments) {
  platform::Process().arguments = arguments;
}

std::size_t OpenSearchCount() { return platform::Searches().size(); }

void CloseAllSearches() { platform::Searches().clear(); }

}  // namespace posix
