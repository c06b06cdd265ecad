#include "listing/listing_line.h"

#include <cstring>

#include "listing/file_fields.h"
#include "listing/relative_path.h"
#include "run/output_writer.h"
#include "run/settings.h"
#include "text/byte_text.h"
#include "text/wide_text.h"

namespace listing {

namespace {

// The quote text of /W: one double quote, or nothing.
const std::string& QuoteMark(const run::ListSettings& settings) {
  static const std::string quote = "\"";
  static const std::string none;
  return settings.quote_names ? quote : none;
}

// Appends a blank, then |text| between the quote texts.
void AppendQuoted(LineBuffer& line, const std::string& quote,
                  const std::string& text) {
  AppendText(line, " ", 1);
  AppendText(line, quote);
  AppendText(line, text);
  AppendText(line, quote);
}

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

}  // namespace

void ComposeListingLine(const run::ListSettings& settings,
                        const WalkedDirectory& dir, const ListedFile& file,
                        LineComposer& composer) {
  // A plain name takes a column a byte in every encoding.
  std::size_t columns =
      file.plain_name
          ? file.shown_size
          : ColumnsOf(std::string(file.shown, file.shown_size),
                      platform::WideText(file.name, file.name_size));
  LineBuffer& line = composer.line;
  bool relative = settings.relative_to_base || settings.relative_to_current;
  // The relative form is made once a directory; the whole path is the
  // walk's own (a deep path is worth no comparison a line).
  const std::string& path =
      relative ? FormsOf(settings, dir, composer.forms).relative : dir.shown;
  const std::string& quote = QuoteMark(settings);
  std::size_t filling =
      text::FillingBlanks(columns, settings.name_width);
  ClearLine(line);
  for (run::Column column : settings.columns) {
    switch (column) {
      case run::Column::kName:
        AppendText(line, " ", 1);
        AppendText(line, quote);
        AppendText(line, file.shown, file.shown_size);
        AppendText(line, quote);
        AppendBlanks(line, filling);
        break;
      case run::Column::kPathAndName:
        AppendText(line, " ", 1);
        AppendText(line, quote);
        AppendText(line, path);
        AppendText(line, file.shown, file.shown_size);
        AppendText(line, quote);
        AppendBlanks(line, filling);
        break;
      case run::Column::kDirectory:
        if (!relative || !path.empty())
          AppendQuoted(line, quote, path);
        break;
      case run::Column::kSize: {
        std::string size = SizeText(file.size);
        AppendText(line, " ", 1);
        AppendBlanks(line,
                     text::FillingBlanks(ColumnsOf(size), settings.size_width));
        AppendText(line, size);
        break;
      }
      case run::Column::kTime:
        AppendText(line, " ", 1);
        AppendText(line, TimeField(file.last_write, file.attributes));
        break;
    }
  }
  TrimLine(line);
}

void WriteListingLine(const run::ListSettings& settings,
                      const WalkedDirectory& dir, const ListedFile& file,
                      LineComposer& composer) {
  if (IsPathAndNameAlone(settings)) {
    // The line as composed, written straight from the directory's and the
    // name's own bytes: the path and the name, whose filling blanks the
    // trim would drop.
    run::AppendText(dir.shown.data(), dir.shown.size());
    run::AppendText(file.shown, file.shown_size);
    run::AppendText("\r\n", 2);
    run::EndWrite();
    return;
  }
  ComposeListingLine(settings, dir, file, composer);
  WriteLineOut(composer.line);
}

}  // namespace listing
