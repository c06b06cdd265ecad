// A platform backend for the unit tests: a code page of the test's choice,
// an in-memory file system, and sinks that hold what the program writes.
#ifndef DIRSWEEP_TESTS_UNIT_FAKE_PLATFORM_H_
#define DIRSWEEP_TESTS_UNIT_FAKE_PLATFORM_H_

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "listing/listed_file.h"
#include "platform/platform.h"
#include "run/settings.h"

namespace fake {

struct Node {
  platform::WideText name;
  std::uint32_t attributes = platform::kAttributeArchive;
  std::uint64_t size = 0;
  std::uint64_t last_write = 0;  // UTC file time
  std::vector<platform::WideText> children;  // keys of the entries, in order
  platform::WideText link_target;  // a link to this directory's key
  // A link its parent's listing gives as a plain directory: one made a
  // link after the listing.
  bool listed_as_directory = false;
};

struct State {
  // Text and locale.
  bool code_page_932 = false;
  // The ANSI code page is UTF-8 (65001), as for the native build in a UTF-8
  // charset; wins over code_page_932.
  bool code_page_utf8 = false;
  int thousand_count = 2;        // what the two-byte locale query returns
  char thousand_byte = ',';
  char16_t thousand_unit = u',';  // what the wide query gives
  std::int64_t local_offset = 9 * 3600;  // seconds east of UTC

  // Process.
  std::string command_line = "dirsweep.exe";  // in the fake's code page
  platform::WideText wide_command_line;       // wins when not empty
  // The parameters one by one, as a POSIX system hands them over; when
  // not empty they win over either command line.
  std::vector<platform::WideText> arguments;
  std::string module_file_name = "C:\\tools\\dirsweep.exe";
  std::string current_directory = "C:\\work";
  std::map<std::string, std::string> environment;
  int processors = 4;
  // How often the walk's thread read its processor time (a system call of
  // its own on the real platforms).
  int processor_readings = 0;

  // Standard output.
  bool output_available = true;
  platform::OutputKind output_kind = platform::OutputKind::kDisk;
  std::uint32_t fail_writes_from = 0;  // 1-based write call; 0: never
  std::uint32_t write_error = 233;
  // Whether a failing write waits (up to a few seconds) until a listing
  // hangs, so that the failure comes while one does.
  bool failing_write_waits_for_a_hang = false;
  std::string output;                 // every byte written successfully
  bool count_only = false;            // count the bytes instead of keeping them
  std::uint64_t output_count = 0;     // bytes written, with count_only
  std::vector<std::size_t> writes;    // the size of each write call
  // What HeldOutputSeconds says: the fake writes every piece at once, so
  // a test says how long the backend would have held them.
  double held_output_seconds = 0;
  // What GatheredOutputSize says (0: every write call is one system
  // write), and the clock MonotonicSeconds reads, with its readings.
  std::size_t gathered_output_size = 0;
  double monotonic_seconds = 0;
  int clock_reads = 0;
  bool console = false;               // standard output is a console
  std::u16string console_output;      // what reached the console, wide
  bool error_console = false;         // standard error is a console
  std::u16string error_console_output;
  std::string error_output;
  int error_writes = 0;
  std::uint32_t error_write_error = 0;  // what every write to it fails with

