// A bare walk that makes only the calls dirsweep's walk is built on, and
// nothing of its own beyond them, so the benchmark can show what the
// Windows (here: Wine) calls cost by themselves. Its output is
// byte-for-byte that of dirsweep for the two command lines the benchmark
// times:
//
//   probe.exe DIR          like  dirsweep DIR         (column order "Z")
//   probe.exe DIR /ST      like  dirsweep DIR /S /T   (column order "ZST")
//
// The calls, as dirsweep makes them: DIR is expanded once
// (GetFullPathNameW) and searched as \\?\DIR. Per directory, one
// FindFirstFileExW(FindExInfoBasic, FIND_FIRST_EX_LARGE_FETCH) on
// \\?\<dir>\* for the subdirectories, read to the end and closed before
// the walk descends into them in order; after the subtrees, one on
// \\?\<dir>\*.* for the files, each line made from the entry's own
// attributes, size and last-write time. Every name is converted with
// WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS), once. Output in
// 128-byte pieces through WriteFile. The benchmark's trees hold no links,
// so the probe has no link test (dirsweep asks for identities only when it
// meets one).
//
// Switches for the analysis, each changing one thing:
//   /BUF:n      write the output in n-byte pieces instead of 128
//   /HEAP:n     make n heap blocks of 120 bytes (malloc, then free) per
//               listed file, about as many as dirsweep's line composition
//   /NOLARGE    searches without FIND_FIRST_EX_LARGE_FETCH
//   /STANDARD   searches at FindExInfoStandard (short names too)
//   /ONESEARCH  one search per directory: the files are kept from the
//               subdirectory search (right for the pattern *.* only)
//
// Built with: i686-w64-mingw32-g++ -O2 -static -municode -o probe.exe probe.cc
// With -DPROBE_USER32 -luser32 it also links USER32.dll (one CharLowerBuffW
// call at start-up), as dirsweep does, to show what loading that DLL costs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

bool with_fields = false;
int heap_blocks_per_line = 0;
bool one_search = false;
FINDEX_INFO_LEVELS info_level = FindExInfoBasic;
DWORD search_flags = FIND_FIRST_EX_LARGE_FETCH;
char group_symbol = ',';

HANDLE out = INVALID_HANDLE_VALUE;
char* buffer = nullptr;
DWORD buffer_size = 128;
DWORD pending = 0;

void Flush() {
  if (pending == 0) return;
  DWORD written = 0;
  if (!WriteFile(out, buffer, pending, &written, nullptr)) ExitProcess(1);
  pending = 0;
}

void Append(const char* data, size_t size) {
  while (size > 0) {
    size_t piece = buffer_size - pending;
    if (piece > size) piece = size;
    std::memcpy(buffer + pending, data, piece);
    pending += static_cast<DWORD>(piece);
    data += piece;
    size -= piece;
    if (pending == buffer_size) Flush();
  }
}

void AppendBlanks(int count) {
  static const char blanks[] = "                                ";
  while (count > 0) {
    int piece = count < 32 ? count : 32;
    Append(blanks, piece);
    count -= piece;
  }
}

// Strict ANSI text: a character the code page lacks becomes its default
// character, never a look-alike.
std::string Shown(const wchar_t* text, size_t length) {
  char bytes[2048];
  if (length == 0) return std::string();
  int count = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text,
                                  static_cast<int>(length), bytes,
                                  sizeof bytes, nullptr, nullptr);
  return std::string(bytes, count > 0 ? count : 0);
}

// The size field, right-aligned to 9 bytes with the digits grouped.
void AppendSize(const WIN32_FIND_DATAW& data) {
  unsigned long long size =
      (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
      data.nFileSizeLow;
  char digits[32];
  int count = std::snprintf(digits, sizeof digits, "%llu", size);
  char grouped[48];
  int length = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && (count - i) % 3 == 0 && group_symbol != '\0')
      grouped[length++] = group_symbol;
    grouped[length++] = digits[i];
  }
  Append(" ", 1);
  AppendBlanks(9 - length);
  Append(grouped, length);
}

// The time field: the last write, local, in two-second steps, dashes for
// a time outside 1980 to 2107.
void AppendTime(const WIN32_FIND_DATAW& data) {
  const unsigned long long first = 119600064000000000ull;  // 1980-01-01
  const unsigned long long past = 159992928000000000ull;   // 2108-01-01
  char field[32] = "----/--/-- --:--:--";
  FILETIME local;
  WORD date = 0;
  WORD time = 0;
  if (FileTimeToLocalFileTime(&data.ftLastWriteTime, &local)) {
    unsigned long long value =
        (static_cast<unsigned long long>(local.dwHighDateTime) << 32) |
        local.dwLowDateTime;
    if (value >= first && value < past &&
        FileTimeToDosDateTime(&local, &date, &time))
      std::snprintf(field, sizeof field, "%04u/%02u/%02u %02u:%02u:%02u",
                    (date >> 9) + 1980u, (date >> 5) & 15u, date & 31u,
                    time >> 11, (time >> 5) & 63u, (time & 31u) * 2);
  }
  Append(" ", 1);
  Append(field, std::strlen(field));
}

