#include "run/output_writer.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "run/failure.h"
#include "text/whole_characters.h"
#include "text/wide_text.h"

namespace run {

namespace {

// The error a standard output that cannot be opened reports.
constexpr std::uint32_t kCannotOpenOutput = 105;

// The pending bytes from the end of the one before (or the start) up to
// |end| are in |code_page|.
struct Span {
  std::size_t end;
  platform::CodePage code_page;
};

struct WriterState {
  bool tried_open = false;
  bool open = false;
  platform::OutputHandle handle = 0;
  bool flush_at_end_of_write = false;
  // The pending bytes: one piece, or where the backend gathers the pieces
  // into larger writes, as many pieces as it gathers (see EnsureOpen).
  std::vector<char> storage;
  char* buffer = nullptr;
  std::size_t capacity = kOutputBufferSize;
  std::size_t pending = 0;
  std::uint32_t io_error = 0;
  bool console = false;  // the output is a console
  // Whether the buffer holds the pieces the backend would gather, and
  // since when (on the monotonic clock) its bytes have been seen held:
  // read at the first pause that finds them, not for each line.
  bool gathers = false;
  bool held_since_known = false;
  double held_since = 0;
  // The code pages of the pending bytes, kept for a console only.
  Span spans[kOutputBufferSize];
  std::size_t span_count = 0;
  text::CharacterRules ansi_rules;
  // The start of a character that the last full piece cut off.
  std::string carried;
  platform::CodePage carried_page = platform::kAnsiCodePage;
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
  writer.console = kind == platform::OutputKind::kCharacter &&
                   platform::IsConsole(handle);
  // Where the backend gathers the pieces into larger writes anyway, the
  // buffer holds that many whole pieces and hands them over in one call:
  // nobody sees the pieces apart, and what would have failed at the write
  // of what was gathered fails at the same write. An end of a write
  // operation is then no write-out either (NUL's pieces are gathered too).
  std::size_t gathered =
      writer.console ? 0 : platform::GatheredOutputSize(handle);
  gathered -= gathered % kOutputBufferSize;
  writer.gathers = gathered > kOutputBufferSize;
  writer.capacity = writer.gathers ? gathered : kOutputBufferSize;
  writer.storage.assign(writer.capacity, '\0');
  writer.buffer = writer.storage.data();
  writer.flush_at_end_of_write =
      kind == platform::OutputKind::kCharacter && !writer.gathers;
  if (writer.console) writer.ansi_rules = text::AnsiRules();
  writer.pending = 0;
  return true;
}

// The pending bytes, with what the last piece carried over in front, as
// texts of one code page each, for the console. A full piece (|cut|) keeps
// back the start of a character it ends in; the end of a write operation
// gives everything.
std::uint32_t WriteOutToConsole(std::size_t size, bool cut) {
  std::string bytes = writer.carried;
  bytes.append(writer.buffer, size);
  platform::PagedText texts[kOutputBufferSize + 1];
  std::size_t count = 0;
  std::size_t start = 0;
  std::size_t offset = writer.carried.size();
  if (offset > 0 &&
      (writer.span_count == 0 ||
       writer.spans[0].code_page != writer.carried_page)) {
    // Carried bytes that nothing of their page follows stand alone.
    texts[count++] = {writer.carried_page, bytes.data(), offset};
    start = offset;
  }
  for (std::size_t i = 0; i < writer.span_count; ++i) {
    std::size_t end = offset + writer.spans[i].end;
    texts[count++] = {writer.spans[i].code_page, bytes.data() + start,
                      end - start};
    start = end;
  }
  writer.span_count = 0;
  writer.carried.clear();
  if (cut && count > 0) {
    platform::PagedText& last = texts[count - 1];
    std::size_t whole = text::WholeCharacterLength(
        last.data, last.size,
        text::RulesOf(last.code_page, writer.ansi_rules));
    writer.carried.assign(last.data + whole, last.size - whole);
    writer.carried_page = last.code_page;
    last.size = whole;
  }
  std::size_t shown = 0;
  for (std::size_t i = 0; i < count; ++i) shown += texts[i].size;
  if (shown == 0) return 0;
  return platform::WriteConsoleText(writer.handle, texts, count);
}

// One system write of the pending bytes, which are gone afterwards whether
// it succeeded or not. Returns 0 or the system's error code.
std::uint32_t WriteOut(bool cut) {
  if (writer.pending == 0 && writer.carried.empty()) return 0;
  std::size_t size = writer.pending;
  writer.pending = 0;
  writer.held_since_known = false;
  if (writer.console) return WriteOutToConsole(size, cut);
  return platform::WriteOutput(writer.handle, writer.buffer, size);
}

// Notes that the next |size| pending bytes are in |code_page|.
void NoteCodePage(std::size_t size, platform::CodePage code_page) {
  std::size_t end = writer.pending + size;
  if (writer.span_count > 0 &&
      writer.spans[writer.span_count - 1].code_page == code_page) {
    writer.spans[writer.span_count - 1].end = end;
  } else {
    writer.spans[writer.span_count++] = {end, code_page};
  }
}

// Appends |size| bytes of |data|, or blanks when |data| is null. Once the
// I/O error is set, the rest of the write operation is dropped.
void Append(const char* data, std::size_t size, platform::CodePage code_page) {
  if (writer.io_error != 0) return;
  if (!writer.open && !EnsureOpen()) return;
  while (size > 0) {
    std::size_t free = writer.capacity - writer.pending;
    std::size_t piece = size < free ? size : free;
    if (writer.console) NoteCodePage(piece, code_page);
    if (data != nullptr) {
      std::memcpy(writer.buffer + writer.pending, data, piece);
      data += piece;
    } else {
      std::memset(writer.buffer + writer.pending, ' ', piece);
    }
    writer.pending += piece;
    size -= piece;
    if (writer.pending == writer.capacity) {
      std::uint32_t error = WriteOut(true);
      if (error != 0) {
        writer.io_error = error;
        return;
      }
    }
  }
}

// Whether |size| bytes go into the buffer as they are, leaving room: into
// a file or a pipe, with no error, the buffer not filled by them (so that
// a full buffer is written out where Append would).
bool FitsAsTheyAre(std::size_t size) {
  return size < writer.capacity - writer.pending && writer.open &&
         !writer.console && writer.io_error == 0;
}

void InOutTest() {
  if (writer.io_error == 0) return;
  std::uint32_t error = writer.io_error;
  writer.io_error = 0;
  RaiseInOutError(error);
}

}  // namespace

platform::CodePage ShownCodePage() {
  return text::ShowsUtf8() ? platform::kUtf8CodePage : platform::kAnsiCodePage;
}

void AppendText(const char* data, std::size_t size) {
  // Most texts of a line are a few bytes: copied without the checks of a
  // piece that fills the buffer.
  if (FitsAsTheyAre(size)) {
    std::memcpy(writer.buffer + writer.pending, data, size);
    writer.pending += size;
    return;
  }
  if (size > 0) Append(data, size, ShownCodePage());
}

void AppendText(const char* data, std::size_t size,
                platform::CodePage code_page) {
  if (size > 0) Append(data, size, code_page);
}

void AppendBlanks(std::size_t count) {
  if (count > 0) Append(nullptr, count, ShownCodePage());
}

char* WriteSpace(std::size_t size) {
  if (!FitsAsTheyAre(size) || writer.flush_at_end_of_write) return nullptr;
  return writer.buffer + writer.pending;
}

void EndWriteAt(const char* end) {
  writer.pending = static_cast<std::size_t>(end - writer.buffer);
}

void EndWrite() {
  if (writer.io_error == 0 && writer.flush_at_end_of_write) {
    writer.io_error = WriteOut(false);
  }
  InOutTest();
}

void WriteText(const std::string& text) {
  WriteText(text, ShownCodePage());
}

void WriteText(const std::string& text, platform::CodePage code_page) {
  AppendText(text.data(), text.size(), code_page);
  EndWrite();
}

void WriteLine(const std::string& text) {
  WriteLine(text, ShownCodePage());
}

void WriteLine(const std::string& text, platform::CodePage code_page) {
  AppendText(text.data(), text.size(), code_page);
  AppendText("\r\n", 2, code_page);
  EndWrite();
}

bool OutputIsConsole() {
  if (writer.open) return writer.console;
  platform::OutputHandle handle = 0;
  std::uint32_t error = 0;
  return platform::StandardOutput(handle, error) &&
         platform::KindOf(handle) == platform::OutputKind::kCharacter &&
         platform::IsConsole(handle);
}

void FlushOutput() {
  if (writer.open && writer.io_error == 0) writer.io_error = WriteOut(false);
  if (writer.open && writer.io_error == 0)
    writer.io_error = platform::FinishOutput(writer.handle);
  InOutTest();
}

void FlushOutputHeldFor(double seconds) {
  if (!writer.open) return;
  if (!writer.gathers) {
    if (platform::HeldOutputSeconds(writer.handle) >= seconds) FlushOutput();
    return;
  }
  // The buffer gathers what the backend would, which then holds nothing
  // between the writer's calls: the buffer's age is read, and only while
  // it holds something.
  if (writer.pending == 0) return;
  double now = platform::MonotonicSeconds();
  if (!writer.held_since_known) {
    writer.held_since_known = true;
    writer.held_since = now;
  } else if (now - writer.held_since >= seconds) {
    FlushOutput();
  }
}

void ResetOutputWriter() { writer = WriterState(); }

}  // namespace run
