// The Windows backend of the platform layer: each operation is one or two
// calls of the ANSI Windows API.
#include "platform/platform.h"

#include <windows.h>

#include <vector>

namespace platform {

namespace {

std::uint64_t Combine(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

void CopyEntry(const WIN32_FIND_DATAA& data, FindEntry& entry) {
  entry.name = data.cFileName;
  entry.attributes = data.dwFileAttributes;
  entry.size = Combine(data.nFileSizeHigh, data.nFileSizeLow);
  entry.last_write = Combine(data.ftLastWriteTime.dwHighDateTime,
                             data.ftLastWriteTime.dwLowDateTime);
}

// The character functions live in user32, but loading user32 connects the
// process to the window station and desktop, which under Wine slows every
// later call into the server. Wine's kernelbase (and that of current
// Windows) exports CharNextA and CharLowerBuffA itself, so they are taken
// from there when it has them, and from user32 otherwise. CharToOemA, needed
// only for a failure report, loads user32 when it is needed.
FARPROC CharacterFunction(const char* name, bool user32_only) {
  if (!user32_only) {
    if (HMODULE kernelbase = GetModuleHandleA("kernelbase.dll"))
      if (FARPROC function = GetProcAddress(kernelbase, name)) return function;
  }
  HMODULE user32 = LoadLibraryA("user32.dll");
  return user32 ? GetProcAddress(user32, name) : nullptr;
}

template <typename Function>
Function ResolveCharacterFunction(const char* name, bool user32_only = false) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(CharacterFunction(name, user32_only)));
}

using CharNextFunction = LPSTR(WINAPI*)(LPCSTR);
using CharLowerBuffFunction = DWORD(WINAPI*)(LPSTR, DWORD);
using CharToOemFunction = BOOL(WINAPI*)(LPCSTR, LPSTR);

FILETIME ToFileTime(std::uint64_t value) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

}  // namespace

SearchHandle FindFirst(const std::string& pattern, FindEntry& entry) {
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return kNoSearch;
  CopyEntry(data, entry);
  return reinterpret_cast<SearchHandle>(search);
}

bool FindNext(SearchHandle search, FindEntry& entry) {
  WIN32_FIND_DATAA data;
  if (!FindNextFileA(reinterpret_cast<HANDLE>(search), &data)) return false;
  CopyEntry(data, entry);
  return true;
}

void FindClose(SearchHandle search) {
  ::FindClose(reinterpret_cast<HANDLE>(search));
}

std::uint32_t FileAttributes(const std::string& path) {
  return GetFileAttributesA(path.c_str());
}

std::string FullPathName(const std::string& path) {
  char buffer[MAX_PATH];
  DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, buffer, nullptr);
  if (length == 0) return std::string();
  if (length < MAX_PATH) return std::string(buffer, length);
  // Too long for MAX_PATH bytes (double-byte names can do that while the
  // path stays under MAX_PATH characters): expand again into enough room.
  std::vector<char> large(length + 1);
  DWORD again = GetFullPathNameA(path.c_str(), length + 1, large.data(),
                                 nullptr);
  if (again == 0 || again > length) return std::string();
  return std::string(large.data(), again);
}

std::string CurrentDirectory() {
  char buffer[MAX_PATH + 1];
  DWORD length = GetCurrentDirectoryA(MAX_PATH + 1, buffer);
  if (length == 0) return std::string();
  if (length <= MAX_PATH) return std::string(buffer, length);
  std::vector<char> large(length + 1);
  DWORD again = GetCurrentDirectoryA(length + 1, large.data());
  if (again == 0 || again > length) return std::string();
  return std::string(large.data(), again);
}

std::string CommandLine() { return GetCommandLineA(); }