HANDLE Search(const std::wstring& path, WIN32_FIND_DATAW& data) {
  return FindFirstFileExW(path.c_str(), info_level, &data,
                          FindExSearchNameMatch, nullptr, search_flags);
}

bool SkippedName(const wchar_t* name) {
  return name[0] == L'\0' || name[0] == L'.';
}

struct Subdirectory {
  std::wstring name;
  std::string shown;
};

std::wstring system_path;  // \\?\<dir>\ of the directory being walked
std::string shown_path;    // <dir>\ as shown

void WriteLine(const WIN32_FIND_DATAW& data) {
  std::string name = Shown(data.cFileName, std::wcslen(data.cFileName));
  for (int i = 0; i < heap_blocks_per_line; ++i) {
    void* volatile block = std::malloc(120);
    std::free(block);
  }
  Append(shown_path.data(), shown_path.size());
  Append(name.data(), name.size());
  if (with_fields) {
    AppendBlanks(12 - static_cast<int>(name.size()));
    AppendSize(data);
    AppendTime(data);
  }
  Append("\r\n", 2);
}

void Walk() {
  WIN32_FIND_DATAW data;
  std::vector<Subdirectory> subdirectories;
  std::vector<WIN32_FIND_DATAW> files;  // with /ONESEARCH

  size_t system_length = system_path.size();
  size_t shown_length = shown_path.size();
  HANDLE search = Search(system_path + L"*", data);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (SkippedName(data.cFileName)) continue;
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (one_search && !(data.dwFileAttributes & 0x08))
          files.push_back(data);
        continue;
      }
      if (data.dwFileAttributes & 0x0E) continue;  // hidden, system, label
      Subdirectory subdirectory;
      subdirectory.name = data.cFileName;
      subdirectory.shown =
          Shown(data.cFileName, subdirectory.name.size());
      subdirectories.push_back(subdirectory);
    } while (FindNextFileW(search, &data));
    FindClose(search);
  } else if (one_search) {
    return;
  }

  for (const Subdirectory& subdirectory : subdirectories) {
    system_path.append(subdirectory.name).push_back(L'\\');
    shown_path.append(subdirectory.shown).push_back('\\');
    Walk();
    system_path.resize(system_length);
    shown_path.resize(shown_length);
  }

  if (one_search) {
    for (const WIN32_FIND_DATAW& file : files) WriteLine(file);
    return;
  }
  search = Search(system_path + L"*.*", data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (data.dwFileAttributes & (0x08 | FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (SkippedName(data.cFileName)) continue;
    WriteLine(data);
  } while (FindNextFileW(search, &data));
  FindClose(search);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: probe DIR [/ST] [/BUF:n] [/HEAP:n] "
                         "[/NOLARGE] [/STANDARD] [/ONESEARCH]\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    if (!_wcsicmp(argv[i], L"/ST")) with_fields = true;
    else if (!_wcsnicmp(argv[i], L"/BUF:", 5))
      buffer_size = _wtoi(argv[i] + 5);
    else if (!_wcsnicmp(argv[i], L"/HEAP:", 6))
      heap_blocks_per_line = _wtoi(argv[i] + 6);
    else if (!_wcsicmp(argv[i], L"/NOLARGE")) search_flags = 0;
    else if (!_wcsicmp(argv[i], L"/STANDARD")) info_level = FindExInfoStandard;
    else if (!_wcsicmp(argv[i], L"/ONESEARCH")) one_search = true;
  }
  if (buffer_size < 1) buffer_size = 128;
  buffer = static_cast<char*>(std::malloc(buffer_size));
  char symbol[2] = {};
  if (GetLocaleInfoA(GetThreadLocale(), LOCALE_STHOUSAND, symbol, 2) > 0)
    group_symbol = symbol[0];
  out = GetStdHandle(STD_OUTPUT_HANDLE);
#ifdef PROBE_USER32
  wchar_t probe_text[] = L"X";
  if (CharLowerBuffW(probe_text, 1) != 1) return 3;
#endif

  wchar_t full[32768];
  DWORD length = GetFullPathNameW(argv[1], 32768, full, nullptr);
  if (length == 0 || length >= 32768) return 2;
  std::wstring dir(full, length);
  if (dir.back() != L'\\') dir.push_back(L'\\');
  shown_path = Shown(dir.data(), dir.size());
  system_path = L"\\\\?\\" + dir;
  Walk();
  Flush();
  return 0;
}
