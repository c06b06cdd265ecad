// What the Windows backend's listing (platform_win32_listing.cc) and its
// opening of directories (platform_win32_opening.cc) share: the held
// directory and the opening itself.
#ifndef DIRSWEEP_PLATFORM_PLATFORM_WIN32_HELD_H_
#define DIRSWEEP_PLATFORM_PLATFORM_WIN32_HELD_H_

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/platform.h"

// ntdll's listing of an open directory, which MinGW's headers leave out.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(
    HANDLE file, HANDLE event, PVOID apc, PVOID apc_context,
    PIO_STATUS_BLOCK io, PVOID buffer, ULONG length,
    FILE_INFORMATION_CLASS information, BOOLEAN single_entry,
    PUNICODE_STRING mask, BOOLEAN restart);

namespace platform {

// The subdirectories' file numbers as a listing gives them, each under
// the NameKey of its name: in the listing's order, or as a table (see
// HeldDirectory::Keep).
using EntryNumbers = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// A number that stands for a name among its directory's entries.
std::uint64_t NameKey(const char16_t* name, std::size_t units);

// A directory's handle, closed with the last hold on it, and the file
// numbers its listing gave its subdirectories: one opened from it that is
// another directory now (a link swapped in since) is told by its number.
struct HeldDirectory {
  explicit HeldDirectory(HANDLE opened) : handle(opened) {}
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;
  ~HeldDirectory();
  // Keeps |listed| (in the listing's order) as the table NumberOf reads.
  void Keep(const EntryNumbers& listed);
  // The number its listing gave the subdirectory |name|; 0 when it gave
  // none, or gave two names the same key.
  std::uint64_t NumberOf(const WideText& name) const;
  HANDLE handle;
  // An open-addressed table, its size a power of two: key 0 marks a free
  // slot, number 0 a key that two names share.
  EntryNumbers numbers;
};

// Opens, for listing, the directory ListEntries is asked for: as |start|
// says where it says anything the directory is reached by, by the path
// |directory| (as SystemPath gives it) otherwise. 0 with |opened| the
// handle (the caller's to close), or the code FindFirstFileExW would give
// for a directory it cannot open, kErrorBecameLink or kErrorNotAdmitted.
std::uint32_t OpenListed(const WideText& directory, const ListingStart& start,
                         HANDLE& opened);

}  // namespace platform

#endif  // DIRSWEEP_PLATFORM_PLATFORM_WIN32_HELD_H_
