// The Windows backend's opening of the directories it lists: relative to
// a held directory's handle where the walk gives one (NtCreateFile with
// its root directory), by the whole path otherwise; the link rules decide
// on what the handle opened, never on the path again.
#include <windows.h>
#include <winternl.h>

#include <cstdint>

#include "platform/platform.h"
#include "platform/platform_win32_held.h"

namespace platform {

namespace {

constexpr NTSTATUS kStatusNameNotFound = static_cast<NTSTATUS>(0xC0000034L);
constexpr auto kInternalInformation = static_cast<FILE_INFORMATION_CLASS>(6);
constexpr auto kIdFullDirectoryInformation =
    static_cast<FILE_INFORMATION_CLASS>(38);
// The most units of names below a directory opened in one piece: what
// both systems take relative to a directory, Windows 32,767 units of a
// counted name, Wine a Unix path of 4,096 bytes (of three bytes a unit at
// the most).
constexpr std::size_t kMostPieceUnits = 1024;

// The error code FindFirstFileExW gives where its directory did not open.
std::uint32_t OpenError(NTSTATUS status) {
  if (status == kStatusNameNotFound) return ERROR_PATH_NOT_FOUND;
  return RtlNtStatusToDosError(status);
}

// Opens the directory |name| (|units| long) below |root|, or the one the
// NT path |name| names where |root| is null: for listing, any other
// process free to read, change, rename or delete it meanwhile.
NTSTATUS OpenDirectory(HANDLE root, const char16_t* name, std::size_t units,
                       ULONG options, HANDLE& opened) {
  UNICODE_STRING counted;
  counted.Buffer = reinterpret_cast<PWSTR>(const_cast<char16_t*>(name));
  counted.Length = static_cast<USHORT>(units * 2);
  counted.MaximumLength = counted.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &counted, OBJ_CASE_INSENSITIVE,
                             root, nullptr);
  IO_STATUS_BLOCK io;
  opened = nullptr;
  return NtCreateFile(&opened, FILE_LIST_DIRECTORY | SYNCHRONIZE, &attributes,
                      &io, nullptr, 0,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      FILE_OPEN,
                      FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT |
                          FILE_OPEN_FOR_BACKUP_INTENT | options,
                      nullptr, 0);
}

// The file number of the directory open as |handle|; 0 when unknown.
std::uint64_t FileNumber(HANDLE handle) {
  IO_STATUS_BLOCK io;
  LARGE_INTEGER number;
  if (NtQueryInformationFile(handle, &io, &number, sizeof number,
                             kInternalInformation) != 0)
    return 0;
  return static_cast<std::uint64_t>(number.QuadPart);
}

// The number the listing of |parent|, opened just now, gives its entry
// |name|; 0 when it gives none, and kLinkNow where it gives a link there.
// A handle's first query sets its mask.
constexpr std::uint64_t kLinkNow = ~std::uint64_t{0};
std::uint64_t EntryNumber(HANDLE parent, const char16_t* name,
                          std::size_t units) {
  struct {
    ULONG next_entry_offset;
    ULONG file_index;
    LARGE_INTEGER times[4];
    LARGE_INTEGER end_of_file;
    LARGE_INTEGER allocation_size;
    ULONG file_attributes;
    ULONG file_name_length;
    ULONG ea_size;
    LARGE_INTEGER file_id;
    WCHAR file_name[256];
  } entry;
  UNICODE_STRING mask;
  mask.Buffer = reinterpret_cast<PWSTR>(const_cast<char16_t*>(name));
  mask.Length = static_cast<USHORT>(units * 2);
  mask.MaximumLength = mask.Length;
  IO_STATUS_BLOCK io;
  if (NtQueryDirectoryFile(parent, nullptr, nullptr, nullptr, &io, &entry,
                           sizeof entry, kIdFullDirectoryInformation, TRUE,
                           &mask, TRUE) != 0)
    return 0;
  if (entry.file_attributes & FILE_ATTRIBUTE_REPARSE_POINT) return kLinkNow;
  return static_cast<std::uint64_t>(entry.file_id.QuadPart);
}

// Opens |names| (|units| of names joined by backslashes) below |root| in
// pieces that each stay within the system's limit; the names on the way
// are resolved by the system, the last opened with |options|. 0 or the
// status.
NTSTATUS OpenPieces(HANDLE root, const char16_t* names, std::size_t units,
                    ULONG options, HANDLE& opened) {
  std::size_t begin = 0;
  HANDLE from = root;
  for (;;) {
    std::size_t end = units;
    if (end - begin > kMostPieceUnits) {
      end = begin + kMostPieceUnits;
      while (end > begin && names[end] != u'\\') --end;
      if (end == begin) end = units;
    }
    bool last = end == units;
    HANDLE piece = nullptr;
    NTSTATUS status = OpenDirectory(from, names + begin, end - begin,
                                    last ? options : 0, piece);
    if (from != root) NtClose(from);
    if (status != 0) return status;
    if (last) {
      opened = piece;
      return 0;
    }
    from = piece;
    begin = end + 1;
  }
}

// Where the directory below |start.from| was opened: the handle, or the
// status; whether its number is not the one its parent's listing gave.
struct Below {
  NTSTATUS status = 0;
  HANDLE handle = nullptr;
  bool other_directory = false;
};

// Opens |start.name| below |start.from|, the last name as the link rules
// say: a link in its place followed for |admit|, else opened itself and
// its number checked against its parent's listing for |refuse_link|.
Below OpenBelow(const ListingStart& start) {
  Below below;
  const WideText& names = start.name;
  if (names.empty()) {
    below.status = OpenDirectory(start.from->handle, names.data(), 0, 0,
                                 below.handle);
    return below;
  }
  bool check = start.refuse_link && !start.admit;
  ULONG options = check ? FILE_OPEN_REPARSE_POINT : 0;
  std::size_t slash = names.rfind(u'\\');
  if (!check || slash == WideText::npos) {
    below.status = OpenPieces(start.from->handle, names.data(),
                              names.size(), options, below.handle);
    if (below.status == 0 && check) {
      std::uint64_t listed = start.from->NumberOf(names);
      std::uint64_t opened = listed ? FileNumber(below.handle) : 0;
      below.other_directory = opened != 0 && opened != listed;
    }
    return below;
  }
  // Below the held directories: the parent opened first, so that its
  // listing tells the number of the directory below it.
  HANDLE parent = nullptr;
  below.status = OpenPieces(start.from->handle, names.data(), slash, 0,
                            parent);
  if (below.status != 0) return below;
  const char16_t* last = names.data() + slash + 1;
  std::size_t units = names.size() - slash - 1;
  std::uint64_t listed = EntryNumber(parent, last, units);
  below.status = OpenDirectory(parent, last, units, options, below.handle);
  NtClose(parent);
  if (below.status == 0 && listed == kLinkNow) {
    below.other_directory = true;
  } else if (below.status == 0 && listed) {
    std::uint64_t opened = FileNumber(below.handle);
    below.other_directory = opened != 0 && opened != listed;
  }
  return below;
}

// Opens |directory| by its whole path as FindFirstFileExW would.
std::uint32_t OpenByPath(const WideText& directory, HANDLE& opened) {
  WideText search = directory + u"*";
  UNICODE_STRING path;
  PCWSTR file_part = nullptr;
  if (!RtlDosPathNameToNtPathName_U(
          reinterpret_cast<const wchar_t*>(search.c_str()), &path, &file_part,
          nullptr))
    return ERROR_PATH_NOT_FOUND;
  std::size_t units = path.Length / 2;
  if (file_part) units = static_cast<std::size_t>(file_part - path.Buffer);
  NTSTATUS status = OpenDirectory(
      nullptr, reinterpret_cast<const char16_t*>(path.Buffer), units, 0,
      opened);
  RtlFreeUnicodeString(&path);
  return status == 0 ? 0 : OpenError(status);
}

// The volume's serial number and the file's number of the directory open
// as |handle|, as DirectoryIdentity gives them; false where the system
// cannot tell.
bool IdentityOf(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) return false;
  identity.volume = information.dwVolumeSerialNumber;
  identity.file = (static_cast<std::uint64_t>(information.nFileIndexHigh)
                   << 32) |
                  information.nFileIndexLow;
  return true;
}

