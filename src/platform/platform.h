// The few operating-system operations dirsweep needs, as free functions.
// Everything above this header is the program's own code; one backend per
// platform implements it: platform_win32.cc (with platform_win32_output.cc)
// calls the Windows API; platform_posix.cc adapts the POSIX backend's work,
// one job a file in posix/, to these functions; the unit tests link a fake
// of their own.
#ifndef DIRSWEEP_PLATFORM_PLATFORM_H_
#define DIRSWEEP_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/directory_entries.h"

namespace platform {

// Attribute bits of a directory entry, as Windows numbers them.
constexpr std::uint32_t kAttributeReadOnly = 0x01;
constexpr std::uint32_t kAttributeHidden = 0x02;
constexpr std::uint32_t kAttributeSystem = 0x04;
constexpr std::uint32_t kAttributeVolumeLabel = 0x08;
constexpr std::uint32_t kAttributeDirectory = 0x10;
constexpr std::uint32_t kAttributeArchive = 0x20;
constexpr std::uint32_t kAttributeReparsePoint = 0x400;
// What a failed attribute query gives: every bit set.
constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFFu;

// System error codes that mean "nothing (more) to find" rather than a
// failure of the search itself, and those of a vanished directory.
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorNoMoreFiles = 18;
constexpr std::uint32_t kErrorInvalidName = 123;

// What a search must report exactly beyond each entry's name and its
// directory and reparse-point bits. A backend whose entries cost more for
// some fields (POSIX: a stat or an extended attribute per entry) may leave
// the others out; the Windows search always fills everything.
enum SearchDetail : unsigned {
  kNamesAndKinds = 0,
  kDirectoryAttributes = 1,  // hidden and system bits of directories
  kSizesAndTimes = 2,        // size and last-write time of other entries
  kOwnAttributes = 4,        // the "." entry's hidden and system bits
};

// Whether the hidden and system bits of a listing's subdirectories cost a
// request each (POSIX: an extended attribute, a round trip apiece on a
// file server), so that the walk does better to have each directory tell
// its own bits when it is read (kOwnAttributes). Windows gives them with
// every entry.
bool AttributesCostARequestEach();

// A directory held open after its listing, so that the directories below
// it are reached from it rather than by their whole paths: on a file
// server each name on a path is one more round trip, and a path past the
// system's limit is not reached by path at all (POSIX: the directory's
// descriptor; Windows: its handle). Each hold is an open descriptor or
// handle of the process's: held for as long as a listing may start from
// it.
struct HeldDirectory;
using DirectoryHold = std::shared_ptr<const HeldDirectory>;

// Which directory a path or an open directory leads to: the volume and the
// file's number on it.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
};
// Decides, from the identity of the directory that a listing opened, on
// whether it is listed (the link rules); see ListingStart::admit.
using AdmitDirectory = std::function<bool(const FileIdentity& opened)>;

// Where a listing of ListEntries' |directory| may start, and what it
// leaves held. The result is that of the listing by the whole path:
// where the start does not reach the directory, the path is taken, but
// never past a link that stopped it (the last name as refuse_link says,
// or one on the way, which gives its own error): the path would follow
// the link.
struct ListingStart {
  // A directory held open above the listed one, and the names from it
  // down to the listed directory as the listings on the way gave them
  // (the system names where there are), one backslash between two names
  // and none before the first or after the last: its last name alone
  // where |from| is its parent. Or the directory itself held, |name|
  // empty. Null: none. The backend opens the names one by one, or in
  // pieces each within the system's limit, following no link on the way;
  // the last name as |refuse_link| and |admit| say.
  const HeldDirectory* from = nullptr;
  WideText name;
  // When not null, receives the directory held open where the listing
  // reached its end and the system holds directories; left empty else.
  DirectoryHold* hold = nullptr;
  // Whether the directory, which its parent's listing gave as no link,
  // is to be listed only while it still is none: where it has become a
  // link since (or anything but a directory), the listing gives
  // kErrorBecameLink and lists nothing, so that the walk decides on it
  // as on any link.
  bool refuse_link = false;
  // When not null: the directory is opened, a link in its place followed,
  // and listed only where |admit| accepts the identity of what was opened
  // (taken from the open descriptor or handle, never from the path
  // again); otherwise the listing gives kErrorNotAdmitted and lists
  // nothing. What is listed is what was decided on.
  const AdmitDirectory* admit = nullptr;
};

