#include "listing/line_buffer.h"

#include "run/output_writer.h"

namespace listing {

namespace {

// Starts one more piece, reusing the storage a longer line left behind.
LineBuffer::Piece& NewPiece(LineBuffer& line) {
  // Growing the vector may move its pieces, so a reference taken before this call must not be used
  // after it.
  if (line.used == line.pieces.size()) line.pieces.emplace_back();
  LineBuffer::Piece& piece = line.pieces[line.used++];
  piece.blanks = 0;
  piece.text.clear();
  return piece;
}

LineBuffer::Piece& LastPiece(LineBuffer& line) {
  return line.used == 0 ? NewPiece(line) : line.pieces[line.used - 1];
}

}  // namespace

void ClearLine(LineBuffer& line) {
  line.used = 0;
  NewPiece(line);
}

void AppendText(LineBuffer& line, const char* data, std::size_t size) {
  LastPiece(line).text.append(data, size);
}

void AppendText(LineBuffer& line, const std::string& text) {
  AppendText(line, text.data(), text.size());
}

void AppendBlanks(LineBuffer& line, std::size_t count) {
  if (count == 0) return;
  LineBuffer::Piece* piece = &LastPiece(line);
  // Blanks come before the text within a piece, so blanks after text need a new one; runs of 3 and
  // 4 in a row just add up to 7.
  if (!piece->text.empty()) piece = &NewPiece(line);
  piece->blanks += count;
}

void TrimLine(LineBuffer& line) {
  // The filling blanks are the counts of blanks; a text's own blanks (a
  // name's) stay, so that a name ending in blanks is not shown as another
  // name, nor a name of blanks as its directory.
  while (line.used > 0 && line.pieces[line.used - 1].text.empty())
    --line.used;
  for (std::size_t i = 0; i < line.used; ++i) {
    LineBuffer::Piece& first = line.pieces[i];
    if (first.blanks > 0) {
      --first.blanks;
      return;
    }
    if (!first.text.empty()) {
      first.text.erase(0, 1);
      return;
    }
  }
}

std::size_t LineLength(const LineBuffer& line) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < line.used; ++i)
    length += line.pieces[i].blanks + line.pieces[i].text.size();
  return length;
}

std::string LineBytes(const LineBuffer& line) {
  std::string bytes;
  for (std::size_t i = 0; i < line.used; ++i) {
    bytes.append(line.pieces[i].blanks, ' ');
    bytes += line.pieces[i].text;
  }
  return bytes;
}

void WriteLineOut(const LineBuffer& line) {
  for (std::size_t i = 0; i < line.used; ++i) {
    const LineBuffer::Piece& piece = line.pieces[i];
    run::AppendBlanks(piece.blanks);
    run::AppendText(piece.text.data(), piece.text.size());
  }
  run::AppendText("\r\n", 2);
  run::EndWrite();
}

}  // namespace listing
