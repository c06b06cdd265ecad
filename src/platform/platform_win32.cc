// The Windows backend of the platform layer: each operation is one or two
// calls of the wide Windows API; text is converted to the ANSI code page
// only to be shown.
#include "platform/platform.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace platform {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t");

const wchar_t* Wide(const WideText& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

WideText FromWide(const wchar_t* text, std::size_t length) {
  return WideText(reinterpret_cast<const char16_t*>(text), length);
}

std::uint64_t Combine(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

// CharLowerBuffA and CharLowerBuffW live in user32, but loading user32
// connects the process to the window station and desktop, which under Wine
// costs tens of milliseconds at start-up and slows every later call into
// the server. Wine's kernelbase (and that of current Windows) exports them
// itself, so they are taken from there when it has them. They are resolved
// at start-up, before the file-system redirection of a 32-bit program on
// 64-bit Windows is turned off: a library loaded afterwards could come from
// the 64-bit System32.
using CharLowerBuffFunction = DWORD(WINAPI*)(LPSTR, DWORD);
using CharLowerBuffWideFunction = DWORD(WINAPI*)(LPWSTR, DWORD);
CharLowerBuffFunction char_lower_buff = nullptr;
CharLowerBuffWideFunction char_lower_buff_wide = nullptr;

FARPROC CharacterFunction(const char* name) {
  if (HMODULE kernelbase = GetModuleHandleA("kernelbase.dll"))
    if (FARPROC function = GetProcAddress(kernelbase, name)) return function;
  HMODULE user32 = LoadLibraryA("user32.dll");
  return user32 ? GetProcAddress(user32, name) : nullptr;
}

void ResolveCharacterFunctions() {
  char_lower_buff = reinterpret_cast<CharLowerBuffFunction>(
      reinterpret_cast<void*>(CharacterFunction("CharLowerBuffA")));
  char_lower_buff_wide = reinterpret_cast<CharLowerBuffWideFunction>(
      reinterpret_cast<void*>(CharacterFunction("CharLowerBuffW")));
}

FILETIME ToFileTime(std::uint64_t value) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

bool StartsWith(const WideText& text, const char16_t* prefix) {
  return text.compare(0, std::char_traits<char16_t>::length(prefix), prefix) ==
         0;
}

// Calls |get| (GetFullPathNameW, GetCurrentDirectoryW and the like: a
// buffer size in, the length out, the size needed when it is too small)
// with enough room for any length.
template <typename Get>
WideText WithRoom(Get get) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD length = get(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return WideText();
    if (length < buffer.size()) return FromWide(buffer.data(), length);
    buffer.resize(length + 1);
  }
  return WideText();
}

}  // namespace

bool AttributesCostARequestEach() { return false; }

bool PatternMatchesByName(const WideText& pattern) {
  return pattern == u"*" || pattern == u"*.*";
}

// Both patterns that PatternMatchesByName accepts match every name.
bool PatternMatches(const WideText&, const WideText&) { return true; }

WideText SystemPath(const WideText& path) {
  // The \\?\ form passes the path to the file system as it is: no length
  // limit, no device names (NUL, AUX), no trimming of a name's trailing
  // dots or blanks.
  if (StartsWith(path, u"\\\\?\\") || StartsWith(path, u"\\\\.\\"))
    return path;
  if (StartsWith(path, u"\\\\")) return u"\\\\?\\UNC\\" + path.substr(2);
  return u"\\\\?\\" + path;
}

std::uint32_t FileAttributes(const WideText& path) {
  return GetFileAttributesW(Wide(path));
}