// What ListEntries gives for a directory that ListingStart::refuse_link
// finds to be a link now (Windows' ERROR_STOPPED_ON_SYMLINK).
constexpr std::uint32_t kErrorBecameLink = 681;
// What ListEntries gives for a directory whose identity
// ListingStart::admit refused (Windows' ERROR_NOT_ALLOWED_ON_SYMLINK).
constexpr std::uint32_t kErrorNotAdmitted = 682;
// What a listing gives when the process has no descriptor left for it.
constexpr std::uint32_t kErrorTooManyOpenFiles = 4;

// Lists the entries of |directory| (as SystemPath gives it, ending in one
// backslash) whose names match |pattern| (with the wildcards * and ?)
// into |list|, emptied first. Returns 0 when the listing reached its end,
// or the system's error code: kErrorFileNotFound or kErrorNoMoreFiles when
// nothing matches, any other code when the search could not start (|list|
// stays empty) or failed after some entries were listed, which |list|
// then holds, so an error in the middle is told from the end. Safe to call
// from any thread. The listing starts where |start| says (an empty one:
// the whole path).
std::uint32_t ListEntries(const WideText& directory, const WideText& pattern,
                          unsigned details, EntryList& list,
                          const ListingStart& start);

// Whether the entries a search for |pattern| gives are exactly those of a
// search for "*" whose names PatternMatches, so that one listing of a
// directory serves for its subdirectories and its files. POSIX: always,
// as the backend matches names itself. Windows: for "*" and "*.*" only,
// since the system also matches short names (*.htm finds page.html).
bool PatternMatchesByName(const WideText& pattern);
// Whether the search for |pattern| gives the entry |name|; asked only when
// PatternMatchesByName(pattern).
bool PatternMatches(const WideText& name, const WideText& pattern);

// The form of the absolute path |path| by which the system reaches it
// without a length limit and without reinterpreting its names (Windows:
// \\?\ in front, \\?\UNC\ for a share; a path typed in the \\?\ or
// \\.\ form is kept as it is).
WideText SystemPath(const WideText& path);

// The attribute word of |path| (as SystemPath gives it), or
// kInvalidAttributes on failure.
std::uint32_t FileAttributes(const WideText& path);

// Asks the system for the identity of the directory at |path| (as
// SystemPath gives it). False when it cannot tell, or tells a number that
// identifies nothing (0 or 1, as Wine gives for some pseudo file systems).
bool DirectoryIdentity(const WideText& path, FileIdentity& identity);

// The absolute form of |path| as the system expands it, however long;
// empty when the expansion fails.
WideText FullPathName(const WideText& path);

// The process's current directory as the system reports it (no trailing
// backslash except for a drive root); empty on failure.
WideText CurrentDirectory();

// The value of the environment variable |name| (ASCII); false when it is
// not set.
bool EnvironmentVariable(const char* name, std::string& value);

// The process command line as one text, and the running module's full file
// name.
WideText CommandLine();
WideText ModuleFileName();
// The program's parameters as the system hands them over, when it hands
// them over one by one: true with |arguments| filled (the program's name
// first, then each parameter whole) where the system passes an argument
// vector (POSIX); false where it passes one command line for the program
// to split by its own rules (Windows).
bool SplitArguments(std::vector<WideText>& arguments);

