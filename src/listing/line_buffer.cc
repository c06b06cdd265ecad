#include "listing/line_buffer.h"

#include "main/output_writer.h"

namespace listing {

void ClearLine(LineBuffer& line) {
  // Keeps the first piece's storage, which every line uses.
  if (line.pieces.empty()) line.pieces.emplace_back();
  line.pieces.resize(1);
  line.pieces[0].blanks = 0;
  line.pieces[0].text.clear();
}

void AppendText(LineBuffer& line, const std::string& text) {
  if (line.pieces.empty()) line.pieces.emplace_back();
  line.pieces.back().text += text;
}

void AppendBlanks(LineBuffer& line, std::size_t count) {
  if (count == 0) return;
  if (line.pieces.empty() || !line.pieces.back().text.empty())
    line.pieces.emplace_back();
  line.pieces.back().blanks += count;
}

void TrimLine(LineBuffer& line) {
  while (!line.pieces.empty()) {
    LineBuffer::Piece& last = line.pieces.back();
    std::size_t kept = last.text.find_last_not_of(' ');
    if (kept != std::string::npos) {
      last.text.resize(kept + 1);
      break;
    }
    line.pieces.pop_back();
  }
  for (std::size_t i = 0; i < line.pieces.size(); ++i) {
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
  for (const LineBuffer::Piece& piece : line.pieces)
    length += piece.blanks + piece.text.size();
  return length;
}

std::string LineBytes(const LineBuffer& line) {
  std::string bytes;
  for (const LineBuffer::Piece& piece : line.pieces) {
    bytes.append(piece.blanks, ' ');
    bytes += piece.text;
  }
  return bytes;
}

void WriteLineOut(const LineBuffer& line) {
  for (const LineBuffer::Piece& piece : line.pieces) {
    program::AppendBlanks(piece.blanks);
    program::AppendText(piece.text.data(), piece.text.size());
  }
  program::AppendText("\r\n", 2);
  program::EndWrite();
}

}  // namespace listing