bool DirectoryIdentity(const WideText& path, FileIdentity& identity) {
  HANDLE file = CreateFileW(
      Wide(path), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  if (!known) return false;
  identity.volume = information.dwVolumeSerialNumber;
  identity.file =
      Combine(information.nFileIndexHigh, information.nFileIndexLow);
  // Wine gives 0 or 1 for the directories of pseudo file systems (/dev,
  // /proc, /sys), the same for all of them.
  return identity.file > 1;
}

WideText FullPathName(const WideText& path) {
  if (path.empty()) return WideText();
  // A path typed in the \\?\ form means exactly what it says; Wine would
  // still drop a trailing dot and fold "..".
  if (StartsWith(path, u"\\\\?\\")) return path;
  return WithRoom([&path](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(Wide(path), size, buffer, nullptr);
  });
}

WideText CurrentDirectory() {
  return WithRoom([](wchar_t* buffer, DWORD size) {
    return GetCurrentDirectoryW(size, buffer);
  });
}

WideText CommandLine() {
  const wchar_t* line = GetCommandLineW();
  return FromWide(line, wcslen(line));
}

// Windows hands over one command line, split by the command prompt's rules.
bool SplitArguments(std::vector<WideText>&) { return false; }

WideText ModuleFileName() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(),
                                      static_cast<DWORD>(buffer.size()));
    if (length == 0) return WideText();
    if (length < buffer.size()) return FromWide(buffer.data(), length);
    if (buffer.size() > 32768) return FromWide(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

std::string ToAnsi(const WideText& text, bool& lossless) {
  lossless = true;
  if (text.empty()) return std::string();
  int size = static_cast<int>(text.size());
  // Without a best fit: a character the code page lacks is "?", never a
  // look-alike such as a backslash for a yen sign. UTF-8 as the ANSI code
  // page has every character and takes neither the flag nor the question.
  static const bool utf8_page = GetACP() == CP_UTF8;
  DWORD flags = utf8_page ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* asked = utf8_page ? nullptr : &used_default;
  // A name fits the stack buffer (three bytes a unit at the most); a
  // longer path is measured first.
  char small[1024];
  if (text.size() <= sizeof small / 3) {
    int length = WideCharToMultiByte(CP_ACP, flags, Wide(text), size, small,
                                     sizeof small, nullptr, asked);
    lossless = length > 0 && !used_default;
    return std::string(small, length > 0 ? static_cast<std::size_t>(length) : 0);
  }
  int length = WideCharToMultiByte(CP_ACP, flags, Wide(text), size, nullptr,
                                   0, nullptr, nullptr);
  if (length <= 0) {
    lossless = false;
    return std::string();
  }
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, flags, Wide(text), size, &bytes[0], length,
                      nullptr, asked);
  lossless = !used_default;
  return bytes;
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

std::string LowerAnsi(const std::string& text) {
  std::string lowered = text;
  if (!lowered.empty() && char_lower_buff)
    char_lower_buff(&lowered[0], static_cast<DWORD>(lowered.size()));
  return lowered;
}

WideText LowerWide(const WideText& text) {
  WideText lowered = text;
  if (!lowered.empty() && char_lower_buff_wide)
    char_lower_buff_wide(reinterpret_cast<wchar_t*>(&lowered[0]),
                         static_cast<DWORD>(lowered.size()));
  return lowered;
}

bool StringsEqual(const WideText& left, const WideText& right) {
  return CompareStringW(LOCALE_USER_DEFAULT, 0, Wide(left),
                        static_cast<int>(left.size()), Wide(right),
                        static_cast<int>(right.size())) == CSTR_EQUAL;
}

bool SameOrdinalIgnoringCase(const WideText& left, const WideText& right) {
  return CompareStringOrdinal(Wide(left), static_cast<int>(left.size()),
                              Wide(right), static_cast<int>(right.size()),
                              TRUE) == CSTR_EQUAL;
}

// What CharToOemA does, without user32: ANSI to UTF-16 to OEM, with the
// system's usual best fit.
std::string ConvertToOem(const std::string& text) {
  if (text.empty()) return text;
  int size = static_cast<int>(text.size());
  int wide_length =
      MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  if (wide_length <= 0) return text;
  std::vector<wchar_t> wide(static_cast<std::size_t>(wide_length));
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), wide_length);
  int length = WideCharToMultiByte(CP_OEMCP, 0, wide.data(), wide_length,
                                   nullptr, 0, nullptr, nullptr);
  if (length <= 0) return text;
  std::string converted(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, wide.data(), wide_length, &converted[0],
                      length, nullptr, nullptr);
  return converted;
}

int ThousandSeparator(char& first_byte) {
  char buffer[2] = {};
  int count = GetLocaleInfoA(GetThreadLocale(), LOCALE_STHOUSAND, buffer, 2);
  first_byte = buffer[0];
  return count;
}

int ThousandSeparatorWide(char16_t& first_unit) {
  wchar_t buffer[2] = {};
  int count = GetLocaleInfoW(GetThreadLocale(), LOCALE_STHOUSAND, buffer, 2);
  first_unit = static_cast<char16_t>(buffer[0]);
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

std::uint32_t ImageOffset(const void* code_address) {
  const char* base = reinterpret_cast<const char*>(GetModuleHandleA(nullptr));
  return static_cast<std::uint32_t>(static_cast<const char*>(code_address) -
                                    base);
}

namespace {

// A 32-bit program on 64-bit Windows is shown SysWOW64 where it asks for
// System32. The listing must show what is there: the redirection is
// turned off for every thread of the run (the call fails harmlessly
// elsewhere). Libraries that the system loads later are still its 32-bit
// ones.
void DisableSystemFolderRedirection() {
  using DisableFunction = BOOL(WINAPI*)(PVOID*);
  if (HMODULE kernel32 = GetModuleHandleA("kernel32.dll")) {
    auto disable = reinterpret_cast<DisableFunction>(reinterpret_cast<void*>(
        GetProcAddress(kernel32, "Wow64DisableWow64FsRedirection")));
    PVOID old_value = nullptr;
    if (disable) disable(&old_value);
  }
}

}  // namespace

bool EnvironmentVariable(const char* name, std::string& value) {
  char buffer[64];
  DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) return false;
  value.assign(buffer, length);
  return true;
}

void StartProcess() {
  ResolveCharacterFunctions();
  DisableSystemFolderRedirection();
}

void StartThread() { DisableSystemFolderRedirection(); }

void ExitProcess(std::uint32_t exit_code) { ::ExitProcess(exit_code); }

}  // namespace platform