// |text| in the ANSI code page, converted strictly: a character the code
// page lacks becomes its default character "?", never a look-alike (a yen
// sign is no backslash). |lossless| tells whether every character had its
// own bytes.
std::string ToAnsi(const WideText& text, bool& lossless);

// Lead bytes of the thread locale's ANSI code page: lead_bytes[b] is true
// when b begins a double-byte character. All false for single-byte pages.
struct LeadBytes {
  bool lead_bytes[256] = {};
};
LeadBytes AnsiLeadBytes();

// |text| lower-cased by the ANSI code page's own mapping (CharLowerBuffA).
std::string LowerAnsi(const std::string& text);

// |text| lower-cased by the system's own mapping of all of Unicode
// (CharLowerBuffW).
WideText LowerWide(const WideText& text);

// Whether the user locale's comparison, with no flags, finds the two texts
// equal (CompareStringW, LOCALE_USER_DEFAULT).
bool StringsEqual(const WideText& left, const WideText& right);

// Whether the two texts are equal to the file system: unit by unit after
// both are upper-cased (CompareStringOrdinal, case ignored).
bool SameOrdinalIgnoringCase(const WideText& left, const WideText& right);

// |text| converted from the ANSI to the OEM code page (CharToOemA).
std::string ConvertToOem(const std::string& text);

// The thread locale's digit-grouping symbol asked for with a two-byte
// buffer: returns the count the system reported (0 when the symbol needs
// more room or the call fails) and stores the buffer's first byte.
int ThousandSeparator(char& first_byte);

// The same asked for in wide text with a buffer of two units.
int ThousandSeparatorWide(char16_t& first_unit);

// Converts a UTC file time to local time with the offset in force now;
// false on failure.
bool UtcToLocalFileTime(std::uint64_t utc, std::uint64_t& local);
// Converts a local file time to the MS-DOS date and time words; false when
// the system refuses it.
bool FileTimeToDosStamp(std::uint64_t local, std::uint16_t& date,
                        std::uint16_t& time);

// Standard output, opened on first use.
using OutputHandle = std::intptr_t;
enum class OutputKind { kUnknown, kDisk, kCharacter, kPipe };
// Gets the standard-output handle. Returns false, with the system's error
// code in |error|, when there is none.
bool StandardOutput(OutputHandle& handle, std::uint32_t& error);
OutputKind KindOf(OutputHandle handle);
void CloseOutput(OutputHandle handle);
// Writes |size| bytes with one system write (or, under POSIX for a regular
// file, a pipe or /dev/null, gathers them; see FinishOutput), written again
// for the rest when the system took only part of them; returns 0 or the
// error code.
std::uint32_t WriteOutput(OutputHandle handle, const char* data,
                          std::size_t size);
// How many bytes the backend gathers into one system write of what is
// handed to WriteOutput for |handle| (POSIX: 64 KiB for a regular file, a
// pipe or /dev/null), so that a caller may hand it that many at once, which
// it writes as they come when it holds nothing; 0 where every call is one
// system write (Windows; a POSIX terminal or another device).
std::size_t GatheredOutputSize(OutputHandle handle);
// Writes out what the backend still holds of what was written to |handle|
// (the POSIX backend gathers the pieces bound for a regular file, a pipe or
// /dev/null into larger writes); 0 or the error code.
std::uint32_t FinishOutput(OutputHandle handle);
// How many seconds the oldest of what the backend still holds for
// |handle| (see FinishOutput) has been held; 0 when it holds nothing, as
// the Windows backend never does.
double HeldOutputSeconds(OutputHandle handle);
// Seconds on a clock that never goes back, from an arbitrary start, to a
// few milliseconds: for how long output has been held.
double MonotonicSeconds();
// Whether |handle| is a console (GetConsoleMode succeeds; for the POSIX
// backend a terminal): a character device such as NUL is none.
bool IsConsole(OutputHandle handle);
// Writes |size| bytes to standard error, unbuffered, written again for the
// rest when the system took only part of them; 0 or the error code (a
// standard error closed at the start fails as an invalid handle).
std::uint32_t WriteStandardError(const char* data, std::size_t size);

