#include "listing/listing_line.h"

#include "listing/file_fields.h"
#include "listing/relative_path.h"
#include "platform/platform.h"
#include "run/settings.h"
#include "text/byte_text.h"
#include "text/path_text.h"

namespace listing {

namespace {

// The path forms of the directory whose files are being listed. They
// depend on the directory alone, so they are worked out once for all of
// its files.
struct DirectoryForms {
  bool valid = false;
  std::string dir;
  std::string absolute;  // FullPath(dir)
  std::string relative;  // relative to the base or the current directory
};

DirectoryForms forms;
LineBuffer line_buffer;
std::string file_path;  // dir and name, for the size and time lookups

// Appends a blank, then |text| between the quote texts.
void AppendQuoted(LineBuffer& line, const std::string& quote,
                  const std::string& text) {
  AppendText(line, " ", 1);
  AppendText(line, quote);
  AppendText(line, text);
  AppendText(line, quote);
}

const std::string& FilePath(const std::string& dir, const std::string& name) {
  file_path.assign(dir);
  file_path.append(name);
  return file_path;
}

const DirectoryForms& FormsOf(const std::string& dir) {
  if (forms.valid && forms.dir == dir) return forms;
  const run::ListSettings& settings = run::Settings();
  forms.dir = dir;
  forms.absolute = text::FullPath(dir);
  if (settings.relative_to_base) {
    forms.relative = RelativePath(settings.base_dir, dir);
  } else if (settings.relative_to_current) {
    forms.relative = RelativePath(
        text::WithTrailingBackslash(platform::CurrentDirectory()), dir);
  } else {
    forms.relative.clear();
  }
  forms.valid = true;
  return forms;
}

}  // namespace

std::string QuoteMark() { return run::Settings().quote_names ? "\"" : ""; }

void ComposeListingLine(const std::string& dir, const std::string& name,
                        LineBuffer& line) {
  const run::ListSettings& settings = run::Settings();
  const DirectoryForms& paths = FormsOf(dir);
  bool relative = settings.relative_to_base || settings.relative_to_current;
  const std::string& path = relative ? paths.relative : paths.absolute;
  std::string quote = QuoteMark();
  std::size_t filling = text::FillingBlanks(name.size(), settings.name_width);
  ClearLine(line);
  for (char letter : settings.column_order) {
    switch (letter) {
      case 'F':
        AppendQuoted(line, quote, name);
        AppendBlanks(line, filling);
        break;
      case 'Z':
        AppendText(line, " ", 1);
        AppendText(line, quote);
        AppendText(line, path);
        AppendText(line, name);
        AppendText(line, quote);
        AppendBlanks(line, filling);
        break;
      case 'D':
        if (!relative || !paths.relative.empty())
          AppendQuoted(line, quote, path);
        break;
      case 'S': {
        std::string size = SizeText(FilePath(dir, name));
        AppendText(line, " ", 1);
        AppendBlanks(line,
                     text::FillingBlanks(size.size(), settings.size_width));
        AppendText(line, size);
        break;
      }
      case 'T':
        AppendText(line, " ", 1);
        AppendText(line, TimeField(FilePath(dir, name)));
        break;
      default:
        break;
    }
  }
  TrimLine(line);
}

void WriteListingLine(const std::string& dir, const std::string& name) {
  ComposeListingLine(dir, name, line_buffer);
  WriteLineOut(line_buffer);
}

void ResetListingLine() { forms = DirectoryForms(); }

}  // namespace listing
