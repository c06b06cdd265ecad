#include "run/output_writer.h"

#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "run/failure.h"
#include "text/unicode_text.h"

namespace run {

namespace {

// The error a standard output that cannot be opened reports.
constexpr std::uint32_t kCannotOpenOutput = 105;

struct WriterState {
  bool tried_open = false;
  bool open = false;
  platform::OutputHandle handle = 0;
  bool flush_at_end_of_write = false;
  char buffer[kOutputBufferSize];
  std::size_t pending = 0;
  std::uint32_t io_error = 0;
  bool utf8_text = false;  // set by ShowUtf8OnConsole
  bool console = false;    // the output is a console
  std::string carried;     // the start of a character cut off by a piece
};

WriterState writer;

// Opens standard output on the first append of the run; false when it is
// not usable, with the I/O error set.
bool EnsureOpen() {
  if (writer.open) return true;
  if (writer.tried_open) {
    writer.io_error = kCannotOpenOutput;
    return false;
  }
  writer.tried_open = true;
  std::uint32_t error = 0;
  platform::OutputHandle handle = 0;
  if (!platform::StandardOutput(handle, error)) {
    writer.io_error = kCannotOpenOutput;
    return false;
  }
  platform::OutputKind kind = platform::KindOf(handle);
  if (kind == platform::OutputKind::kUnknown) {
    platform::CloseOutput(handle);
    writer.io_error = kCannotOpenOutput;
    return false;
  }
  writer.handle = handle;
  writer.open = true;
  writer.flush_at_end_of_write = kind == platform::OutputKind::kCharacter;
  writer.console = kind == platform::OutputKind::kCharacter &&
                   platform::IsConsole(handle);
  writer.pending = 0;
  return true;
}

// One system write of the pending bytes, which are gone afterwards whether
// it succeeded or not. Returns 0 or the system's error code.
std::uint32_t WriteOut() {
  if (writer.pending == 0) return 0;
  std::size_t size = writer.pending;
  writer.pending = 0;
  if (writer.utf8_text && writer.console) {
    std::string bytes = writer.carried;
    bytes.append(writer.buffer, size);
    std::u16string wide;
    std::size_t cut_off = text::AppendWideFromUtf8(bytes, wide);
    writer.carried = bytes.substr(bytes.size() - cut_off);
    if (wide.empty()) return 0;
    return platform::WriteConsoleUnits(writer.handle, wide.data(),
                                       wide.size());
  }
  return platform::WriteOutput(writer.handle, writer.buffer, size);
}

// Appends |size| bytes of |data|, or blanks when |data| is null. Once the
// I/O error is set, the rest of the write operation is dropped.
void Append(const char* data, std::size_t size) {
  if (writer.io_error != 0) return;
  if (!writer.open && !EnsureOpen()) return;
  while (size > 0) {
    std::size_t free = kOutputBufferSize - writer.pending;
    std::size_t piece = size < free ? size : free;
    if (data != nullptr) {
      std::memcpy(writer.buffer + writer.pending, data, piece);
      data += piece;
    } else {
      std::memset(writer.buffer + writer.pending, ' ', piece);
    }
    writer.pending += piece;
    size -= piece;
    if (writer.pending == kOutputBufferSize) {
      std::uint32_t error = WriteOut();
      if (error != 0) {
        writer.io_error = error;
        return;
      }
    }
  }
}

void InOutTest() {
  if (writer.io_error == 0) return;
  std::uint32_t error = writer.io_error;
  writer.io_error = 0;
  RaiseInOutError(error);
}

}  // namespace

void AppendText(const char* data, std::size_t size) {
  if (size > 0) Append(data, size);
}

void AppendBlanks(std::size_t count) {
  if (count > 0) Append(nullptr, count);
}

void EndWrite() {
  if (writer.io_error == 0 && writer.flush_at_end_of_write) {
    writer.io_error = WriteOut();
  }
  InOutTest();
}

void WriteText(const std::string& text) {
  AppendText(text.data(), text.size());
  EndWrite();
}

void WriteLine(const std::string& text) {
  AppendText(text.data(), text.size());
  AppendText("\r\n", 2);
  EndWrite();
}

void FlushOutput() {
  if (writer.open && writer.io_error == 0) writer.io_error = WriteOut();
  if (writer.open && writer.io_error == 0)
    writer.io_error = platform::FinishOutput(writer.handle);
  InOutTest();
}

void ShowUtf8OnConsole() { writer.utf8_text = true; }

void ResetOutputWriter() { writer = WriterState(); }

}  // namespace run
