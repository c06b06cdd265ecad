// The Windows backend's directory listings. Each directory is opened once,
// relative to the handle of a directory held above it where the walk has
// one (NtCreateFile with a root directory), and listed through the handle
// that was opened (NtQueryDirectoryFile): what is listed is what was
// opened and decided on, and a path past the system's 32,767 characters
// (under Wine: past the Unix side's 4,096 bytes) is reached from above.
// The base, and any directory the walk reaches by its path, is opened by
// its whole path in the \\?\ form.
#include "platform/platform.h"
#include "platform/platform_win32_held.h"

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

namespace {

constexpr NTSTATUS kStatusNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);
constexpr auto kBothDirectoryInformation =
    static_cast<FILE_INFORMATION_CLASS>(3);
constexpr auto kIdFullDirectoryInformation =
    static_cast<FILE_INFORMATION_CLASS>(38);
// The most units a counted name of the system holds.
constexpr std::size_t kMostNameUnits = 32767;

// The head of an entry of FileIdFullDirectoryInformation (with the
// entry's file number) and of FileBothDirectoryInformation (with its short
// name, which the search patterns also match), as the system lays them
// out; the two go on differently after it.
struct EntryHead {
  ULONG next_entry_offset;
  ULONG file_index;
  LARGE_INTEGER creation_time;
  LARGE_INTEGER last_access_time;
  LARGE_INTEGER last_write_time;
  LARGE_INTEGER change_time;
  LARGE_INTEGER end_of_file;
  LARGE_INTEGER allocation_size;
  ULONG file_attributes;
  ULONG file_name_length;
  ULONG ea_size;
};
constexpr std::size_t kIdFullFileId = 72;
constexpr std::size_t kIdFullName = 80;
constexpr std::size_t kBothName = 94;  // after a count and 12 units
// What FindFirstFileExW reads for a name without wildcards: room for one
// entry, read once, of which it takes the first.
constexpr ULONG kOneEntryRoom = kBothName + 256 * 2;
constexpr ULONG kListingRoom = 65536;

UNICODE_STRING Counted(const char16_t* text, std::size_t units) {
  UNICODE_STRING counted;
  counted.Buffer = reinterpret_cast<PWSTR>(const_cast<char16_t*>(text));
  counted.Length = static_cast<USHORT>(units * 2);
  counted.MaximumLength = counted.Length;
  return counted;
}

// A handle closed when it goes out of scope, unless it is taken (set to
// null) before.
struct OwnedHandle {
  HANDLE handle;
  ~OwnedHandle() {
    if (handle) NtClose(handle);
  }
};

// Whether |status| says that the file system has no such listing, as some
// redirectors of shares say of the listing with file numbers.
bool IsUnknownClass(NTSTATUS status) {
  return status == static_cast<NTSTATUS>(0xC0000003L) ||  // invalid class
         status == static_cast<NTSTATUS>(0xC000000DL) ||  // invalid parameter
         status == static_cast<NTSTATUS>(0xC00000BBL) ||  // not supported
         status == static_cast<NTSTATUS>(0xC0000002L);    // not implemented
}

// How a listing goes: the mask, and what FindFirstFileExW would read.
struct Search {
  const WideText* mask = nullptr;  // null: every entry
  bool one_entry = false;          // a name without wildcards
  bool at_drive_root = false;      // "." and ".." are left out there
};

// Reads the directory open as |handle| as Search says into |list|; 0 at
// the end, or the code FindFirstFileExW and FindNextFileW
// give. |numbers|, when not null, receives the subdirectories' numbers.
std::uint32_t ReadEntries(
    HANDLE handle, const Search& search, EntryList& list,
    EntryNumbers* numbers) {
  FILE_INFORMATION_CLASS information =
      search.mask ? kBothDirectoryInformation : kIdFullDirectoryInformation;
  ULONG room = search.one_entry ? kOneEntryRoom : kListingRoom;
  std::unique_ptr<LONGLONG[]> buffer(new LONGLONG[room / 8 + 1]);
  UNICODE_STRING mask;
  if (search.mask) mask = Counted(search.mask->data(), search.mask->size());
  FindEntry entry;
  bool first = true;
  bool visited = false;
  for (;;) {
    IO_STATUS_BLOCK io;
    NTSTATUS status = NtQueryDirectoryFile(
        handle, nullptr, nullptr, nullptr, &io, buffer.get(), room,
        information, FALSE, first && search.mask ? &mask : nullptr, first);
    if (status == kStatusNoMoreFiles && !first)
      return visited ? 0 : ERROR_FILE_NOT_FOUND;
    if (first && information == kIdFullDirectoryInformation &&
        IsUnknownClass(status)) {
      // A file system without the file numbers lists as FindFirstFileExW
      // does, and its subdirectories go unchecked.
      information = kBothDirectoryInformation;
      numbers = nullptr;
      continue;
    }
    if (status != 0) return RtlNtStatusToDosError(status);
    first = false;
    const char* at = reinterpret_cast<const char*>(buffer.get());
    for (;;) {
      const EntryHead* head = reinterpret_cast<const EntryHead*>(at);
      const WCHAR* name = reinterpret_cast<const WCHAR*>(
          at + (information == kBothDirectoryInformation ? kBothName
                                                          : kIdFullName));
      std::size_t units = head->file_name_length / 2;
      bool dots = (units == 1 && name[0] == L'.') ||
                  (units == 2 && name[0] == L'.' && name[1] == L'.');
      if (!(search.at_drive_root && dots)) {
        entry.name.assign(reinterpret_cast<const char16_t*>(name), units);
        entry.attributes = head->file_attributes;
        entry.size = static_cast<std::uint64_t>(head->end_of_file.QuadPart);
        entry.last_write =
            static_cast<std::uint64_t>(head->last_write_time.QuadPart);
        if (numbers &&
            (head->file_attributes & FILE_ATTRIBUTE_DIRECTORY) && !dots)
          numbers->emplace_back(
              NameKey(entry.name.data(), units),
              *reinterpret_cast<const std::uint64_t*>(at + kIdFullFileId));
        visited = true;
        AppendEntry(list, entry);
        // FindFirstFileExW gives the one entry a name without wildcards
        // finds, the first of those the system gives.
        if (search.one_entry) return 0;
      }
      if (head->next_entry_offset == 0) break;
      at += head->next_entry_offset;
    }
    if (search.one_entry) return visited ? 0 : ERROR_FILE_NOT_FOUND;
  }
}

