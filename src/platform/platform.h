// The few operating-system operations dirsweep needs, as free functions.
// Everything above this header is the program's own code; one backend file
// per platform implements it (platform_win32.cc calls the Windows API, the
// unit tests link a fake of their own).
#ifndef DIRSWEEP_PLATFORM_PLATFORM_H_
#define DIRSWEEP_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Attribute bits of a directory entry, as Windows numbers them.
constexpr std::uint32_t kAttributeReadOnly = 0x01;
constexpr std::uint32_t kAttributeHidden = 0x02;
constexpr std::uint32_t kAttributeSystem = 0x04;
constexpr std::uint32_t kAttributeVolumeLabel = 0x08;
constexpr std::uint32_t kAttributeDirectory = 0x10;
constexpr std::uint32_t kAttributeArchive = 0x20;
// What a failed attribute query gives: every bit set.
constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFFu;

// One entry of a directory search.
struct FindEntry {
  std::string name;                 // the long name, never empty
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;           // the full 64-bit size
  std::uint64_t last_write = 0;     // 100 ns units since 1601-01-01, UTC
};

// An open directory search; kNoSearch when none is open.
using SearchHandle = std::intptr_t;
constexpr SearchHandle kNoSearch = -1;

// Starts a search for |pattern| (a path whose last component may hold the
// wildcards * and ?). Returns the first entry the system reports, with no
// filtering by attributes, or kNoSearch when the search fails at once.
SearchHandle FindFirst(const std::string& pattern, FindEntry& entry);
// Fills |entry| with the next entry; false at the end or on any error.
bool FindNext(SearchHandle search, FindEntry& entry);
void FindClose(SearchHandle search);

// Returns the attribute word of |path|, or kInvalidAttributes on failure.
std::uint32_t FileAttributes(const std::string& path);

// The absolute form of |path| as the system expands it; empty when the
// expansion fails. A result longer than MAX_PATH bytes is returned whole.
std::string FullPathName(const std::string& path);

// The process's current directory as the system reports it (no trailing
// backslash except for a drive root); empty on failure.
std::string CurrentDirectory();

// The process command line as one text, and the running module's full file
// name (at most MAX_PATH bytes).
std::string CommandLine();
std::string ModuleFileName();

// Lead bytes of the thread locale's ANSI code page: lead_bytes[b] is true
// when b begins a double-byte character. All false for single-byte pages.
struct LeadBytes {
  bool lead_bytes[256] = {};
};
LeadBytes AnsiLeadBytes();

// The end of the character that starts at |position| (CharNextA): one byte
// further, two for a lead byte followed by a byte other than NUL. Never
// steps past |end|.
const char* NextCharacter(const char* position, const char* end);

// |text| lower-cased by the ANSI code page's own mapping (CharLowerBuffA).
std::string LowerAnsi(const std::string& text);

// Whether the user locale's comparison, with no flags, finds the two texts
// equal (CompareStringA, LOCALE_USER_DEFAULT).
bool StringsEqual(const std::string& left, const std::string& right);

// |text| converted from the ANSI to the OEM code page (CharToOemA).
std::string ConvertToOem(const std::string& text);

// The thread locale's digit-grouping symbol asked for with a two-byte
// buffer: returns the count the system reported (0 when the symbol needs
// more room or the call fails) and stores the buffer's first byte.
int ThousandSeparator(char& first_byte);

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
// Writes |size| bytes with one system write; returns 0 or the error code.
std::uint32_t WriteOutput(OutputHandle handle, const char* data,
                          std::size_t size);
// Writes to standard error, unbuffered, ignoring failure.
void WriteStandardError(const char* data, std::size_t size);

// The offset of a code address from the start of the program's image.
std::uint32_t ImageOffset(const void* code_address);

// Ends the process with |exit_code|.
[[noreturn]] void ExitProcess(std::uint32_t exit_code);

}  // namespace platform

#endif  // DIRSWEEP_PLATFORM_PLATFORM_H_