std::string ModuleFileName() {
  char buffer[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  if (length > MAX_PATH) length = MAX_PATH;
  return std::string(buffer, length);
}

LeadBytes AnsiLeadBytes() {
  LeadBytes result;
  char number[8] = {};
  UINT code_page = 0;
  if (GetLocaleInfoA(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, number,
                     sizeof number) > 0) {
    for (const char* digit = number; *digit >= '0' && *digit <= '9'; ++digit)
      code_page = code_page * 10 + (*digit - '0');
  }
  if (code_page == 0) code_page = GetACP();
  CPINFO info;
  if (!GetCPInfo(code_page, &info)) return result;
  for (int i = 0; i + 1 < MAX_LEADBYTES; i += 2) {
    BYTE low = info.LeadByte[i];
    BYTE high = info.LeadByte[i + 1];
    if (low == 0 && high == 0) break;
    for (int b = low; b <= high; ++b) result.lead_bytes[b] = true;
  }
  return result;
}

const char* NextCharacter(const char* position, const char* end) {
  if (position >= end) return end;
  static const CharNextFunction char_next =
      ResolveCharacterFunction<CharNextFunction>("CharNextA");
  const char* next = char_next ? char_next(position) : position + 1;
  if (next <= position) next = position + 1;
  return next > end ? end : next;
}

std::string LowerAnsi(const std::string& text) {
  std::string lowered = text;
  static const CharLowerBuffFunction char_lower_buff =
      ResolveCharacterFunction<CharLowerBuffFunction>("CharLowerBuffA");
  if (!lowered.empty() && char_lower_buff)
    char_lower_buff(&lowered[0], static_cast<DWORD>(lowered.size()));
  return lowered;
}

bool StringsEqual(const std::string& left, const std::string& right) {
  return CompareStringA(LOCALE_USER_DEFAULT, 0, left.data(),
                        static_cast<int>(left.size()), right.data(),
                        static_cast<int>(right.size())) == CSTR_EQUAL;
}

std::string ConvertToOem(const std::string& text) {
  std::string converted = text;
  static const CharToOemFunction char_to_oem =
      ResolveCharacterFunction<CharToOemFunction>("CharToOemA", true);
  if (!converted.empty() && char_to_oem)
    char_to_oem(converted.c_str(), &converted[0]);
  return converted;
}

int ThousandSeparator(char& first_byte) {
  char buffer[2] = {};
  int count = GetLocaleInfoA(GetThreadLocale(), LOCALE_STHOUSAND, buffer, 2);
  first_byte = buffer[0];
  return count;
}

bool UtcToLocalFileTime(std::uint64_t utc, std::uint64_t& local) {
  FILETIME in = ToFileTime(utc);
  FILETIME out;
  if (!FileTimeToLocalFileTime(&in, &out)) return false;
  local = Combine(out.dwHighDateTime, out.dwLowDateTime);
  return true;
}

bool FileTimeToDosStamp(std::uint64_t local, std::uint16_t& date,
                        std::uint16_t& time) {
  FILETIME in = ToFileTime(local);
  WORD dos_date = 0;
  WORD dos_time = 0;
  if (!FileTimeToDosDateTime(&in, &dos_date, &dos_time)) return false;
  date = dos_date;
  time = dos_time;
  return true;
}

bool StandardOutput(OutputHandle& handle, std::uint32_t& error) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  handle = reinterpret_cast<OutputHandle>(output);
  return true;
}

OutputKind KindOf(OutputHandle handle) {
  switch (GetFileType(reinterpret_cast<HANDLE>(handle))) {
    case FILE_TYPE_DISK: return OutputKind::kDisk;
    case FILE_TYPE_CHAR: return OutputKind::kCharacter;
    case FILE_TYPE_PIPE: return OutputKind::kPipe;
    default: return OutputKind::kUnknown;
  }
}

void CloseOutput(OutputHandle handle) {
  CloseHandle(reinterpret_cast<HANDLE>(handle));
}

std::uint32_t WriteOutput(OutputHandle handle, const char* data,
                          std::size_t size) {
  DWORD written = 0;
  if (WriteFile(reinterpret_cast<HANDLE>(handle), data,
                static_cast<DWORD>(size), &written, nullptr))
    return 0;
  return GetLastError();
}

void WriteStandardError(const char* data, std::size_t size) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), data, static_cast<DWORD>(size),
            &written, nullptr);
}

std::uint32_t ImageOffset(const void* code_address) {
  const char* base = reinterpret_cast<const char*>(GetModuleHandleA(nullptr));
  return static_cast<std::uint32_t>(static_cast<const char*>(code_address) -
                                    base);
}

void ExitProcess(std::uint32_t exit_code) { ::ExitProcess(exit_code); }

}  // namespace platform
