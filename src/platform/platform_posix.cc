// The POSIX backend of the platform layer. It presents the Unix file system
// the way Wine presents it to a Windows program, so that this build and the
// Windows build under Wine print the same bytes for the same tree: the Unix
// root is drive Z:, "\" separates, names are found ignoring case, each
// directory is listed sorted, dot files are hidden, and the DOS attributes
// come from the user.DOSATTRIB extended attribute that Wine and Samba keep.
//
// A search reads its directory once, with the type that getdents tells of
// each entry, and asks the file system further only where the entry needs
// it: a status for links and entries of unknown type, and for files when
// sizes and times are asked for; the extended attribute for directories
// when their hidden and system bits are.
#include "platform/platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/dos_path.h"
#include "platform/posix/error_codes.h"
#include "platform/posix/name_rules.h"
#include "platform/posix/process.h"
#include "platform/posix/terminal_text.h"
#include "platform/posix/wide_conversion.h"

// The first byte of the program's image, placed by the linker.
extern "C" const char __executable_start[];

namespace platform {

namespace {

// An open directory search; kNoSearch when none is open.
using SearchHandle = std::intptr_t;
constexpr SearchHandle kNoSearch = -1;

using posix::WindowsError;

// The Windows path limit in UTF-16 units: the longest current directory
// Wine starts a program in (with its backslash, MAX_PATH less one) and the
// longest module file name it gives back.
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
  // The charset (an iconv name) of the names on the disk, the arguments
  // and the program's "ANSI" text.
  std::string charset = "ISO-8859-1";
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

bool IsShiftJis(const std::string& upper) {
  return upper == "SHIFTJIS" || upper == "SJIS" || upper == "CP932" ||
         upper == "WINDOWS31J" || upper == "MSKANJI";
}

// The charset in which the locale with |codeset| (|upper| as UpperCodeset
// gives it) writes names. Shift_JIS is read as code page 932, whose 0x5C is
// the backslash (glibc's SHIFT_JIS makes it a yen sign). ASCII, the C
// locale's, says nothing about names: they are read as UTF-8, as Wine
// reads every Unix name, so a UTF-8 name shows as the disk holds it (and
// whole with /U). A codeset that iconv does not know is read as
// ISO-8859-1, every byte a character of its own.
std::string CharsetOf(const char* codeset, const std::string& upper) {
  if (upper == "UTF8") return "UTF-8";
  if (IsShiftJis(upper)) return "CP932";
  if (upper.empty() || upper == "ANSIX3.41968" || upper == "ASCII")
    return "UTF-8";
  iconv_t probe = iconv_open("UTF-32LE", codeset);
  if (probe == reinterpret_cast<iconv_t>(-1)) return "ISO-8859-1";
  iconv_close(probe);
  return codeset;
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
  const char* codeset = nl_langinfo_l(CODESET, state.locale);
  std::string upper = UpperCodeset(codeset);
  state.charset = CharsetOf(codeset, upper);
  posix::TextRules rules;
  if (upper == "UTF8") {
    // No byte of a UTF-8 sequence is below 0x80, so no byte in a name can
    // be taken for a backslash: no lead bytes are needed.
    rules = posix::AsciiRules(posix::Charset::kUtf8);
  } else if (IsShiftJis(upper)) {
    rules = posix::AsciiRules(posix::Charset::kDoubleByte);
    for (int b = 0x81; b <= 0x9F; ++b) rules.lead_bytes[b] = true;
    for (int b = 0xE0; b <= 0xFC; ++b) rules.lead_bytes[b] = true;
  } else if (upper == "GBK" || upper == "GB18030" || upper == "CP936" ||
             upper == "BIG5" || upper == "BIG5HKSCS" || upper == "CP950" ||
             upper == "CP949" || upper == "UHC") {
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

// ---- Text: the disk's bytes and UTF-16 ----

WideText Wide(const std::string& bytes) {
  return posix::WideFromBytes(bytes, Process().charset);
}

// |text| in the disk's bytes, each escaped byte given back; false when a
// character has no bytes in the charset, so no name on the disk holds it.
bool DiskBytes(const WideText& text, std::string& bytes) {
  bool lossless = true;
  bytes = posix::BytesFromWide(text, Process().charset, true, &lossless);
  return lossless;
}

// |unix_path| as a path on drive Z:, its slashes made backslashes.
WideText ToDos(const std::string& unix_path) {
  WideText dos = u"Z:" + Wide(unix_path);
  std::replace(dos.begin(), dos.end(), u'/', u'\\');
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
WideText CurrentDosDirectory() {
  std::string unix_directory = CurrentUnixDirectory();
  if (unix_directory.empty()) return WideText();
  WideText dos = ToDos(unix_directory);
  if (dos.back() != u'\\') dos += u'\\';
  if (dos.size() >= kMaxPath) return WideText();
  return dos;
}

// ---- Windows paths to Unix paths ----

// Characters that no Windows name may hold: the file functions refuse
// them.
bool IsInvalidNameCharacter(char16_t c) {
  return c < 0x20 || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
         c == u'>' || c == u'|';
}

// The Unix path, in the disk's bytes, of the absolute Windows path |dos| on
// drive Z: (also in the \\?\ or \\.\ form), its backslashes made slashes.
// 0, or the error code Wine gives: another drive, a share or a device is
// no path here, and a character no name may hold makes an invalid name.
std::uint32_t UnixPathOf(const WideText& dos, std::string& unix_path) {
  std::size_t start = 0;
  if (dos.size() >= 4 && dos[0] == u'\\' && dos[1] == u'\\' &&
      (dos[2] == u'?' || dos[2] == u'.') && dos[3] == u'\\')
    start = 4;
  if (dos.size() < start + 3 || (dos[start] != u'Z' && dos[start] != u'z') ||
      dos[start + 1] != u':' || dos[start + 2] != u'\\')
    return posix::kErrorPathNotFound;
  WideText rest = dos.substr(start + 2);
  for (char16_t& c : rest) {
    if (IsInvalidNameCharacter(c)) return posix::kErrorInvalidName;
    if (c == u'\\') c = u'/';
  }
  if (!DiskBytes(rest, unix_path)) return posix::kErrorPathNotFound;
  return 0;
}

bool IsDotName(const char* name) {
  return name[0] == '.' &&
         (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Calls |visit| with the name and the d_type of every entry of the
// directory open as |fd|, read with getdents64 into one buffer: opendir
// would first ask for the descriptor's status, once more per search. A
// read error ends the entries.
template <typename Visit>
void ForEachEntry(int fd, Visit visit) {
  alignas(struct dirent64) char buffer[32768];
  for (;;) {
    ssize_t size = getdents64(fd, buffer, sizeof buffer);
    if (size <= 0) return;
    for (ssize_t at = 0; at < size;) {
      const struct dirent64* entry =
          reinterpret_cast<const struct dirent64*>(buffer + at);
      visit(entry->d_name, entry->d_type);
      at += entry->d_reclen;
    }
  }
}

// The name in |directory| that is |name| to a case-blind file system: the
// name itself when it exists, else the first entry in the directory's own
// order equal to it but for letter case, as Wine takes it for a directory
// on a path.
std::string FindNameIgnoringCase(const std::string& directory,
                                 const std::string& name) {
  struct stat info;
  std::string exact = directory + "/" + name;
  if (lstat(exact.c_str(), &info) == 0 || errno != ENOENT) return name;
  int fd = open(directory.empty() ? "/" : directory.c_str(),
                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return name;
  const posix::TextRules& rules = Process().rules;
  std::string found;
  ForEachEntry(fd, [&](const char* entry, unsigned char) {
    if (found.empty() && posix::SameNameIgnoringCase(entry, name, rules))
      found = entry;
  });
  close(fd);
  return found.empty() ? name : found;
}

// |unix_path| with every component that does not exist as spelled replaced
// by one that differs only in letter case.
std::string ResolveIgnoringCase(const std::string& unix_path) {
  std::string resolved;
  std::size_t start = 1;
  while (start <= unix_path.size()) {
    std::size_t end = unix_path.find('/', start);
    if (end == std::string::npos) end = unix_path.size();
    std::string component = unix_path.substr(start, end - start);
    if (!component.empty())
      resolved += "/" + FindNameIgnoringCase(resolved, component);
    else if (end == unix_path.size())
      resolved += "/";
    start = end + 1;
  }
  return resolved.empty() ? "/" : resolved;
}

// Runs |attempt| (which gives 0 or an errno value) on |unix_path| as it is
// spelled, and once more on its case-blind spelling when some component was
// not found: the walk's own paths are spelled as on the disk, so they cost
// nothing more.
template <typename Attempt>
int WithCaseBlindRetry(const std::string& unix_path, Attempt attempt) {
  int error = attempt(unix_path);
  if (error != ENOENT && error != ENOTDIR) return error;
  std::string resolved = ResolveIgnoringCase(unix_path);
  if (resolved == unix_path) return error;
  return attempt(resolved);
}

// ---- Entries ----

std::uint64_t FileTimeOf(const struct timespec& time) {
  std::int64_t seconds = static_cast<std::int64_t>(time.tv_sec) +
                         kSecondsFrom1601To1970;
  if (seconds < 0) return 0;
  return static_cast<std::uint64_t>(seconds) * kTicksPerSecond +
         static_cast<std::uint64_t>(time.tv_nsec / 100);
}

// The hidden and system bits that Wine and Samba keep in user.DOSATTRIB,
// in the text form "0x" followed by hexadecimal digits (links followed).
std::uint32_t StoredAttributes(const char* unix_path) {
  char value[64];
  ssize_t length = getxattr(unix_path, "user.DOSATTRIB", value,
                            sizeof value - 1);
  if (length <= 2 || value[0] != '0' || value[1] != 'x') return 0;
  value[length] = '\0';
  char* end = nullptr;
  unsigned long bits = std::strtoul(value, &end, 16);
  if (*end != '\0') return 0;
  return static_cast<std::uint32_t>(bits) &
         (kAttributeHidden | kAttributeSystem);
}

// Wine hides every name that begins with a dot, but for "." and "..".
bool IsHiddenByName(const char* name) {
  return name[0] == '.' && !IsDotName(name);
}

// The bits that the status |target| (links followed) of an entry gives,
// with the reparse-point bit of a link to a directory, as Wine shows it.
std::uint32_t AttributesOfStatus(const struct stat& target, bool is_link) {
  std::uint32_t attributes = S_ISDIR(target.st_mode) ? kAttributeDirectory
                                                     : kAttributeArchive;
  if (S_ISDIR(target.st_mode) && is_link) attributes |= kAttributeReparsePoint;
  if (!(target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
    attributes |= kAttributeReadOnly;
  return attributes;
}

// A directory's names as read, in listing order: "." and ".." first (a
// drive root has neither), then the rest sorted as Wine sorts them. Every
// name lies in one pool, each ending with a NUL for the calls that take it.
struct Listing {
  struct Name {
    std::uint32_t offset;
    std::uint32_t size;
    unsigned char type;  // d_type
  };
  std::string pool;
  std::vector<Name> names;
};

void AddName(const char* name, std::size_t size, unsigned char type,
             Listing& listing) {
  listing.names.push_back({static_cast<std::uint32_t>(listing.pool.size()),
                           static_cast<std::uint32_t>(size), type});
  listing.pool.append(name, size + 1);
}

// memcmp order, the shorter first when one begins the other.
bool BytesBefore(const char* a, std::size_t a_size, const char* b,
                 std::size_t b_size) {
  int order = std::memcmp(a, b, std::min(a_size, b_size));
  return order != 0 ? order < 0 : a_size < b_size;
}

// Sorts the names of |listing| from |first| on in Wine's order: by the
// upper-cased characters, names equal so by their bytes. Each name's key
// is made once, so a comparison is two memcmp at most.
void SortNames(Listing& listing, std::size_t first) {
  struct Keyed {
    Listing::Name name;
    std::uint32_t key_offset;
    std::uint32_t key_size;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(listing.names.size() - first);
  std::string keys;
  std::vector<std::uint32_t> folded;
  for (std::size_t i = first; i < listing.names.size(); ++i) {
    const Listing::Name& name = listing.names[i];
    folded.clear();
    posix::AppendFoldedCharacters(listing.pool.data() + name.offset,
                                  name.size, Process().rules, folded);
    std::size_t key_offset = keys.size();
    posix::AppendSortKey(folded.data(), folded.size(), keys);
    keyed.push_back({name, static_cast<std::uint32_t>(key_offset),
                     static_cast<std::uint32_t>(keys.size() - key_offset)});
  }
  const char* key_pool = keys.data();
  const char* pool = listing.pool.data();
  std::sort(keyed.begin(), keyed.end(),
            [key_pool, pool](const Keyed& a, const Keyed& b) {
              const char* ka = key_pool + a.key_offset;
              const char* kb = key_pool + b.key_offset;
              if (a.key_size != b.key_size ||
                  std::memcmp(ka, kb, a.key_size) != 0)
                return BytesBefore(ka, a.key_size, kb, b.key_size);
              return BytesBefore(pool + a.name.offset, a.name.size,
                                 pool + b.name.offset, b.name.size);
            });
  for (std::size_t i = 0; i < keyed.size(); ++i)
    listing.names[first + i] = keyed[i].name;
}

std::shared_ptr<const Listing> ReadListing(int fd, bool at_root) {
  std::shared_ptr<Listing> listing = std::make_shared<Listing>();
  if (!at_root) {
    AddName(".", 1, DT_DIR, *listing);
    AddName("..", 2, DT_DIR, *listing);
  }
  std::size_t first_sorted = listing->names.size();
  ForEachEntry(fd, [&listing](const char* name, unsigned char type) {
    if (!IsDotName(name)) AddName(name, std::strlen(name), type, *listing);
  });
  SortNames(*listing, first_sorted);
  return listing;
}

// The walk searches each directory twice: for its subdirectories, and
// after their subtrees for the files it lists. The listing that the first
// search read is kept for the second, on a stack like the walk's chain of
// directories, so no directory is read twice. A search that reads its
// directory keeps the listing; one that finds it kept takes it off, with
// any kept after it (left by a walk that went no further there).
struct KeptListing {
  std::string requested;  // the Unix path as the search asked for it
  std::string found;      // where it was opened, letter case resolved
  std::shared_ptr<const Listing> listing;
};

// How many listings are kept at most: a deeper walk reads the directories
// beyond it twice, as if none were kept.
constexpr std::size_t kMostListingsKept = 256;

std::vector<KeptListing>& KeptListings() {
  static std::vector<KeptListing> kept;
  return kept;
}

bool TakeKeptListing(const std::string& requested, KeptListing& taken) {
  std::vector<KeptListing>& kept = KeptListings();
  for (std::size_t i = kept.size(); i-- > 0;) {
    if (kept[i].requested != requested) continue;
    taken = std::move(kept[i]);
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i), kept.end());
    return true;
  }
  return false;
}

void KeepListing(const KeptListing& listing) {
  std::vector<KeptListing>& kept = KeptListings();
  if (kept.size() >= kMostListingsKept) kept.erase(kept.begin());
  kept.push_back(listing);
}

// An entry of an open search, its name in the search's listing.
struct Record {
  std::uint32_t name_offset = 0;
  std::uint32_t name_size = 0;
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;
  std::uint64_t last_write = 0;
};

// Where a search's entries are described: the directory at
// |unix_directory| (ending with a slash), opened as |fd| when the entries
// need a status and it was not opened to be read.
struct DirectoryAt {
  const std::string& unix_directory;
  unsigned details = kNamesAndKinds;
  int fd = -1;

  int Descriptor() {
    if (fd < 0)
      fd = open(unix_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd;
  }
  ~DirectoryAt() {
    if (fd >= 0) close(fd);
  }
};

// Fills |record| for the entry |name| of |at| whose type getdents gave as
// |type|, asking the file system only for what |at.details| needs. The
// read-only bit is known only where a status was read anyway; the walk
// never looks at it. FIFOs, sockets and devices are plain files of size 0.
// False when the entry is not listed: a dangling link or a loop of links
// (Wine leaves them out), or a file gone since the directory was read.
bool DescribeEntry(DirectoryAt& at, const char* name, unsigned char type,
                   Record& record) {
  struct stat status;
  bool known = false;  // |status| holds the entry's target
  bool is_link = type == DT_LNK;
  if (type == DT_UNKNOWN) {
    if (fstatat(at.Descriptor(), name, &status, AT_SYMLINK_NOFOLLOW) != 0)
      return false;
    is_link = S_ISLNK(status.st_mode);
    known = !is_link;
  }
  if (is_link) {
    if (fstatat(at.Descriptor(), name, &status, 0) != 0) return false;
    known = true;
  }
  bool directory = known ? S_ISDIR(status.st_mode) : type == DT_DIR;
  if (!known && !directory && (at.details & kSizesAndTimes)) {
    if (fstatat(at.Descriptor(), name, &status, AT_SYMLINK_NOFOLLOW) != 0)
      return false;
    known = true;
    directory = S_ISDIR(status.st_mode);
  }
  record.attributes = directory ? kAttributeDirectory : kAttributeArchive;
  if (known) {
    record.attributes = AttributesOfStatus(status, is_link);
    record.size = S_ISREG(status.st_mode)
                      ? static_cast<std::uint64_t>(status.st_size) : 0;
    record.last_write = FileTimeOf(status.st_mtim);
  }
  if (IsHiddenByName(name)) record.attributes |= kAttributeHidden;
  // "." and ".." get no stored bits: the walk enters no name that begins
  // with a dot, and they would cost two queries in every directory.
  if (directory && (at.details & kDirectoryAttributes) && !IsDotName(name)) {
    std::string path = at.unix_directory + name;
    record.attributes |= StoredAttributes(path.c_str());
  }
  return true;
}

struct OpenSearch {
  std::shared_ptr<const Listing> listing;  // the names the records point to
  std::vector<Record> records;             // in listing order
  std::size_t next = 0;
};

// The entries of |at|'s |listing| whose names match the wildcards of
// |mask|.
void ListMatching(DirectoryAt& at, std::shared_ptr<const Listing> listing,
                  const std::string& mask_bytes, OpenSearch& search) {
  const posix::TextRules& rules = Process().rules;
  std::vector<std::uint32_t> mask = posix::FoldedCharacters(mask_bytes, rules);
  bool every_name = posix::MatchesEveryName(mask);
  std::vector<std::uint32_t> folded;
  const char* pool = listing->pool.data();
  search.records.reserve(listing->names.size());
  for (const Listing::Name& name : listing->names) {
    if (!every_name) {
      folded.clear();
      posix::AppendFoldedCharacters(pool + name.offset, name.size, rules,
                                    folded);
      if (!posix::MatchesFoldedMask(mask.data(), mask.size(), folded.data(),
                                    folded.size()))
        continue;
    }
    Record record;
    if (!DescribeEntry(at, pool + name.offset, name.type, record)) continue;
    record.name_offset = name.offset;
    record.name_size = name.size;
    search.records.push_back(record);
  }
  search.listing = std::move(listing);
}

// The first name of the directory open as |fd|, in listing order, that is
// |name| but for letter case, as Wine finds the name a search looks for;
// empty when none is.
std::string FirstNameIgnoringCase(int fd, const std::string& name) {
  const posix::TextRules& rules = Process().rules;
  std::string found;
  ForEachEntry(fd, [&](const char* entry, unsigned char) {
    if (posix::SameNameIgnoringCase(entry, name, rules) &&
        (found.empty() || posix::ListsBefore(entry, found, rules)))
      found = entry;
  });
  return found;
}

// The entry of |at| named |name| ignoring case. 0, or the error code of
// the search: 2 when no such entry is listed.
std::uint32_t LookUpName(DirectoryAt& at, const std::string& name,
                         OpenSearch& search) {
  std::string found = name;
  struct stat status;
  if (fstatat(at.Descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) !=
      0) {
    if (errno != ENOENT) return WindowsError(errno);
    found = FirstNameIgnoringCase(at.Descriptor(), name);
    if (found.empty()) return posix::kErrorFileNotFound;
  }
  Record record;
  if (!DescribeEntry(at, found.c_str(), DT_UNKNOWN, record))
    return posix::kErrorFileNotFound;
  std::shared_ptr<Listing> listing = std::make_shared<Listing>();
  AddName(found.c_str(), found.size(), DT_UNKNOWN, *listing);
  record.name_size = static_cast<std::uint32_t>(found.size());
  search.records.push_back(record);
  search.listing = std::move(listing);
  return 0;
}

void FillEntry(const OpenSearch& search, const Record& record,
               FindEntry& entry) {
  posix::AssignWideFromBytes(search.listing->pool.data() + record.name_offset,
                             record.name_size, Process().charset, entry.name);
  entry.attributes = record.attributes;
  entry.size = record.size;
  entry.last_write = record.last_write;
}

// The open searches, by handle less one; an empty slot is a closed search.
// Few are open at once, so a free slot is found by looking.
std::vector<std::unique_ptr<OpenSearch>>& Searches() {
  static std::vector<std::unique_ptr<OpenSearch>> searches;
  return searches;
}

SearchHandle Keep(std::unique_ptr<OpenSearch> search) {
  std::vector<std::unique_ptr<OpenSearch>>& searches = Searches();
  std::size_t slot = 0;
  while (slot < searches.size() && searches[slot] != nullptr) ++slot;
  if (slot == searches.size()) searches.emplace_back();
  searches[slot] = std::move(search);
  return static_cast<SearchHandle>(slot + 1);
}

OpenSearch* SearchOf(SearchHandle handle) {
  std::vector<std::unique_ptr<OpenSearch>>& searches = Searches();
  if (handle < 1 || static_cast<std::size_t>(handle) > searches.size())
    return nullptr;
  return searches[static_cast<std::size_t>(handle) - 1].get();
}

// Opens the directory at |unix_path| for reading, spelled ignoring case if
// need be, and gives the path it was found at; 0 or the errno value.
int OpenDirectory(const std::string& unix_path, int& fd,
                  std::string& opened_path) {
  return WithCaseBlindRetry(unix_path, [&](const std::string& path) {
    fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    opened_path = path;
    return 0;
  });
}

// The listing of the directory at |unix_directory|: the one kept for it,
// or one read now (and kept for the next search). 0 or the error code.
std::uint32_t ListingOf(const std::string& unix_directory,
                        KeptListing& listing, int& fd) {
  if (TakeKeptListing(unix_directory, listing)) return 0;
  listing.requested = unix_directory;
  if (int failure = OpenDirectory(unix_directory, fd, listing.found))
    return posix::DirectoryError(failure);
  bool at_root = listing.found.find_first_not_of('/') == std::string::npos;
  listing.listing = ReadListing(fd, at_root);
  KeepListing(listing);
  return 0;
}

// Whether |pattern| holds a character that never stands in a name: a
// separator, or a NUL.
bool HasSeparator(const WideText& pattern) {
  return pattern.find_first_of(u"\\/", 0, 2) != WideText::npos ||
         pattern.find(u'\0') != WideText::npos;
}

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
    if (written == 0) return posix::kErrorGenFailure;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace

static SearchHandle FindFirst(const WideText& directory, const WideText& pattern,
                       unsigned details, FindEntry& entry,
                       std::uint32_t& error) {
  std::string unix_directory;
  error = UnixPathOf(directory, unix_directory);
  if (error != 0) return kNoSearch;
  if (unix_directory.empty() || unix_directory.back() != '/')
    unix_directory += '/';
  std::string mask;
  bool in_charset = DiskBytes(pattern, mask);
  bool wildcards = posix::HasWildcards(mask);
  KeptListing listing;
  int fd = -1;
  if (wildcards) {
    error = ListingOf(unix_directory, listing, fd);
  } else {
    // A name is looked up in the directory itself: a listing kept for it
    // is dropped, so the stack stays the walk's chain.
    TakeKeptListing(unix_directory, listing);
    if (int failure = OpenDirectory(unix_directory, fd, listing.found))
      error = posix::DirectoryError(failure);
  }
  if (error != 0) return kNoSearch;
  DirectoryAt at{listing.found, details, fd};
  std::unique_ptr<OpenSearch> search(new OpenSearch);
  // A character that the charset lacks is in no name on the disk.
  if (pattern.empty() || !in_charset)
    error = posix::kErrorFileNotFound;
  else if (HasSeparator(pattern))
    error = posix::kErrorInvalidName;
  else if (wildcards)
    ListMatching(at, std::move(listing.listing), mask, *search);
  else
    error = LookUpName(at, mask, *search);
  if (error == 0 && search->records.empty()) error = posix::kErrorFileNotFound;
  if (error != 0) return kNoSearch;
  FillEntry(*search, search->records[0], entry);
  search->next = 1;
  return Keep(std::move(search));
}

static bool FindNext(SearchHandle handle, FindEntry& entry) {
  OpenSearch* search = SearchOf(handle);
  if (search == nullptr || search->next >= search->records.size())
    return false;
  FillEntry(*search, search->records[search->next++], entry);
  return true;
}

static void FindClose(SearchHandle handle) {
  if (SearchOf(handle) != nullptr)
    Searches()[static_cast<std::size_t>(handle) - 1].reset();
}

std::uint32_t ListEntries(const WideText& directory, const WideText& pattern,
                          unsigned details, const EntryVisitor& visit) {
  FindEntry entry;
  std::uint32_t error = 0;
  SearchHandle search = FindFirst(directory, pattern, details, entry, error);
  if (search == kNoSearch) return error;
  struct Closer {
    SearchHandle search;
    ~Closer() { FindClose(search); }
  } closer{search};
  do {
    visit(entry);
  } while (FindNext(search, entry));
  return 0;
}

bool PatternMatchesByName(const WideText& pattern) {
  std::string mask;
  return !pattern.empty() && DiskBytes(pattern, mask) &&
         !HasSeparator(pattern) && posix::HasWildcards(mask);
}

bool PatternMatches(const WideText& name, const WideText& pattern) {
  std::string mask, bytes;
  if (!DiskBytes(pattern, mask) || !DiskBytes(name, bytes)) return false;
  const posix::TextRules& rules = Process().rules;
  std::vector<std::uint32_t> folded_mask =
      posix::FoldedCharacters(mask, rules);
  std::vector<std::uint32_t> folded;
  posix::AppendFoldedCharacters(bytes.data(), bytes.size(), rules, folded);
  return posix::MatchesFoldedMask(folded_mask.data(), folded_mask.size(),
                                  folded.data(), folded.size());
}

// Unix paths have no length limit of their own and no names that mean
// devices: a path reaches the disk as it is.
WideText SystemPath(const WideText& path) { return path; }

std::uint32_t FileAttributes(const WideText& path) {
  // What Wine gives for NUL, CON and the rest, which FullPathName names
  // in the \\.\ form.
  if (path.compare(0, 4, u"\\\\.\\") == 0 &&
      path.find_first_of(u"\\/", 4, 2) == WideText::npos &&
      posix::IsDosDeviceName(path.substr(4)))
    return kAttributeArchive;
  std::string unix_path;
  if (UnixPathOf(path, unix_path) != 0) return kInvalidAttributes;
  struct stat info;
  std::string found;
  int error = WithCaseBlindRetry(unix_path, [&](const std::string& attempt) {
    if (stat(attempt.c_str(), &info) != 0) return errno;
    found = attempt;
    return 0;
  });
  if (error != 0) return kInvalidAttributes;
  // Wine refuses the attribute query for pipes, sockets and devices.
  if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
    return kInvalidAttributes;
  std::string trimmed = found;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  struct stat link;
  bool is_link = lstat(trimmed.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  std::uint32_t attributes = AttributesOfStatus(info, is_link);
  if (IsHiddenByName(trimmed.c_str() + trimmed.rfind('/') + 1))
    attributes |= kAttributeHidden;
  return attributes | StoredAttributes(found.c_str());
}

bool DirectoryIdentity(const WideText& path, FileIdentity& identity) {
  std::string unix_path;
  if (UnixPathOf(path, unix_path) != 0) return false;
  struct stat info;
  int error = WithCaseBlindRetry(unix_path, [&](const std::string& attempt) {
    return stat(attempt.c_str(), &info) == 0 ? 0 : errno;
  });
  if (error != 0 || info.st_ino == 0 || info.st_ino == 1) return false;
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.file = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

WideText FullPathName(const WideText& path) {
  if (path.empty()) return WideText();
  WideText current = CurrentDosDirectory();
  if (current.empty()) return WideText();
  return posix::FullDosPath(path, current);
}

WideText CurrentDirectory() {
  WideText dos = CurrentDosDirectory();
  if (dos.size() > 3) dos.pop_back();  // only a drive root keeps it
  return dos;
}

WideText ModuleFileName() {
  std::vector<char> buffer(4096);
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  std::string unix_path;
  if (length > 0) {
    unix_path.assign(buffer.data(), static_cast<std::size_t>(length));
  } else if (!Process().arguments.empty()) {
    unix_path = Process().arguments[0];
  }
  WideText dos = ToDos(unix_path);
  if (dos.size() > kMaxPath) dos.resize(kMaxPath);
  return dos;
}

// The arguments joined as Wine joins them for a Windows program: the
// program's own file name first, always quoted; an argument that is empty
// or holds a blank or a tab in quotes; a double quote escaped with a
// backslash, and the backslashes before it (or before a closing quote)
// doubled. Joined as UTF-16, so a second byte of a double-byte character
// is never taken for a backslash.
WideText CommandLine() {
  const std::vector<std::string>& arguments = Process().arguments;
  std::vector<WideText> words;
  words.push_back(ModuleFileName());
  for (std::size_t i = 1; i < arguments.size(); ++i)
    words.push_back(Wide(arguments[i]));
  WideText line;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const WideText& word = words[i];
    bool quote = i == 0 || word.empty() ||
                 word.find_first_of(u" \t", 0, 2) != WideText::npos;
    bool escape = quote || word.find(u'"') != WideText::npos;
    if (i > 0) line += u' ';
    if (quote) line += u'"';
    std::size_t backslashes = 0;
    for (char16_t c : word) {
      if (escape && c == u'"') line.append(backslashes + 1, u'\\');
      backslashes = c == u'\\' ? backslashes + 1 : 0;
      line += c;
    }
    if (quote) {
      line.append(backslashes, u'\\');
      line += u'"';
    }
  }
  return line;
}

// The locale's charset stands for the ANSI code page; an escaped byte of
// a name that is no character of it has no bytes there either.
std::string ToAnsi(const WideText& text, bool& lossless) {
  return posix::BytesFromWide(text, Process().charset, false, &lossless);
}

LeadBytes AnsiLeadBytes() { return Process().lead_bytes; }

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

// ASCII letters, and the rest of the BMP as the locale lower-cases it: the
// walk compares names lower-cased, and no finer mapping is needed here.
WideText LowerWide(const WideText& text) {
  WideText lowered = text;
  for (char16_t& c : lowered) {
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c - u'A' + u'a');
    } else if (c >= 0x80 && (c < 0xD800 || c >= 0xE000)) {
      wint_t lower = towlower_l(static_cast<wint_t>(c), Process().locale);
      if (lower < 0x10000 && (lower < 0xD800 || lower >= 0xE000))
        c = static_cast<char16_t>(lower);
    }
  }
  return lowered;
}

// The texts reach here lower-cased; what is left of the locale's
// comparison is equality of the units.
bool StringsEqual(const WideText& left, const WideText& right) {
  return left == right;
}

// Both texts upper-cased unit by unit, as the Windows file system compares
// names: ASCII, and the rest of the BMP as the locale upper-cases it.
bool SameOrdinalIgnoringCase(const WideText& left, const WideText& right) {
  if (left.size() != right.size()) return false;
  auto upper = [](char16_t c) -> char16_t {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - u'a' + u'A');
    if (c < 0x80 || (c >= 0xD800 && c < 0xE000)) return c;
    wint_t mapped = towupper_l(static_cast<wint_t>(c), Process().locale);
    return mapped < 0x10000 && (mapped < 0xD800 || mapped >= 0xE000)
               ? static_cast<char16_t>(mapped)
               : c;
  };
  for (std::size_t i = 0; i < left.size(); ++i)
    if (upper(left[i]) != upper(right[i])) return false;
  return true;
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

// The same in UTF-16 units with a buffer of two.
int ThousandSeparatorWide(char16_t& first_unit) {
  if (Process().numeric_is_c) {
    first_unit = u',';
    return 2;
  }
  const char* symbol = nl_langinfo_l(THOUSEP, Process().locale);
  WideText wide = posix::WideFromBytes(symbol == nullptr ? "" : symbol,
                                       Process().charset);
  first_unit = wide.empty() ? u'\0' : wide[0];
  return wide.size() > 1 ? 0 : static_cast<int>(wide.size()) + 1;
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

// Pieces bound for a regular file are gathered into writes of this size: a
// system call per 128-byte piece costs more than the listing itself on
// Linux. Nobody reads a file while it is written, so only when a failure
// shows differs: at the next gathered write or at the end, never later
// than the run's last write-out. Pipes and terminals get every piece as it
// comes, as the Windows build gives them.
constexpr std::size_t kGatheredOutput = 64 * 1024;

struct GatheredOutput {
  bool decided = false;
  bool regular_file = false;
  std::vector<char> bytes;
};

GatheredOutput& Gathered() {
  static GatheredOutput gathered;
  return gathered;
}

std::uint32_t WriteOutput(OutputHandle handle, const char* data,
                          std::size_t size) {
  if (Process().output_closed) return posix::kErrorInvalidHandle;
  int fd = static_cast<int>(handle);
  GatheredOutput& gathered = Gathered();
  if (!gathered.decided) {
    struct stat info;
    gathered.regular_file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    gathered.decided = true;
  }
  if (!gathered.regular_file) return WriteAll(fd, data, size);
  if (gathered.bytes.size() + size > kGatheredOutput) {
    std::uint32_t error = FinishOutput(handle);
    if (error != 0) return error;
  }
  if (size >= kGatheredOutput) return WriteAll(fd, data, size);
  gathered.bytes.insert(gathered.bytes.end(), data, data + size);
  return 0;
}

std::uint32_t FinishOutput(OutputHandle handle) {
  GatheredOutput& gathered = Gathered();
  if (gathered.bytes.empty()) return 0;
  std::uint32_t error = WriteAll(static_cast<int>(handle),
                                 gathered.bytes.data(), gathered.bytes.size());
  gathered.bytes.clear();
  return error;
}

bool IsConsole(OutputHandle handle) {
  return posix::IsTerminal(static_cast<int>(handle));
}

CodePage AnsiCodePage() {
  if (Process().charset == "UTF-8") return kUtf8CodePage;
  return Process().charset == "CP932" ? kJapaneseCodePage : kAnsiCodePage;
}

OutputHandle StandardErrorHandle() {
  return Process().error_closed ? -1 : STDERR_FILENO;
}

std::uint32_t WriteConsoleText(OutputHandle handle, const PagedText* texts,
                               std::size_t count) {
  std::string bytes = posix::TerminalBytes(
      texts, count, nl_langinfo_l(CODESET, Process().locale));
  return WriteAll(static_cast<int>(handle), bytes.data(), bytes.size());
}

void WriteStandardError(const char* data, std::size_t size) {
  if (Process().error_closed) return;
  WriteAll(STDERR_FILENO, data, size);
}

std::uint32_t ImageOffset(const void* code_address) {
  return static_cast<std::uint32_t>(static_cast<const char*>(code_address) -
                                    __executable_start);
}

// The process was prepared before main ran (CaptureProcess): Unix has no
// file system redirection to turn off.
bool EnvironmentVariable(const char* name, std::string& value) {
  const char* found = std::getenv(name);
  if (found == nullptr) return false;
  value = found;
  return true;
}

void StartProcess() {}

void StartThread() {}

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

std::size_t OpenSearchCount() {
  std::size_t open = 0;
  for (const auto& search : platform::Searches())
    if (search != nullptr) ++open;
  return open;
}

void CloseAllSearches() {
  platform::Searches().clear();
  platform::KeptListings().clear();
}

}  // namespace posix