// What the program's texts look like at the console. Each text is bytes in
// one code page, known by Windows' number; kAnsiCodePage stands for the
// system's ANSI code page, whichever it is.
using CodePage = unsigned;
constexpr CodePage kAnsiCodePage = 0;
constexpr CodePage kJapaneseCodePage = 932;
constexpr CodePage kUtf8CodePage = 65001;
// Bytes of text in |code_page|, made of whole characters.
struct PagedText {
  CodePage code_page;
  const char* data;
  std::size_t size;
};
// The ANSI code page's number (GetACP): 65001 when it is UTF-8 (POSIX:
// 65001, 932, or kAnsiCodePage for another charset).
CodePage AnsiCodePage();
// Whether the system is Japanese: its ANSI code page is 932 (POSIX: the
// language of the locale's LC_CTYPE is "ja", for which Wine chooses 932
// whatever the charset).
bool SystemIsJapanese();
// Standard error's handle, for IsConsole and WriteConsoleText.
OutputHandle StandardErrorHandle();
// Writes the |count| texts of |texts| to the console |handle| as one write,
// so that they read as meant whatever the console's code page: each is
// decoded by its own page and written as UTF-16 (WriteConsoleW); the POSIX
// backend converts 932 texts to the charset names are shown in (UTF-8 in
// the C and POSIX locales), "?" for what it lacks, and writes the others
// as they are. 0 or the error code.
std::uint32_t WriteConsoleText(OutputHandle handle, const PagedText* texts,
                               std::size_t count);
// What WriteOutput reports for a system write that succeeded but took no
// bytes: the run's own code for a full disk, no system error code.
constexpr std::uint32_t kErrorWroteNothing = 101;

// The number of processors the process may run on (its affinity); at
// least 1.
int ProcessorsAvailable();

// Whether one process's directory listings on several threads can run at
// the same time. Wine makes them take turns (its server serves one
// request of a process at a time), so there a reader beside the walk only
// delays the walk's own reads.
bool ListingsOverlap();

// How many more descriptors (POSIX) the process may open than it had open
// when it started, inherited ones included; asked once a run. Windows has
// no such limit worth counting and gives a large number.
int DescriptorsToSpare();

// Makes room for |count| descriptors beyond those the process had open
// when it started (within its limit), called while the calling thread is
// the process's only one: POSIX grows the descriptor table now, since a
// table grown later, with threads running, makes every thread of the
// process wait for the kernel's grace period. Windows: nothing to do.
void MakeRoomForDescriptors(int count);

// Seconds of processor time the calling thread has used, for telling a
// read that waits from one that computes.
double ThreadProcessorSeconds();

// Tells the processor that the calling thread spins, waiting for
// another's store: a pause of some nanoseconds that spares the other
// hardware thread of its core.
void SpinPause();

// Starts |run|(|argument|) on a thread of its own with a stack of
// |stack_bytes|, never joined: it ends by returning, or with the process.
// False when the system has no thread to give.
bool StartDetachedThread(void (*run)(void*), void* argument,
                         std::size_t stack_bytes);

// The offset of a code address from the start of the program's image.
std::uint32_t ImageOffset(const void* code_address);

// Prepares the process before anything else runs: a 32-bit program on
// 64-bit Windows is made to see the real System32, not SysWOW64.
void StartProcess();

// Prepares a thread of the program's own before its first request, as
// StartProcess prepares the main thread (the redirection of System32 is
// per thread).
void StartThread();

// Ends the process with |exit_code| at once, whatever other threads are
// doing: no static destructor runs (a reader may still be in a listing),
// so everything to be written must have been written.
[[noreturn]] void ExitProcess(std::uint32_t exit_code);

}  // namespace platform

#endif  // DIRSWEEP_PLATFORM_PLATFORM_H_
