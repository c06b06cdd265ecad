#include "listing/listing_line.h"

#include <cstdint>
#include <cstring>

#include "listing/file_fields.h"
#include "listing/relative_path.h"
#include "run/output_writer.h"
#include "run/settings.h"
#include "text/byte_text.h"
#include "text/wide_text.h"

namespace listing {

namespace {

const DirectoryForms& FormsOf(const run::ListSettings& settings,
                              const WalkedDirectory& dir,
                              DirectoryForms& forms) {
  // Compared as bytes: char16_t's own comparison goes a unit a step.
  if (forms.valid && forms.dir.size() == dir.path.size() &&
      std::memcmp(forms.dir.data(), dir.path.data(),
                  dir.path.size() * sizeof(char16_t)) == 0)
    return forms;
  forms.dir = dir.path;
  if (settings.relative_to_base) {
    forms.relative =
        text::Shown(RelativePath(settings.base_dir_wide, dir.path,
                                 forms.known));
  } else if (settings.relative_to_current) {
    forms.relative =
        text::Shown(
            RelativePath(settings.current_dir_wide, dir.path, forms.known));
  } else {
    forms.relative.clear();
  }
  forms.valid = true;
  return forms;
}

// Whether the line is the walk's own path and the name alone, unquoted,
// as most runs list: the blanks that fill the name's width end the line
// then, and are trimmed away.
bool IsPathAndNameAlone(const run::ListSettings& settings) {
  return settings.columns.size() == 1 &&
         settings.columns[0] == run::Column::kPathAndName &&
         !settings.quote_names && !settings.relative_to_base &&
         !settings.relative_to_current;
}

// The texts of one file's line, worked out before it is put together.
struct LineParts {
  bool relative = false;
  const std::string* path = nullptr;  // the directory as the line shows it
  std::size_t quote_size = 0;         // /W's double quote, or nothing
  std::size_t filling = 0;            // the blanks filling the name's width
  char size[kGroupedNumberRoom];
  std::size_t size_size = 0;
  std::size_t size_blanks = 0;  // the blanks aligning the size
  std::int32_t stamp = -1;  // the last write's stamp
  // The most bytes the line and its CR LF take, the trim aside.
  std::uint64_t most_bytes = 2;
};

void WorkOutParts(const run::ListSettings& settings,
                  const WalkedDirectory& dir, const ListedFile& file,
                  LineComposer& composer, LineParts& parts) {
  parts.relative = settings.relative_to_base || settings.relative_to_current;
  // The relative form is made once a directory; the whole path is the
  // walk's own (a deep path is worth no comparison a line).
  parts.path = parts.relative ? &FormsOf(settings, dir, composer.forms).relative
                              : &dir.shown;
  parts.quote_size = settings.quote_names ? 1 : 0;
  parts.filling =
      text::FillingBlanks(NameColumns(file), settings.name_width);
  // Counted in 64 bits: two widths of 2,147,483,647 pass 32.
  std::uint64_t quotes = 2 * parts.quote_size;
  for (run::Column column : settings.columns) {
    switch (column) {
      case run::Column::kName:
        parts.most_bytes += 1 + quotes + file.shown_size + parts.filling;
        break;
      case run::Column::kPathAndName:
        parts.most_bytes +=
            1 + quotes + parts.path->size() + file.shown_size + parts.filling;
        break;
      case run::Column::kDirectory:
        parts.most_bytes += 1 + quotes + parts.path->size();
        break;
      case run::Column::kSize:
        parts.size_size = FormatSize(file.size, parts.size);
        parts.size_blanks =
            text::FillingBlanks(SizeColumns(parts.size, parts.size_size),
                                settings.size_width);
        parts.most_bytes += std::uint64_t{1} + parts.size_blanks +
                            parts.size_size;
        break;
      case run::Column::kTime:
        parts.stamp = LastWriteStamp(file.last_write, file.attributes);
        parts.most_bytes += 1 + kStampTextSize;
        break;
    }
  }
}

// Where the texts and the runs of blanks of a line go as its columns are
// put: into a LineBuffer, which TrimLine trims, or to the output as they
// come, trimmed as they are written. Every column shown starts with a
// blank and a text, so the trim drops the blank before the first one, and
// the blanks filling a name's width are written only when a column
// follows, never where they end the line. The output's bytes go to |at|, a
// place in the writer's buffer with room for them all, or, where it is
// null, are appended.
struct LineOut {
  LineBuffer* line = nullptr;  // where the line is composed, or null
  char* at = nullptr;
  std::size_t filling = 0;  // filling blanks put and not yet written
  bool started = false;     // a column has been put
};

void Put(LineOut& out, const char* data, std::size_t size) {
  if (out.at != nullptr) {
    std::memcpy(out.at, data, size);
    out.at += size;
  } else if (out.line != nullptr) {
    AppendText(*out.line, data, size);
  } else {
    run::AppendText(data, size);
  }
}

// Blanks that a text follows in its column.
void PutBlanks(LineOut& out, std::size_t count) {
  if (out.at != nullptr) {
    std::memset(out.at, ' ', count);
    out.at += count;
  } else if (out.line != nullptr) {
    AppendBlanks(*out.line, count);
  } else {
    run::AppendBlanks(count);
  }
}

// The text of a stamp, written in place where the line has its place.
void PutStamp(LineOut& out, std::int32_t stamp) {
  if (out.at != nullptr) {
    FormatStamp(stamp, out.at);
    out.at += kStampTextSize;
    return;
  }
  char text[kStampTextSize];
  FormatStamp(stamp, text);
  Put(out, text, kStampTextSize);
}

// The blanks that fill a name's width.
void PutFilling(LineOut& out, std::size_t count) {
  if (out.line != nullptr)
    AppendBlanks(*out.line, count);
  else
    out.filling += count;
}

// The blank that starts a column.
void PutSeparator(LineOut& out) {
  if (out.line != nullptr) {
    AppendText(*out.line, " ", 1);
    return;
  }
  if (!out.started) {
    out.started = true;
    return;
  }
  PutBlanks(out, out.filling + 1);
  out.filling = 0;
}

// Puts the columns of |file|'s line, as the texts and the runs of blanks
// between them, into |out|.
void PutColumns(const run::ListSettings& settings, const ListedFile& file,
                const LineParts& parts, LineOut& out) {
  bool quoted = parts.quote_size > 0;
  const std::string& path = *parts.path;
  for (run::Column column : settings.columns) {
    switch (column) {
      case run::Column::kName:
        PutSeparator(out);
        if (quoted) Put(out, "\"", 1);
        Put(out, file.shown, file.shown_size);
        if (quoted) Put(out, "\"", 1);
        PutFilling(out, parts.filling);
        break;
      case run::Column::kPathAndName:
        PutSeparator(out);
        if (quoted) Put(out, "\"", 1);
        Put(out, path.data(), path.size());
        Put(out, file.shown, file.shown_size);
        if (quoted) Put(out, "\"", 1);
        PutFilling(out, parts.filling);
        break;
      case run::Column::kDirectory:
        if (!parts.relative || !path.empty()) {
          PutSeparator(out);
          if (quoted) Put(out, "\"", 1);
          Put(out, path.data(), path.size());
          if (quoted) Put(out, "\"", 1);
        }
        break;
      case run::Column::kSize:
        PutSeparator(out);
        PutBlanks(out, parts.size_blanks);
        Put(out, parts.size, parts.size_size);
        break;
      case run::Column::kTime:
        PutSeparator(out);
        PutStamp(out, parts.stamp);
        break;
    }
  }
}

// The largest line put straight into the writer's buffer: more than any
// buffer holds, and far from what a size_t can count on 32 bits.
constexpr std::uint64_t kMostPlacedLine = 1u << 30;

}  // namespace

void ComposeListingLine(const run::ListSettings& settings,
                        const WalkedDirectory& dir, const ListedFile& file,
                        LineComposer& composer) {
  LineParts parts;
  WorkOutParts(settings, dir, file, composer, parts);
  ClearLine(composer.line);
  LineOut out;
  out.line = &composer.line;
  PutColumns(settings, file, parts, out);
  TrimLine(composer.line);
}

void WriteListingLine(const run::ListSettings& settings,
                      const WalkedDirectory& dir, const ListedFile& file,
                      LineComposer& composer) {
  if (IsPathAndNameAlone(settings)) {
    // The line as composed, written straight from the directory's and the
    // name's own bytes: the path and the name, whose filling blanks the
    // trim would drop.
    const std::string& path = dir.shown;
    std::size_t size = path.size() + file.shown_size + 2;
    if (char* at = run::WriteSpace(size)) {
      std::memcpy(at, path.data(), path.size());
      at += path.size();
      std::memcpy(at, file.shown, file.shown_size);
      at += file.shown_size;
      at[0] = '\r';
      at[1] = '\n';
      run::EndWriteAt(at + 2);
      return;
    }
    run::AppendText(path.data(), path.size());
    run::AppendText(file.shown, file.shown_size);
    run::AppendText("\r\n", 2);
    run::EndWrite();
    return;
  }
  LineParts parts;
  WorkOutParts(settings, dir, file, composer, parts);
  LineOut out;
  if (parts.most_bytes <= kMostPlacedLine)
    out.at = run::WriteSpace(static_cast<std::size_t>(parts.most_bytes));
  PutColumns(settings, file, parts, out);
  if (out.at != nullptr) {
    out.at[0] = '\r';
    out.at[1] = '\n';
    run::EndWriteAt(out.at + 2);
    return;
  }
  run::AppendText("\r\n", 2);
  run::EndWrite();
}

}  // namespace listing
