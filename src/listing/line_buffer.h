// One listing line under construction. Runs of blanks are kept as counts,
// so a name width of two thousand million costs no memory: the blanks are
// written out only when text follows them, and trimming drops the rest.
#ifndef DIRSWEEP_LISTING_LINE_BUFFER_H_
#define DIRSWEEP_LISTING_LINE_BUFFER_H_

#include <cstddef>
#include <string>
#include <vector>

namespace listing {

struct LineBuffer {
  // A run of blanks followed by a text; the line is its first |used| pieces
  // in order. Pieces past them keep their storage for the next line.
  struct Piece {
    std::size_t blanks = 0;
    std::string text;
  };
  std::vector<Piece> pieces;
  std::size_t used = 0;
};

void ClearLine(LineBuffer& line);
void AppendText(LineBuffer& line, const char* data, std::size_t size);
void AppendText(LineBuffer& line, const std::string& text);
void AppendBlanks(LineBuffer& line, std::size_t count);

// Removes the filling blanks that end the line (those appended by
// AppendBlanks; the blanks of a text stay), then the first byte.
void TrimLine(LineBuffer& line);

// The line's length in bytes, and its bytes (for tests; the line is
// written piece by piece, see WriteLineOut).
std::size_t LineLength(const LineBuffer& line);
std::string LineBytes(const LineBuffer& line);

// Writes the line and CR LF as one write operation of the output writer.
void WriteLineOut(const LineBuffer& line);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_LINE_BUFFER_H_
