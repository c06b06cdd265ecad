// The Windows backend's standard output and standard error: files and
// pipes get the bytes as they are, a console gets UTF-16.
#include "platform/platform.h"

#include <windows.h>

#include <chrono>
#include <vector>

namespace platform {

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

// Under Wine a write to a disk that fills up can succeed having taken only
// part of the bytes: the rest is written again, and a write that takes
// none is reported as a full disk.
std::uint32_t WriteOutput(OutputHandle handle, const char* data,
                          std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle), data,
                   static_cast<DWORD>(size), &written, nullptr))
      return GetLastError();
    if (written == 0) return kErrorWroteNothing;
    data += written;
    size -= written < size ? written : size;
  }
  return 0;
}

// Every piece is written as it comes.
std::size_t GatheredOutputSize(OutputHandle) { return 0; }

std::uint32_t FinishOutput(OutputHandle) { return 0; }

double HeldOutputSeconds(OutputHandle) { return 0; }

double MonotonicSeconds() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool IsConsole(OutputHandle handle) {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

CodePage AnsiCodePage() { return GetACP(); }

bool SystemIsJapanese() { return GetACP() == kJapaneseCodePage; }

OutputHandle StandardErrorHandle() {
  return reinterpret_cast<OutputHandle>(GetStdHandle(STD_ERROR_HANDLE));
}

// A console decodes the bytes that WriteFile gives it by its own output
// code page, which need not be the page they are in, and Wine's does not
// carry a character from one write to the next: every text is decoded here
// and the console given UTF-16.
std::uint32_t WriteConsoleText(OutputHandle handle, const PagedText* texts,
                               std::size_t count) {
  std::vector<wchar_t> wide;
  for (std::size_t i = 0; i < count; ++i) {
    const PagedText& text = texts[i];
    if (text.size == 0) continue;
    UINT code_page = text.code_page == kAnsiCodePage ? CP_ACP : text.code_page;
    int size = static_cast<int>(text.size);
    int length =
        MultiByteToWideChar(code_page, 0, text.data, size, nullptr, 0);
    if (length <= 0) continue;
    std::size_t start = wide.size();
    wide.resize(start + static_cast<std::size_t>(length));
    MultiByteToWideChar(code_page, 0, text.data, size, &wide[start], length);
  }
  std::size_t done = 0;
  while (done < wide.size()) {
    DWORD written = 0;
    if (!WriteConsoleW(reinterpret_cast<HANDLE>(handle), &wide[done],
                       static_cast<DWORD>(wide.size() - done), &written,
                       nullptr))
      return GetLastError();
    if (written == 0) return kErrorWroteNothing;
    done += written;
  }
  return 0;
}

std::uint32_t WriteStandardError(const char* data, std::size_t size) {
  return WriteOutput(StandardErrorHandle(), data, size);
}

}  // namespace platform
