// The run settings: one record for the whole run, filled from the command
// line before the walk starts and only read afterwards.
#ifndef DIRSWEEP_RUN_SETTINGS_H_
#define DIRSWEEP_RUN_SETTINGS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace run {

// The columns of a listing line.
enum class Column {
  kDirectory,    // the directory, a column of its own
  kName,         // the file's name, a column of its own
  kPathAndName,  // the directory and the name as one column
  kSize,
  kTime,
};

struct ListSettings {
  bool relative_to_base = false;     // /R
  bool relative_to_current = false;  // /C, which wins over /R
  bool show_time = false;            // a /T has been taken
  bool show_size = false;            // a /S has been taken
  bool pattern_given = false;        // later search files are ignored
  bool base_given = false;           // later base directories are ignored
  bool quote_names = false;          // /W
  std::int32_t name_width = 12;      // /L[n]
  std::int32_t size_width = 9;       // /S[n]
  std::string program_base_name;     // the executable's name, no extension
  platform::WideText base_dir_wide;  // the base's expansion, the same way
  platform::WideText search_pattern_wide = u"*.*";  // as searched: trimmed
  platform::WideText current_dir_wide;       // for /C; ends in a backslash
  std::vector<Column> columns;       // in output order
  std::string usage_text;            // the two usage lines of the help
  // Reader threads of the walk: -1 adapts the count to the file system;
  // DIRSWEEP_READERS fixes it (0: the walk reads every directory itself).
  int reader_threads = -1;
};

// The settings of this run.
ListSettings& Settings();

// Puts everything a run sets back to how a new process starts: the
// settings, the parameters, the output writer, the notices, the shown
// encoding. What start-up reads from the system (the code page's lead
// bytes, the grouping symbol) stays. For tests and fuzzing.
void ResetRunState();

}  // namespace run

#endif  // DIRSWEEP_RUN_SETTINGS_H_