  // The file system: nodes by upper-cased full path without a trailing
  // backslash ("C:" for a drive root). Paths given to the fake's helpers are
  // in its code page (932 or 1252); the wide overloads take any name. The
  // system reaches it only through "\\?\" paths, so a path shown with
  // that prefix, or a search without it, shows up in a test.
  std::map<platform::WideText, Node> nodes;
  std::map<platform::WideText, std::uint32_t> search_errors;  // by key
  // A listing of the directory (by key) that fails with the error after
  // giving the first entries.
  std::map<platform::WideText, std::pair<std::size_t, std::uint32_t>>
      read_errors;
  // Listings (by key) that take this many milliseconds, and that run out
  // of memory.
  std::map<platform::WideText, int> slow_listings;
  std::set<platform::WideText> out_of_memory_in;
  // Listings (by key) that run out of memory on any thread but the
  // test's own, and listings that find no descriptor the first time.
  std::set<platform::WideText> out_of_memory_on_readers;
  std::set<platform::WideText> too_many_open_once;
  // Listings (by key) that never return until Reset (a file server that
  // does not answer), and how many are waiting in one now.
  std::set<platform::WideText> hung_listings;
  int hung_now = 0;
  // Files (by key) whose status a search that gives sizes and times
  // cannot read, with the error it gives.
  std::map<platform::WideText, std::uint32_t> status_errors;
  // Whether listings on several threads overlap (not under Wine), and
  // how many descriptors the process may still open.
  bool listings_overlap = true;
  int descriptors_to_spare = 1 << 20;
  int threads_started = 0;
  // What MakeRoomForDescriptors was last asked for (-1: never), and how
  // many threads the program had started by then.
  int descriptor_room = -1;
  int threads_before_room = -1;
  // Whether every pattern is matched by name, as the POSIX backend does;
  // otherwise only "*" and "*.*" are, as on Windows.
  bool matches_by_name = false;
  // Whether the walk is to have each directory tell its own hidden and
  // system bits, as on POSIX.
  bool attributes_cost_a_request_each = false;
  bool has_links = false;
  int open_searches = 0;
  int most_open_searches = 0;  // the most ever open at once
  // Each listing given a start: the key of the directory listed, and the
  // key of the one its start reached down from the held directory (links
  // followed only at the last name), with the names it was given; and the
  // keys of those listed by their paths.
  std::vector<std::pair<platform::WideText, platform::WideText>>
      listing_starts;
  std::vector<platform::WideText> start_names;
  std::vector<platform::WideText> listed_by_path;
  // Directories (by key) that a listing finds to be a link to another
  // (the value, a key) when it opens them, though their parents' listings
  // and their identities by path tell of the directory itself: swapped
  // for a link in between.
  std::map<platform::WideText, platform::WideText> opened_as;
  // The directories (by key) listed on a thread other than the test's.
  std::set<platform::WideText> listed_on_readers;
  int holds = 0;       // directories held now
  int most_holds = 0;  // the most ever held at once
  int attribute_queries = 0;
  int identity_queries = 0;
  std::vector<std::string> find_patterns;  // every FindFirst, as shown
  std::vector<unsigned> find_details;      // the details each one asked for
};

State& Platform();
// Back to an empty machine with the defaults above, once the threads the
// program started have ended (hung listings are let go first).
void Reset();
// Whether a listing is hung now, waited for up to five seconds.
bool AListingHangs();
// Whether a listing is hung at this moment.
bool AListingHangsNow();
// Lets the hung listings end (with "not ready"), now and from now on.
void ReleaseHungListings();

// Adds a directory (with its parents) or a file; returns its node.
Node& AddDirectory(const std::string& path,
                   std::uint32_t attributes = platform::kAttributeDirectory);
Node& AddFile(const std::string& path, std::uint64_t size = 0,
              std::uint32_t attributes = platform::kAttributeArchive);
Node& AddFile(const platform::WideText& path, std::uint64_t size = 0);
Node& AddDirectory(const platform::WideText& path);
// Adds a link at |path| to the directory |target|.
Node& AddLink(const std::string& path, const std::string& target);
void Remove(const std::string& path);
// What a search would report for the node at |path|.
platform::FindEntry EntryAt(const std::string& path);
// |entry| as the walk hands a file on, its name as shown |shown|: views
// into both, valid while they stay as they are.
listing::ListedFile Listed(const platform::FindEntry& entry,
                           const std::string& shown);
// The name of |file| as UTF-16: its own units, or its shown bytes widened
// where it is plain.
platform::WideText NameOf(const listing::ListedFile& file);
// The name of |file| as shown.
std::string ShownOf(const listing::ListedFile& file);
// Makes every search of the directory |path| fail with |error|.
void FailSearches(const std::string& path, std::uint32_t error);
// Makes every listing of the directory |path| fail with |error| after its
// first |entries| entries (the "." and ".." entries count).
void FailReading(const std::string& path, std::size_t entries,
                 std::uint32_t error);

// What was written to standard output, split into its CR LF lines.
std::vector<std::string> OutputLines();

// A text in the fake's code page as wide text, and back (strictly).
platform::WideText Wide(const std::string& text);
std::string Ansi(const platform::WideText& text);

// Columns by their letters, as the help names them: D directory, F name,
// Z directory and name together, S size, T time.
std::vector<run::Column> Columns(const std::string& letters);

// A UTC file time from a calendar date and time.
std::uint64_t FileTime(int year, int month, int day, int hour, int minute,
                       int second);

// Runs the whole program on |command_line| with the current fake state and
// returns its exit code; the wide form takes characters of any code page.
int RunWithCommandLine(const std::string& command_line);
int RunWithCommandLine(const platform::WideText& command_line);

}  // namespace fake

#endif  // DIRSWEEP_TESTS_UNIT_FAKE_PLATFORM_H_
