#include "main/listing_parameters.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "run/failure.h"
#include "run/parameters.h"
#include "run/settings.h"
#include "text/byte_text.h"
#include "text/wide_text.h"

namespace program {

namespace {

constexpr int kBadParameterExit = 99;

bool IsFullStops(const std::string& text) {
  return !text.empty() && text.find_first_not_of('.') == std::string::npos;
}

using run::Column;

bool Contains(const std::vector<Column>& columns, Column column) {
  return std::find(columns.begin(), columns.end(), column) != columns.end();
}

void Replace(std::vector<Column>& columns, Column from, Column to) {
  *std::find(columns.begin(), columns.end(), from) = to;
}

// Parameter |n| without its first two bytes; empty for n < 1.
std::string OptionTail(int n) {
  if (n < 1) return std::string();
  std::string parameter = run::ParameterText(n);
  return parameter.size() <= 2 ? std::string() : parameter.substr(2);
}

// Whether |text| is non-empty and made of the ASCII digits 0-9 alone.
bool IsAllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char byte : text)
    if (byte < '0' || byte > '9') return false;
  return true;
}

// Whether |text| can be a search file: not empty and free of \ / : , ; " <
// > | (a trail byte of a double-byte character does not count).
bool IsPlainFileName(const std::string& text) {
  if (text.empty()) return false;
  for (const char* sign : {"\\", "/", ":", ",", ";", "\"", "<", ">", "|"})
    if (text::MbcsPos(sign, text) > 0) return false;
  return true;
}

// Whether the absolute |path| names an existing directory.
bool IsExistingDirectory(const platform::WideText& path) {
  if (path.empty()) return false;
  std::uint32_t attributes = platform::FileAttributes(
      platform::SystemPath(text::WithTrailingBackslash(path)));
  return attributes != platform::kInvalidAttributes &&
         (attributes & platform::kAttributeDirectory) != 0;
}

// The value of an all-digit width; raises "EConvertError" above 2147483647.
int ParseWidth(const std::string& digits) {
  std::int64_t value = 0;
  for (char digit : digits) {
    value = value * 10 + (digit - '0');
    if (value > INT32_MAX) run::RaiseConvertError(digits);
  }
  return static_cast<int>(value);
}

void TakeBaseDirectory(run::ListSettings& settings, int index) {
  if (settings.base_given) return;
  platform::WideText typed = run::ParameterWide(index);
  if (!text::FitsCodePage(typed)) run::EndProgram(kBadParameterExit);
  platform::WideText absolute = text::FullPath(typed);
  if (!IsExistingDirectory(absolute)) run::EndProgram(kBadParameterExit);
  settings.base_given = true;
  settings.base_dir_wide = absolute;
  settings.columns.push_back(Column::kDirectory);
}

void TakeSearchFile(run::ListSettings& settings, int index) {
  if (settings.pattern_given) return;
  std::string parameter = run::ParameterText(index);
  platform::WideText typed = run::ParameterWide(index);
  if (!text::FitsCodePage(typed) || !IsPlainFileName(parameter))
    run::EndProgram(kBadParameterExit);
  settings.pattern_given = true;
  settings.search_pattern_wide = text::TrimmedPattern(typed);
  std::vector<Column>& columns = settings.columns;
  if (!columns.empty() && columns.back() == Column::kDirectory)
    columns.back() = Column::kPathAndName;
  else
    columns.push_back(Column::kName);
}

void TakeOption(run::ListSettings& settings, int index) {
  std::string parameter = run::ParameterText(index);
  std::string letter =
      parameter.size() >= 2 ? text::ToLowerAnsi(parameter.substr(1, 1)) : "";
  if (!settings.relative_to_base && letter == "r")
    settings.relative_to_base = true;
  if (!settings.relative_to_current && letter == "c")
    settings.relative_to_current = true;
  if (settings.relative_to_base && settings.relative_to_current)
    settings.relative_to_base = false;
  if (!settings.quote_names && letter == "w") settings.quote_names = true;
  if (!settings.show_size && letter == "s") {
    settings.show_size = true;
    settings.columns.push_back(Column::kSize);
    std::string tail = OptionTail(index);
    if (IsAllDigits(tail)) settings.size_width = ParseWidth(tail);
  }
  if (!settings.show_time && letter == "t") {
    settings.show_time = true;
    settings.columns.push_back(Column::kTime);
  }
  if (letter == "l") {
    std::string tail = OptionTail(index);
    if (IsAllDigits(tail)) settings.name_width = ParseWidth(tail);
  }
}

// Gives the listing its name column when no parameter asked for one:
// either one combined column, or the lone path or name column made whole.
void FinishColumnOrder(std::vector<Column>& columns) {
  bool has_directory = Contains(columns, Column::kDirectory);
  bool has_name = Contains(columns, Column::kName);
  bool has_both = Contains(columns, Column::kPathAndName);
  if (!has_directory && !has_name && !has_both)
    columns.push_back(Column::kPathAndName);
  else if (!has_name && !has_both)
    Replace(columns, Column::kDirectory, Column::kPathAndName);
  else if (!has_directory && !has_both)
    Replace(columns, Column::kName, Column::kPathAndName);
}

// The walk's reader threads: DIRSWEEP_READERS, for tests and
// measurements, fixes their number; otherwise the walk adapts it.
int ReaderThreads() {
  std::string value;
  if (!platform::EnvironmentVariable("DIRSWEEP_READERS", value) ||
      value.empty() || value.size() > 3 ||
      value.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::stoi(value);
}

}  // namespace

void ReadListingParameters() {
  run::ListSettings& settings = run::Settings();
  settings.search_pattern_wide = u"*.*";
  platform::WideText current = platform::CurrentDirectory();
  settings.current_dir_wide = text::WithTrailingBackslash(current);
  settings.base_dir_wide = current;
  settings.columns.clear();
  int count = run::ParameterCount();
  for (int i = 1; i <= count; ++i) {
    std::string parameter = run::ParameterText(i);
    if (parameter[0] == '/')
      TakeOption(settings, i);
    else if (text::MbcsPos("\\", parameter) > 0 ||
             text::MbcsPos(":", parameter) > 0 || IsFullStops(parameter))
      TakeBaseDirectory(settings, i);
    else
      TakeSearchFile(settings, i);
  }
  FinishColumnOrder(settings.columns);
  // Listing a current directory that has gone is listing a base that does
  // not exist, not an empty tree.
  if (!settings.base_given && !IsExistingDirectory(settings.base_dir_wide))
    run::EndProgram(kBadParameterExit);
  settings.reader_threads = ReaderThreads();
  settings.base_dir_wide = text::WithTrailingBackslash(settings.base_dir_wide);
}

}  // namespace program
