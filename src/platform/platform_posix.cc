// The POSIX backend of the platform layer. It presents the Unix file system
// the way Wine presents it to a Windows program, so that this build and the
// Windows build under Wine print the same bytes for the same tree: the Unix
// root is drive Z:, "\" separates, names are found ignoring case, each
// directory is listed sorted, dot files are hidden, and the DOS attributes
// come from the user.DOSATTRIB extended attribute that Wine and Samba keep.
// Where Wine has to give up (a name Windows cannot spell, a current
// directory beyond its path limit, arguments joined into one line) this
// build reaches the disk by its bytes instead.
//
// Each operation is a thin adapter over src/platform/posix/, which holds
// the work by job.
#include "platform/platform.h"

#include <limits.h>
#include <malloc.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/posix/command_line.h"
#include "platform/posix/descriptor_budget.h"
#include "platform/posix/directory_search.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/entry_status.h"
#include "platform/posix/error_codes.h"
#include "platform/posix/file_time.h"
#include "platform/posix/held_closing.h"
#include "platform/posix/kept_blocks.h"
#include "platform/posix/locale_text.h"
#include "platform/posix/long_path.h"
#include "platform/posix/process_state.h"
#include "platform/posix/standard_output.h"
#include "platform/posix/terminal_text.h"
#include "platform/posix/unix_path.h"
#include "platform/posix/wide_conversion.h"

// The first byte of the program's image, placed by the linker.
extern "C" const char __executable_start[];

