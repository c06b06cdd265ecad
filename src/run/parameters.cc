#include "run/parameters.h"

#include "text/wide_text.h"

namespace run {

namespace {

using platform::WideText;

bool IsSeparator(char16_t unit) { return unit >= 0x01 && unit <= 0x20; }

bool loaded = false;
std::vector<WideText> words;     // the program's name, then the parameters
std::vector<std::string> shown;  // the same, as shown
WideText module_file_name;
std::string module_file_name_shown;

// Whether |word| is the option /U, in either case: only the letter after
// the "/" counts, so /Utf8 is /U too.
bool IsUtf8Option(const WideText& word) {
  return word.size() >= 2 && word[0] == u'/' &&
         (word[1] == u'u' || word[1] == u'U');
}

void Load() {
  if (loaded) return;
  // A system that hands the parameters over one by one keeps each whole;
  // a single command line is split by the command prompt's rules.
  if (!platform::SplitArguments(words))
    words = SplitCommandLine(platform::CommandLine());
  // /U decides how every parameter is read, so it is looked for before any
  // is shown or classified, wherever it stands.
  for (std::size_t i = 1; i < words.size(); ++i)
    if (IsUtf8Option(words[i]))
      text::SetShownEncoding(text::ShownEncoding::kUtf8);
  shown.clear();
  for (const WideText& word : words) shown.push_back(text::Shown(word));
  module_file_name = platform::ModuleFileName();
  module_file_name_shown = text::Shown(module_file_name);
  loaded = true;
}

}  // namespace

std::vector<WideText> SplitCommandLine(const WideText& command_line) {
  std::vector<WideText> result;
  // A NUL ends the command line, as it does for the system.
  std::size_t end = command_line.find(u'\0');
  if (end == WideText::npos) end = command_line.size();
  std::size_t position = 0;
  for (;;) {
    for (;;) {
      while (position < end && IsSeparator(command_line[position])) ++position;
      if (end - position >= 2 && command_line[position] == u'"' &&
          command_line[position + 1] == u'"')
        position += 2;
      else
        break;
    }
    WideText word;
    bool quoted = false;
    while (position < end && (quoted || !IsSeparator(command_line[position]))) {
      if (command_line[position] == u'"')
        quoted = !quoted;
      else
        word += command_line[position];
      ++position;
    }
    if (word.empty() && !result.empty()) break;
    result.push_back(word);
    if (position >= end && word.empty()) break;
  }
  return result;
}

int ParameterCount() {
  Load();
  return words.empty() ? 0 : static_cast<int>(words.size()) - 1;
}

std::string ParameterText(int n) {
  Load();
  if (n == 0) return module_file_name_shown;
  if (n < 0 || n >= static_cast<int>(shown.size())) return std::string();
  return shown[n];
}

WideText ParameterWide(int n) {
  Load();
  if (n == 0) return module_file_name;
  if (n < 0 || n >= static_cast<int>(words.size())) return WideText();
  return words[n];
}

void ResetParameters() {
  loaded = false;
  words.clear();
  shown.clear();
  module_file_name.clear();
  module_file_name_shown.clear();
}

}  // namespace run
