// A bare walk that makes exactly the calls dirsweep is bound to make per
// entry, and nothing of its own beyond them, so the benchmark can show what
// the Windows (here: Wine) calls cost by themselves. Its output is
// byte-for-byte that of dirsweep for the two command lines the benchmark
// times:
//
//   probe.exe DIR          like  dirsweep DIR         (column order "Z")
//   probe.exe DIR /ST      like  dirsweep DIR /S /T   (column order "ZST")
//
// Per first-pass entry: one GetFileAttributesA. Per second-pass entry: two
// GetFileAttributesA. Per size or time field: one FindFirstFileA and one
// FindClose (the size lookup steps on with FindNextFileA only past a
// directory, which a plain file path never yields). Output in 128-byte
// pieces through WriteFile.
//
// Switches for the analysis, each changing one thing:
//   /ENTERALL   enter every first-pass entry, plain files too (no test of
//               the directory bit before the nested call)
//   /BUF:n      write the output in n-byte pieces instead of 128
//   /FULLPATH   call GetFullPathNameA on the directory once per line
//   /HEAP:n     make n heap blocks of 120 bytes (malloc, then free) per
//               listed file, as many as dirsweep's own string handling makes
//
// Built with: i686-w64-mingw32-g++ -O2 -static -o probe.exe probe.cc
// With -DPROBE_USER32 -luser32 it also links USER32.dll (one CharNextA call
// at start-up), as dirsweep does, to show what loading that DLL costs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool with_fields = false;
bool enter_all = false;
bool full_path_per_line = false;
int heap_blocks_per_line = 0;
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

// The size field, right-aligned to 9 bytes with the digits grouped.
void AppendSize(const char* path) {
  WIN32_FIND_DATAA data;
  long long size = 0;
  HANDLE search = FindFirstFileA(path, &data);
  if (search != INVALID_HANDLE_VALUE) {
    for (;;) {
      if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | 0x08)) == 0) {
        size = (static_cast<long long>(data.nFileSizeHigh) << 32) |
               data.nFileSizeLow;
        break;
      }
      if (!FindNextFileA(search, &data)) break;
    }
    FindClose(search);
  }
  char digits[32];
  int count = std::snprintf(digits, sizeof digits, "%lld", size);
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

// The time field: the last write, local, in two-second steps.
void AppendTime(const char* path) {
  WIN32_FIND_DATAA data;
  char field[32] = "----/--/-- --:--:--";
  HANDLE search = FindFirstFileA(path, &data);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    FILETIME local;
    WORD date = 0;
    WORD time = 0;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) &&
        FileTimeToDosDateTime(&local, &date, &time)) {
      std::snprintf(field, sizeof field, "%04u/%02u/%02u %02u:%02u:%02u",
                    (date >> 9) + 1980u, (date >> 5) & 15u, date & 31u,
                    time >> 11, (time >> 5) & 63u, (time & 31u) * 2);
    }
  }
  Append(" ", 1);
  Append(field, std::strlen(field));
}

// |dir| ends with a backslash and has |length| bytes; the buffer has room
// for MAX_PATH more.
void Walk(char* dir, size_t length) {
  WIN32_FIND_DATAA data;

  std::strcpy(dir + length, "*");
  HANDLE search = FindFirstFileA(dir, &data);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (data.dwFileAttributes & 0x0E) continue;  // hidden, system, label
      size_t name_length = std::strlen(data.cFileName);
      std::memcpy(dir + length, data.cFileName, name_length + 1);
      DWORD attributes = GetFileAttributesA(dir);
      if (attributes & 0x08) continue;
      if (data.cFileName[0] == '.') continue;
      if (!enter_all && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
      dir[length + name_length] = '\\';
      dir[length + name_length + 1] = '\0';
      Walk(dir, length + name_length + 1);
    } while (FindNextFileA(search, &data));
    FindClose(search);
  }

  std::strcpy(dir + length, "*.*");
  search = FindFirstFileA(dir, &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    size_t name_length = std::strlen(data.cFileName);
    std::memcpy(dir + length, data.cFileName, name_length + 1);
    if (GetFileAttributesA(dir) & 0x08) continue;
    if (GetFileAttributesA(dir) & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (data.cFileName[0] == '.') continue;
    if (full_path_per_line) {
      char expanded[MAX_PATH];
      char saved = dir[length];
      dir[length] = '\0';
      GetFullPathNameA(dir, MAX_PATH, expanded, nullptr);
      dir[length] = saved;
    }
    for (int i = 0; i < heap_blocks_per_line; ++i) {
      void* volatile block = std::malloc(120);
      std::free(block);
    }
    Append(dir, length + name_length);
    if (with_fields) {
      AppendBlanks(12 - static_cast<int>(name_length));
      AppendSize(dir);
      AppendTime(dir);
    }
    Append("\r\n", 2);
  } while (FindNextFileA(search, &data));
  FindClose(search);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: probe DIR [/ST] [/ENTERALL] [/BUF:n] "
                         "[/FULLPATH] [/HEAP:n]\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    if (!lstrcmpiA(argv[i], "/ST")) with_fields = true;
    else if (!lstrcmpiA(argv[i], "/ENTERALL")) enter_all = true;
    else if (!lstrcmpiA(argv[i], "/FULLPATH")) full_path_per_line = true;
    else if (!_strnicmp(argv[i], "/BUF:", 5)) buffer_size = std::atoi(argv[i] + 5);
    else if (!_strnicmp(argv[i], "/HEAP:", 6))
      heap_blocks_per_line = std::atoi(argv[i] + 6);
  }
  if (buffer_size < 1) buffer_size = 128;
  buffer = static_cast<char*>(std::malloc(buffer_size));
  char symbol[2] = {};
  if (GetLocaleInfoA(GetThreadLocale(), LOCALE_STHOUSAND, symbol, 2) > 0)
    group_symbol = symbol[0];
  out = GetStdHandle(STD_OUTPUT_HANDLE);
#ifdef PROBE_USER32
  if (CharNextA(GetCommandLineA()) == nullptr) return 3;
#endif

  static char dir[2 * MAX_PATH + 8];
  std::strncpy(dir, argv[1], MAX_PATH);
  size_t length = std::strlen(dir);
  if (length == 0 || dir[length - 1] != '\\') dir[length++] = '\\';
  dir[length] = '\0';
  Walk(dir, length);
  Flush();
  return 0;
}