namespace platform {

namespace {

using posix::Process;

// The malloc arenas the process's threads share.
constexpr int kMallocArenas = 2;
// Blocks larger than this are mapped apiece; free memory at the heap's
// top beyond the other is given back to the system (see StartProcess).
constexpr int kMallocMapAbove = 4 << 20;
constexpr int kMallocKeptFree = 16 << 20;

// Runs before main with the process's own arguments (glibc passes them to
// the functions of .init_array), so the core's entry needs none.
void CaptureProcess(int argc, char** argv, char**) {
  posix::CaptureProcess(argc, argv);
}

__attribute__((section(".init_array"), used)) void (*capture_process)(
    int, char**, char**) = &CaptureProcess;

// The current directory as a Windows path, ending with one backslash, or
// empty when it is gone. Wine starts a program from a directory beyond its
// path limit elsewhere; natively any length is the current directory.
WideText CurrentDosDirectory() {
  std::string unix_directory = posix::CurrentUnixDirectory();
  if (unix_directory.empty()) return WideText();
  WideText dos = posix::DosPathOf(unix_directory, Process().names);
  if (dos.back() != u'\\') dos += u'\\';
  return dos;
}

}  // namespace

// A directory's descriptor, closed with the last hold on it, and its
// place in the descriptors that holds may take given back.
struct HeldDirectory {
  explicit HeldDirectory(int descriptor) : fd(descriptor) {}
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;
  ~HeldDirectory() { posix::CloseHeld(fd); }
  int fd;
};

std::uint32_t ListEntries(const WideText& directory, const WideText& pattern,
                          unsigned details, EntryList& list,
                          const ListingStart& start) {
  int kept = -1;
  // Held only within the descriptors left for holds, so that the
  // listings themselves always find one.
  bool may_hold = start.hold && posix::ReserveHold();
  std::uint32_t error;
  try {
    error = posix::ListEntries(directory, pattern, details, Process().names,
                               list, start.from ? start.from->fd : -1,
                               start.name, may_hold ? &kept : nullptr,
                               start.refuse_link, start.admit);
  } catch (...) {
    if (may_hold) posix::ReleaseHold();
    throw;
  }
  if (kept < 0) {
    if (may_hold) posix::ReleaseHold();
    return error;
  }
  try {
    *start.hold = std::allocate_shared<HeldDirectory>(
        posix::KeptBlocks<HeldDirectory>(), kept);
  } catch (...) {
    close(kept);
    posix::ReleaseHold();
    throw;
  }
  return error;
}

bool AttributesCostARequestEach() { return true; }

bool PatternMatchesByName(const WideText& pattern) {
  return posix::PatternMatchesByName(pattern, Process().names);
}

bool PatternMatches(const WideText& name, const WideText& pattern) {
  return posix::PatternMatches(name, pattern, Process().names);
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
  if (posix::UnixPathOf(path, Process().names, unix_path) != 0)
    return kInvalidAttributes;
  struct stat info;
  std::string found;
  int error = posix::WithCaseBlindRetry(
      unix_path, Process().names.rules, [&](const std::string& attempt) {
        if (int error = posix::StatPath(attempt, info)) return error;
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
  bool is_link =
      posix::StatPath(trimmed, link, false) == 0 && S_ISLNK(link.st_mode);
  std::uint32_t attributes = posix::AttributesOfStatus(info, is_link);
  if (posix::IsHiddenByName(trimmed.c_str() + trimmed.rfind('/') + 1))
    attributes |= kAttributeHidden;
  return attributes | posix::StoredAttributes(found.c_str());
}

bool DirectoryIdentity(const WideText& path, FileIdentity& identity) {
  std::string unix_path;
  if (posix::UnixPathOf(path, Process().names, unix_path) != 0) return false;
  struct stat info;
  int error = posix::WithCaseBlindRetry(
      unix_path, Process().names.rules, [&](const std::string& attempt) {
        return posix::StatPath(attempt, info);
      });
  if (error != 0 || info.st_ino == 0 || info.st_ino == 1) return false;
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.file = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

// An absolute path needs no current directory: one that is gone only
// stops the expansion of a relative path.
WideText FullPathName(const WideText& path) {
  if (path.empty()) return WideText();
  // A path typed in the \\?\ form means exactly what it says, as Windows
  // takes it: no step collapsed, no trailing dot or blank dropped.
  if (path.compare(0, 4, u"\\\\?\\") == 0) return path;
  WideText current = CurrentDosDirectory();
  if (current.empty()) {
    if (posix::NeedsCurrentDirectory(path)) return WideText();
    current = u"Z:\\";
  }
  return posix::FullDosPath(path, current);
}

WideText CurrentDirectory() {
  WideText dos = CurrentDosDirectory();
  if (dos.size() > 3) dos.pop_back();  // only a drive root keeps it
  return dos;
}

WideText CommandLine() { return posix::CommandLineOf(Process()); }

WideText ModuleFileName() { return posix::ModuleFileNameOf(Process()); }

// Each argument the shell passed is one parameter: nothing is joined and
// split again.
bool SplitArguments(std::vector<WideText>& arguments) {
  arguments = posix::ArgumentsOf(Process());
  return true;
}

std::string ToAnsi(const WideText& text, bool& lossless) {
  return posix::AnsiOf(text, Process(), lossless);
}

LeadBytes AnsiLeadBytes() {
  LeadBytes lead;
  for (int b = 0; b < 256; ++b)
    lead.lead_bytes[b] = Process().names.rules.lead_bytes[b];
  return lead;
}

std::string LowerAnsi(const std::string& text) {
  return posix::LowerAnsiOf(text, Process());
}

WideText LowerWide(const WideText& text) {
  return posix::LowerWideOf(text, Process());
}

// The texts reach here lower-cased; what is left of the locale's
// comparison is equality of the units.
bool StringsEqual(const WideText& left, const WideText& right) {
  return left == right;
}

bool SameOrdinalIgnoringCase(const WideText& left, const WideText& right) {
  return posix::SameUpperCased(left, right, Process());
}

// Unix has no OEM code page: the report's bytes stay as they are.
std::string ConvertToOem(const std::string& text) { return text; }

int ThousandSeparator(char& first_byte) {
  return posix::GroupingSymbol(Process(), first_byte);
}

int ThousandSeparatorWide(char16_t& first_unit) {
  return posix::GroupingSymbolWide(Process(), first_unit);
}

bool UtcToLocalFileTime(std::uint64_t utc, std::uint64_t& local) {
  // The offset in force when the run began serves for every file: asked
  // once, not once a file (localtime_r takes a lock and looks at TZ).
  struct Offset {
    bool known = false;
    std::int64_t seconds = 0;
  };
  static const Offset offset = [] {
    Offset now;
    now.known = posix::CurrentUtcOffset(now.seconds);
    return now;
  }();
  return offset.known && posix::ShiftFileTime(utc, offset.seconds, local);
}

bool FileTimeToDosStamp(std::uint64_t local, std::uint16_t& date,
                        std::uint16_t& time) {
  return posix::DosStampOf(local, date, time);
}

bool StandardOutput(OutputHandle& handle, std::uint32_t&) {
  // Wine hands out a standard-output handle even when fd 1 is closed; its
  // writes then fail, which WriteOutput reproduces.
  handle = STDOUT_FILENO;
  return true;
}

OutputKind KindOf(OutputHandle handle) {
  // A closed fd 1 is a disk file to Wine.
  if (Process().output_closed) return OutputKind::kDisk;
  struct stat info;
  if (fstat(static_cast<int>(handle), &info) != 0) return OutputKind::kDisk;
  if (S_ISCHR(info.st_mode)) return OutputKind::kCharacter;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
    return OutputKind::kPipe;
  return OutputKind::kDisk;
}

void CloseOutput(OutputHandle handle) { close(static_cast<int>(handle)); }

std::uint32_t WriteOutput(OutputHandle handle, const char* data,
                          std::size_t size) {
  if (Process().output_closed) return posix::kErrorInvalidHandle;
  return posix::WriteGatheredOutput(static_cast<int>(handle), data, size);
}

std::size_t GatheredOutputSize(OutputHandle handle) {
  // A closed fd 1 fails at the first piece, as under Wine.
  if (Process().output_closed) return 0;
  return posix::GatheredOutputSize(static_cast<int>(handle));
}

std::uint32_t FinishOutput(OutputHandle handle) {
  return posix::FinishGatheredOutput(static_cast<int>(handle));
}

double HeldOutputSeconds(OutputHandle handle) {
  return posix::GatheredOutputSeconds(static_cast<int>(handle));
}

double MonotonicSeconds() { return posix::MonotonicSeconds(); }

bool IsConsole(OutputHandle handle) {
  return posix::IsTerminal(static_cast<int>(handle));
}

CodePage AnsiCodePage() {
  if (Process().names.charset == "UTF-8") return kUtf8CodePage;
  return Process().names.charset == "CP932" ? kJapaneseCodePage : kAnsiCodePage;
}

bool SystemIsJapanese() { return Process().japanese; }

OutputHandle StandardErrorHandle() {
  return Process().error_closed ? -1 : STDERR_FILENO;
}

std::uint32_t WriteConsoleText(OutputHandle handle, const PagedText* texts,
                               std::size_t count) {
  // Into the charset of names: UTF-8 where the locale's is ASCII.
  std::string bytes =
      posix::TerminalBytes(texts, count, Process().names.charset);
  return posix::WriteAll(static_cast<int>(handle), bytes.data(), bytes.size());
}

std::uint32_t WriteStandardError(const char* data, std::size_t size) {
  if (Process().error_closed) return posix::kErrorInvalidHandle;
  return posix::WriteAll(STDERR_FILENO, data, size);
}

std::uint32_t ImageOffset(const void* code_address) {
  return static_cast<std::uint32_t>(static_cast<const char*>(code_address) -
                                    __executable_start);
}

bool EnvironmentVariable(const char* name, std::string& value) {
  const char* found = std::getenv(name);
  if (found == nullptr) return false;
  value = found;
  return true;
}

// The process was prepared before main ran (CaptureProcess): Unix has no
// file system redirection to turn off. What is open now is counted before
// any thread opens more, and each thread's malloc arena (64 MiB of
// address space apiece) is shared among the readers, so that a limit on
// the address space is the walk's, not the threads'.
//
// Each directory's listing takes blocks of its size and gives them back
// when the next is read: by default glibc maps the larger ones afresh and
// trims the heap's top each time, so that every directory of a photo
// folder's size faulted its pages in again. Blocks up to kMallocMapAbove
// come from the heap, and up to kMallocKeptFree of it stays the process's
// when freed. Larger blocks are
// still mapped apiece, and go back when freed: a fixed threshold, where
// glibc's own rises as blocks are freed and leaves them on the heap, which
// raised the peak of a folder of many subdirectories (docs/benchmark.md).
void StartProcess() {
  posix::DescriptorsToSpare();
  mallopt(M_ARENA_MAX, kMallocArenas);
  mallopt(M_MMAP_THRESHOLD, kMallocMapAbove);
  mallopt(M_TRIM_THRESHOLD, kMallocKeptFree);
}

// _exit(): readers may still be in a listing, and static destructors must
// not run under them. The program writes through write(2) alone, so
// nothing is left in a buffer; the leak check that exit() would run is
// run here.
void ExitProcess(std::uint32_t exit_code) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
  _exit(static_cast<int>(exit_code));
}

}  // namespace platform
