// The buffered writer for standard output through which every listing and
// help line goes. Output to a file or a pipe travels in 128-byte pieces; on
// the console every write operation reaches the screen when it ends. Every
// write operation is followed by the I/O test, which raises "EInOutError"
// when a system write (or the opening) failed.
#ifndef DIRSWEEP_RUN_OUTPUT_WRITER_H_
#define DIRSWEEP_RUN_OUTPUT_WRITER_H_

#include <cstddef>
#include <string>

namespace run {

constexpr std::size_t kOutputBufferSize = 128;

// Appends |text|, then performs the end-of-write step and the I/O test.
void WriteText(const std::string& text);
// The same with CR LF after the text.
void WriteLine(const std::string& text);

// The pieces of one write operation, for callers that compose a line from
// runs of blanks and texts without holding the blanks in memory. A
// sequence of appends ends with EndWrite(), which is WriteText's ending.
void AppendText(const char* data, std::size_t size);
void AppendBlanks(std::size_t count);
void EndWrite();

// Writes the pending bytes out and performs the I/O test: the run's last
// write-out, and the first step of the failure report.
void FlushOutput();

// From now on the output is UTF-8 text: on a console it is written as
// UTF-16, so it reads right whatever the console's code page; a character
// split between two pieces is carried over whole. Into a file or a pipe
// the bytes go as they are.
void ShowUtf8OnConsole();

// Back to the state of a new process: closed, nothing pending.
void ResetOutputWriter();

}  // namespace run

#endif  // DIRSWEEP_RUN_OUTPUT_WRITER_H_