// Whether |admit| takes the directory open as |handle|, below |from| where
// not null: its identity read from the handle. Wine tells no volume for a
// directory past its Unix path's limit, whose number it still tells: the
// volume is then that of the directory it was reached from.
bool Admitted(HANDLE handle, const HeldDirectory* from,
              const AdmitDirectory& admit) {
  FileIdentity identity;
  if (!IdentityOf(handle, identity)) {
    if (!from || !IdentityOf(from->handle, identity)) return false;
    identity.file = FileNumber(handle);
  }
  return identity.file > 1 && admit(identity);
}

}  // namespace

std::uint64_t NameKey(const char16_t* name, std::size_t units) {
  std::uint64_t key = 14695981039346656037ull;
  for (std::size_t i = 0; i < units; ++i)
    key = (key ^ static_cast<std::uint16_t>(name[i])) * 1099511628211ull;
  return key ? key : 1;
}

HeldDirectory::~HeldDirectory() { NtClose(handle); }

void HeldDirectory::Keep(const EntryNumbers& listed) {
  std::size_t size = 4;
  while (size < listed.size() * 2) size *= 2;
  numbers = EntryNumbers(size);
  for (const auto& entry : listed) {
    std::size_t slot = static_cast<std::size_t>(entry.first) & (size - 1);
    while (numbers[slot].first != 0 && numbers[slot].first != entry.first)
      slot = (slot + 1) & (size - 1);
    // Two names with one key: neither is checked.
    numbers[slot].second = numbers[slot].first ? 0 : entry.second;
    numbers[slot].first = entry.first;
  }
}

std::uint64_t HeldDirectory::NumberOf(const WideText& name) const {
  if (numbers.empty()) return 0;
  std::uint64_t key = NameKey(name.data(), name.size());
  std::size_t size = numbers.size();
  std::size_t slot = static_cast<std::size_t>(key) & (size - 1);
  while (numbers[slot].first != 0) {
    if (numbers[slot].first == key) return numbers[slot].second;
    slot = (slot + 1) & (size - 1);
  }
  return 0;
}

std::uint32_t OpenListed(const WideText& directory, const ListingStart& start,
                         HANDLE& opened) {
  opened = nullptr;
  if (start.from) {
    Below below = OpenBelow(start);
    if (below.other_directory) {
      NtClose(below.handle);
      return kErrorBecameLink;
    }
    opened = below.handle;
    // Where the start does not reach it, the directory's path is taken.
  }
  if (!opened) {
    if (std::uint32_t error = OpenByPath(directory, opened)) return error;
  }
  if (start.admit && !Admitted(opened, start.from, *start.admit)) {
    NtClose(opened);
    opened = nullptr;
    return kErrorNotAdmitted;
  }
  return 0;
}

}  // namespace platform