// Whether the system's own search hands a pattern to the file system as
// it is, so that a mask of NtQueryDirectoryFile finds what
// FindFirstFileExW finds. Wine's does (its file system matches "*.",
// short names and the rest itself, and a name without wildcards is read
// as one entry); Windows' translates the DOS wildcards first, so there
// the search by path is kept for any other pattern than "*" and "*.*"
// while the path is short enough. Wine is known by the function its ntdll
// exports for its version.
bool MasksAreThePattern() {
  static const bool as_is = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return as_is;
}

// Whether |directory| is a drive's root, as FindFirstFileExW tells one
// whose "." and ".." it leaves out: \\?\X:\ and nothing but backslashes
// after it.
bool AtDriveRoot(const WideText& directory) {
  return directory.size() >= 6 && directory[5] == u':' &&
         directory.find_first_not_of(u'\\', 6) == WideText::npos;
}

bool HasWildcards(const WideText& pattern) {
  return pattern.find_first_of(u"*?") != WideText::npos;
}

// The search of |path| (the directory and the pattern) by FindFirstFileExW.
std::uint32_t SearchByPath(const WideText& path, EntryList& list) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileExW(reinterpret_cast<const wchar_t*>(
                                       path.c_str()),
                                   FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return GetLastError();
  // The list may throw as it grows (out of memory): the search is closed
  // whichever way this returns.
  struct Closer {
    HANDLE search;
    ~Closer() { ::FindClose(search); }
  } closer{search};
  FindEntry entry;
  do {
    const wchar_t* name = data.cFileName;
    entry.name.assign(reinterpret_cast<const char16_t*>(name), wcslen(name));
    entry.attributes = data.dwFileAttributes;
    entry.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                 data.nFileSizeLow;
    entry.last_write =
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime)
         << 32) |
        data.ftLastWriteTime.dwLowDateTime;
    AppendEntry(list, entry);
  } while (FindNextFileW(search, &data));
  DWORD error = GetLastError();
  return error == ERROR_NO_MORE_FILES ? 0 : error;
}

}  // namespace

std::uint32_t ListEntries(const WideText& directory, const WideText& pattern,
                          unsigned, EntryList& list,
                          const ListingStart& start) {
  ClearEntries(list);
  Search search;
  bool every_entry = pattern == u"*" || pattern == u"*.*";
  if (!every_entry) {
    // A pattern that names another directory, or none, and one that the
    // system matches its own way, go to the search by path as they
    // always have, while the path is within the system's limit.
    if (pattern.empty() || pattern.find_first_of(u"\\/") != WideText::npos ||
        (!MasksAreThePattern() &&
         directory.size() + pattern.size() <= kMostNameUnits))
      return SearchByPath(directory + pattern, list);
    search.mask = &pattern;
    search.one_entry = !HasWildcards(pattern);
  }
  search.at_drive_root = AtDriveRoot(directory);
  HANDLE handle = nullptr;
  if (std::uint32_t error = OpenListed(directory, start, handle))
    return error;
  OwnedHandle owned{handle};
  EntryNumbers numbers;
  bool hold = start.hold && !search.mask;
  std::uint32_t result =
      ReadEntries(handle, search, list, hold ? &numbers : nullptr);
  if (hold && result == 0) {
    auto held = std::make_shared<HeldDirectory>(handle);
    owned.handle = nullptr;
    held->Keep(numbers);
    *start.hold = std::move(held);
  }
  return result;
}

}  // namespace platform
