// The buffered writer for standard output through which every listing and
// help line goes. Output to a file or a pipe travels in 128-byte pieces; on
// the console every write operation reaches the screen when it ends. Every
// write operation is followed by the I/O test, which raises "EInOutError"
// when a system write (or the opening) failed. Where the platform's backend
// gathers the pieces into larger writes (see platform::GatheredOutputSize),
// the buffer holds that many pieces and hands them over at once.
//
// Each text is appended with the code page its bytes are in. Into a file,
// a pipe or NUL the bytes go as they are; a console is given each text
// decoded by its own page, and a character that a full piece cuts off is
// carried over whole to the next piece.
#ifndef DIRSWEEP_RUN_OUTPUT_WRITER_H_
#define DIRSWEEP_RUN_OUTPUT_WRITER_H_

#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace run {

constexpr std::size_t kOutputBufferSize = 128;

// The code page of what the program shows (names, paths, the parameters):
// the ANSI code page, or UTF-8 under /U.
platform::CodePage ShownCodePage();

// Appends |text|, then performs the end-of-write step and the I/O test.
// Without a code page the text is in ShownCodePage().
void WriteText(const std::string& text);
void WriteText(const std::string& text, platform::CodePage code_page);
// The same with CR LF after the text.
void WriteLine(const std::string& text);
void WriteLine(const std::string& text, platform::CodePage code_page);

// The pieces of one write operation, for callers that compose a line from
// runs of blanks and texts without holding the blanks in memory. A
// sequence of appends ends with EndWrite(), which is WriteText's ending.
void AppendText(const char* data, std::size_t size);
void AppendText(const char* data, std::size_t size,
                platform::CodePage code_page);
void AppendBlanks(std::size_t count);
void EndWrite();

// The place in the buffer for a whole write operation of at most |size|
// bytes, where they go in as they are and leave room after them, so that
// nothing is written out before the operation ends and its end writes
// nothing out either (a file, a pipe or gathered output, no error
// pending): the caller puts the bytes there and ends the operation with
// EndWriteAt. Null otherwise: the caller appends them and calls EndWrite.
char* WriteSpace(std::size_t size);
// Ends the write operation whose bytes were put from WriteSpace's place up
// to |end|.
void EndWriteAt(const char* end);

// Whether standard output is a console, asked of the system without
// opening it for the run (which stays for the first append, with its
// failure).
bool OutputIsConsole();

// Writes the pending bytes out and performs the I/O test: the run's last
// write-out, the first step of the failure report and of a notice, and
// what the walk does before it waits.
void FlushOutput();

// FlushOutput, where the platform's backend has held output for |seconds|
// or longer (see platform::HeldOutputSeconds), or the buffer has held the
// pieces that the backend gathers since a call |seconds| or more before
// this one; otherwise nothing. The clock is read only while the buffer
// holds gathered pieces.
void FlushOutputHeldFor(double seconds);

// Back to the state of a new process: closed, nothing pending.
void ResetOutputWriter();

}  // namespace run

#endif  // DIRSWEEP_RUN_OUTPUT_WRITER_H_
