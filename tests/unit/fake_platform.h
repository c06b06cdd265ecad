// A platform backend for the unit tests: a code page of the test's choice,
// an in-memory file system, and sinks that hold what the program writes.
#ifndef DIRSWEEP_TESTS_UNIT_FAKE_PLATFORM_H_
#define DIRSWEEP_TESTS_UNIT_FAKE_PLATFORM_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fake {

struct Node {
  std::string name;
  std::uint32_t attributes = platform::kAttributeArchive;
  std::uint64_t size = 0;
  std::uint64_t last_write = 0;  // UTC file time
  std::vector<std::string> children;  // keys of the entries, in order
};

struct State {
  // Text and locale.
  bool code_page_932 = false;
  int thousand_count = 2;        // what the two-byte locale query returns
  char thousand_byte = ',';
  std::int64_t local_offset = 9 * 3600;  // seconds east of UTC

  // Process.
  std::string command_line = "dirsweep.exe";
  std::string module_file_name = "C:\\tools\\dirsweep.exe";
  std::string current_directory = "C:\\work";

  // Standard output.
  bool output_available = true;
  platform::OutputKind output_kind = platform::OutputKind::kDisk;
  std::uint32_t fail_writes_from = 0;  // 1-based write call; 0: never
  std::uint32_t write_error = 233;
  std::string output;                 // every byte written successfully
  bool count_only = false;            // count the bytes instead of keeping them
  std::uint64_t output_count = 0;     // bytes written, with count_only
  std::vector<std::size_t> writes;    // the size of each write call
  std::string error_output;
  int error_writes = 0;

  // The file system: nodes by upper-cased full path without a trailing
  // backslash ("C:" for a drive root).
  std::map<std::string, Node> nodes;
  std::set<std::string> unreadable;  // keys whose attribute query fails
  std::set<std::string> vanished;    // keys a search for exactly them misses
  int open_searches = 0;
  int attribute_queries = 0;
  std::vector<std::string> find_patterns;  // every FindFirst, in order
};

State& Platform();
// Back to an empty machine with the defaults above.
void Reset();

// Adds a directory (with its parents) or a file; returns its node.
Node& AddDirectory(const std::string& path,
                   std::uint32_t attributes = platform::kAttributeDirectory);
Node& AddFile(const std::string& path, std::uint64_t size = 0,
              std::uint32_t attributes = platform::kAttributeArchive);
void Remove(const std::string& path);

// A UTC file time from a calendar date and time.
std::uint64_t FileTime(int year, int month, int day, int hour, int minute,
                       int second);

// Runs the whole program on |command_line| with the current fake state and
// returns its exit code.
int RunWithCommandLine(const std::string& command_line);

}  // namespace fake

#endif  // DIRSWEEP_TESTS_UNIT_FAKE_PLATFORM_H_
