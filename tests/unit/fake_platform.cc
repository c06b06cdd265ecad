/*
 * Stands in for the operating system in unit tests: a test builds a tree of files in one shared
 * state, and the platform functions answer from that tree and record how they were called. Nodes
 * are found by key, the upper-case path without a trailing backslash, and a directory lists its
 * children by key in the order they were added. Reset comes between tests; it ends the threads of
 * the last one before it replaces the state. Listings can be set to fail, break off, hang or run
 * slowly for a given directory key. Reader threads share the state with the test, so the calls
 * they make take one recursive lock.
 */
#include "fake_platform.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <new>
#include <thread>
#include <stdexcept>

#include "main/program.h"
#include "platform/posix/file_time.h"
#include "platform/posix/wide_conversion.h"
#include "run/settings.h"

namespace fake {

namespace {

using platform::WideText;

// The calls that reader threads make touch this under |calls|; the functions with which a test
// builds its tree take no lock, so the tree must be complete before readers run.
State state;
// Held by the calls that the walk's reader threads make.
std::recursive_mutex calls;
// The hung listings wait here until Reset lets them go.
std::condition_variable_any hung_released;
// The condition that a hung listing waits on, changed under |calls|. Without it a listing that
// began to hang just after the notification would wait forever.
bool releasing = false;
// The threads the program started, joined by Reset.
std::mutex threads_mutex;
// A std::thread destroyed while still joinable ends the process, so this must be emptied by
// joining. |joined_at_exit| is declared later and so is destroyed first, while the list, the locks
// and the state still exist.
std::vector<std::thread> threads;
void JoinThreads();
// The threads of the last test are joined before the process ends.
struct JoinedAtExit {
  ~JoinedAtExit() { JoinThreads(); }
} joined_at_exit;
// Tells the test's own thread from the readers in ListByPath. Reset sets it again, so Reset must
// be called on the thread that runs the test.
std::thread::id test_thread = std::this_thread::get_id();

// UTF-8 wins when both code page flags are set; IsLead and AnsiCodePage keep the same order, so
// the three must change together.
const char* Charset() {
  if (state.code_page_utf8) return "UTF-8";
  return state.code_page_932 ? "CP932" : "CP1252";
}

// Lead bytes exist only in code page 932: 0x83 opens a two-byte character there, but is a
// character by itself in 1252. UTF-8 has none in this sense.
bool IsLead(unsigned char byte) {
  return state.code_page_932 && !state.code_page_utf8 &&
         ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC));
}

// Folds ASCII letters only, so names that differ in the case of an accented letter are different
// keys. The length stays the same, which Insert relies on.
WideText Upper(const WideText& text) {
  WideText upper = text;
  for (char16_t& unit : upper)
    if (unit >= u'a' && unit <= u'z') unit = unit - u'a' + u'A';
  return upper;
}

// Stops at two characters so that a drive keeps its colon: "C:\" becomes "C:", the key under which
// the root is stored.
WideText WithoutTrailingDelimiters(WideText path) {
  while (path.size() > 2 && path.back() == u'\\') path.pop_back();
  return path;
}

WideText Key(const WideText& path) {
  return Upper(WithoutTrailingDelimiters(path));
}

// Gives an empty text for a key without a backslash, such as "C:". This is what ends the recursion
// in Insert.
WideText Parent(const WideText& key) {
  std::size_t slash = key.rfind(u'\\');
  return slash == WideText::npos ? WideText() : key.substr(0, slash);
}

WideText LastPart(const WideText& path) {
  std::size_t slash = path.rfind(u'\\');
  return slash == WideText::npos ? path : path.substr(slash + 1);
}

// The key of the node that |key| leads to, links on the way followed.
WideText Resolve(const WideText& key) {
  // A tree without links needs no walk through the names, which keeps very deep paths cheap.
  if (!state.has_links) return key;
  WideText resolved;
  std::size_t start = 0;
  while (start <= key.size()) {
    std::size_t end = key.find(u'\\', start);
    if (end == WideText::npos) end = key.size();
    WideText part = key.substr(start, end - start);
    // Each name is added to what the names before it resolved to, so a link in the middle carries
    // the rest along: with C:\L leading to C:\WORK, the key C:\L\A becomes C:\WORK\A.
    resolved = resolved.empty() ? part : resolved + u'\\' + part;
    // A link may lead to another link. The limit ends a ring of links, which would otherwise loop
    // forever; after 40 hops the walk goes on from the key it has reached.
    for (int hops = 0; hops < 40; ++hops) {
      auto node = state.nodes.find(resolved);
      if (node == state.nodes.end() || node->second.link_target.empty()) break;
      resolved = node->second.link_target;
    }
    start = end + 1;
  }
  return resolved;
}

// Follows links, so the node of a link's target is returned and not that of the link. Null means
// that nothing is there.
const Node* Find(const WideText& path) {
  auto node = state.nodes.find(Resolve(Key(path)));
  return node == state.nodes.end() ? nullptr : &node->second;
}

// "*" any run of characters, "?" one; backtracking only to the last star,
// so a pattern of many stars costs no more than one.
bool Matches(const char16_t* pattern, const char16_t* name) {
  // |star| is the pattern just after the last star, |resume| the place in the name where that
  // star's run now ends. With "A*C" and "ABCC" the run is first empty, grows over "B", matches the
  // first "C", finds the name not used up, grows over that "C" too and matches the last one.
  const char16_t* star = nullptr;
  const char16_t* resume = nullptr;
  while (*name != u'\0') {
    if (*pattern == u'*') {
      star = ++pattern;
      resume = name;
    } else if (*pattern == u'?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      // On a mismatch the last star takes one more character and the rest of the pattern is tried
      // again from there.
      pattern = star;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == u'*') ++pattern;
  // The name is used up here, so only stars, which match nothing as well, may be left in the
  // pattern.
  return *pattern == u'\0';
}

bool NameMatches(const WideText& pattern, const WideText& name) {
  // "*.*" also matches names without a dot, as on Windows; Matches alone would ask for one.
  if (pattern == u"*.*" || pattern == u"*") return true;
  return Matches(Upper(pattern).c_str(), Upper(name).c_str());
}

// Whether |name| is plain (FindEntry::plain_name), told as the POSIX
// search tells it, so that the walk's tests take its shortcut too.
bool IsPlain(const WideText& name) {
  for (char16_t unit : name)
    if (unit < 0x20 || unit >= 0x80 ||
        WideText(u"\\*?\"<>|").find(unit) != WideText::npos)
      return false;
  return true;
}

platform::FindEntry EntryOf(const Node& node, const WideText& name) {
  platform::FindEntry entry;
  entry.name = name;
  entry.plain_name = IsPlain(name);
  entry.attributes = node.attributes;
  // Hides the link from the listing: the entry looks like an ordinary directory, and that it is a
  // link comes out only when it is opened.
  if (node.listed_as_directory)
    entry.attributes &= ~platform::kAttributeReparsePoint;
  entry.size = node.size;
  entry.last_write = node.last_write;
  return entry;
}

Node& Insert(const WideText& path, std::uint32_t attributes) {
  WideText key = Key(path);
  auto found = state.nodes.find(key);
  // A path added twice gives the node that is already there, with its old attributes; the ones
  // passed are ignored, and the parent does not list it twice.
  if (found != state.nodes.end()) return found->second;
  WideText parent = Parent(key);
  if (!parent.empty()) {
    // Missing parents are made first, from the path as written so that they keep their case. The
    // key's length can cut the path because upper-casing does not change it.
    Insert(path.substr(0, parent.size()), platform::kAttributeDirectory);
    state.nodes[parent].children.push_back(key);
  }
  Node& node = state.nodes[key];
  node.name = LastPart(WithoutTrailingDelimiters(path));
  node.attributes = attributes;
  // A fixed time, so that expected output does not depend on when the test runs.
  node.last_write = FileTime(2004, 3, 15, 0, 5, 6);
  return node;
}

constexpr char16_t kLongPathPrefix[] = u"\\\\?\\";

bool HasLongPathPrefix(const WideText& path) {
  return path.compare(0, 4, kLongPathPrefix) == 0;
}

// Days from 1970-01-01 of a civil date.
std::int64_t DaysFromCivil(int year, int month, int day) {
  // The year is counted from March, which puts the leap day at its end: January and February
  // belong to the year before. For 1970-01-01 the year is 1969, era 4, year of era 369, day of
  // year 306 and day of era 135080; 4 * 146097 + 135080 - 719468 gives 0.
  year -= month <= 2;
  std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  unsigned day_of_era = year_of_era * 365 + year_of_era / 4 -
                        year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

}  // namespace

// Handed out without a lock, for setting up before a run and looking at the results after it.
State& Platform() { return state; }

namespace {

// Lets the hung listings go and waits for every thread started to end.
void JoinThreads() {
  // Must come before the joins, since a thread stuck in a hung listing would never end.
  ReleaseHungListings();
  std::vector<std::thread> ended;
  {
    std::lock_guard<std::mutex> lock(threads_mutex);
    // The list is taken out under its lock and joined without it, so that a thread still running
    // can call StartDetachedThread without blocking against this one.
    ended.swap(threads);
  }
  for (std::thread& thread : ended) thread.join();
}

}  // namespace

void Reset() {
  // Done before |calls| is taken: the threads need that lock to finish their listings, so joining
  // them while holding it would deadlock.
  JoinThreads();
  std::lock_guard<std::recursive_mutex> lock(calls);
  // JoinThreads left this true; unless it is cleared, no listing of the next test would hang.
  releasing = false;
  test_thread = std::this_thread::get_id();
  // Nodes that the Add functions returned by reference are gone after this.
  state = State();
  AddDirectory("C:\\");
  AddDirectory("C:\\work");
}

void ReleaseHungListings() {
  std::lock_guard<std::recursive_mutex> lock(calls);
  releasing = true;
  hung_released.notify_all();
}

bool AListingHangsNow() {
  std::lock_guard<std::recursive_mutex> lock(calls);
  return state.hung_now > 0;
}

bool AListingHangs() {
  // Polls for at least five seconds in all. The lock is dropped before each sleep so that a reader
  // can get into its listing.
  for (int i = 0; i < 5000; ++i) {
    {
      std::lock_guard<std::recursive_mutex> lock(calls);
      if (state.hung_now > 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

std::vector<std::string> OutputLines() {
  std::vector<std::string> lines;
  const std::string& out = state.output;
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = out.find("\r\n", start);
    lines.push_back(out.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Converts by the code page set at this moment, so a test must choose the code page before it adds
// names outside ASCII.
platform::WideText Wide(const std::string& text) {
  return posix::WideFromBytes(text, Charset());
}

std::string Ansi(const platform::WideText& text) {
  return posix::BytesFromWide(text, Charset(), false);
}

// Missing parents are added too. The node is returned by reference so that a test can change its
// other fields.
Node& AddDirectory(const std::string& path, std::uint32_t attributes) {
  return Insert(Wide(path), attributes);
}

Node& AddDirectory(const platform::WideText& path) {
  return Insert(path, platform::kAttributeDirectory);
}

Node& AddFile(const std::string& path, std::uint64_t size,
              std::uint32_t attributes) {
  Node& node = Insert(Wide(path), attributes);
  node.size = size;
  return node;
}

Node& AddFile(const platform::WideText& path, std::uint64_t size) {
  Node& node = Insert(path, platform::kAttributeArchive);
  node.size = size;
  return node;
}

Node& AddLink(const std::string& path, const std::string& target) {
  Node& node = Insert(Wide(path), platform::kAttributeDirectory |
                                      platform::kAttributeReparsePoint);
  // The target is stored as a key and need not exist. Resolve looks links up by exactly this form.
  node.link_target = Key(Wide(target));
  // Resolve skips its walk while this is false, so a link put into a node by hand must set it as
  // well.
  state.has_links = true;
  return node;
}

void Remove(const std::string& path) {
  // The key is not resolved, so a link is removed itself and its target stays.
  WideText key = Key(Wide(path));
  state.nodes.erase(key);
  auto parent = state.nodes.find(Parent(key));
  if (parent != state.nodes.end()) {
    auto& children = parent->second.children;
    // The parent's list must lose the key too, since a listing looks up a node for each child key
    // it finds there.
    children.erase(std::remove(children.begin(), children.end(), key),
                   children.end());
  }
}

platform::FindEntry EntryAt(const std::string& path) {
  // Throws std::out_of_range when the path was never added. Links are not followed: the entry
  // describes the link.
  const Node& node = state.nodes.at(Key(Wide(path)));
  return EntryOf(node, node.name);
}

listing::ListedFile Listed(const platform::FindEntry& entry,
                           const std::string& shown) {
  listing::ListedFile file;
  // The file only points into |shown| and |entry|, so both must outlive it.
  file.shown = shown.data();
  file.shown_size = shown.size();
  file.plain_name = entry.plain_name;
  if (!entry.plain_name) file.name = entry.name.data();
  file.name_size = entry.name.size();
  file.size = entry.size;
  file.last_write = entry.last_write;
  file.attributes = entry.attributes;
  return file;
}

platform::WideText NameOf(const listing::ListedFile& file) {
  if (!file.plain_name) return platform::WideText(file.name, file.name_size);
  // A plain name is ASCII, so each byte widens to one unit. This holds only where |shown| is the
  // bare name without a directory.
  return platform::WideText(file.shown, file.shown + file.shown_size);
}

std::string ShownOf(const listing::ListedFile& file) {
  return std::string(file.shown, file.shown_size);
}

void FailSearches(const std::string& path, std::uint32_t error) {
  // Listings look errors up by the resolved key, so for a directory reached through a link the
  // error must be set on the link's target.
  state.search_errors[Key(Wide(path))] = error;
}

std::vector<run::Column> Columns(const std::string& letters) {
  std::vector<run::Column> columns;
  // The columns keep the order of the letters, and a letter given twice gives the column twice.
  for (char letter : letters) {
    switch (letter) {
      case 'D': columns.push_back(run::Column::kDirectory); break;
      case 'F': columns.push_back(run::Column::kName); break;
      case 'Z': columns.push_back(run::Column::kPathAndName); break;
      case 'S': columns.push_back(run::Column::kSize); break;
      case 'T': columns.push_back(run::Column::kTime); break;
      default: throw std::invalid_argument("no such column");
    }
  }
  return columns;
}

void FailReading(const std::string& path, std::size_t entries,
                 std::uint32_t error) {
  // |entries| is how many entries are handed over before the error, with "." and ".." counted
  // where the pattern matches them.
  state.read_errors[Key(Wide(path))] = {entries, error};
}

std::uint64_t FileTime(int year, int month, int day, int hour, int minute,
                       int second) {
  struct timespec time = {};
  time.tv_sec = static_cast<time_t>(DaysFromCivil(year, month, day) * 86400 +
                                    hour * 3600 + minute * 60 + second);
  return posix::FileTimeOf(time);
}

int RunWithCommandLine(const platform::WideText& command_line) {
  // CommandLine prefers this text when it is not empty, which is why the other overload clears it.
  state.wide_command_line = command_line;
  // Comes before StartUp, so that nothing of an earlier run in the same process is left when the
  // program starts.
  run::ResetRunState();
  program::StartUp();
  return program::RunProgram();
}

int RunWithCommandLine(const std::string& command_line) {
  state.command_line = command_line;
  state.wide_command_line.clear();
  run::ResetRunState();
  program::StartUp();
  return program::RunProgram();
}

}  // namespace fake

namespace platform {

using fake::state;

// The listing by the whole path, as every listing of the fake is made.
std::uint32_t ListByPath(const WideText& directory, const WideText& pattern,
                         unsigned details, EntryList& list,
                         const WideText* opened = nullptr);

// A directory held: its key, counted while held.
struct HeldDirectory {
  // The count falls when the last shared pointer to the hold goes. A hold kept over a Reset would
  // be counted off the new state, so it must be dropped before.
  explicit HeldDirectory(WideText held_key) : key(std::move(held_key)) {
    std::lock_guard<std::recursive_mutex> lock(fake::calls);
    state.most_holds = std::max(state.most_holds, ++state.holds);
  }
  ~HeldDirectory() {
    std::lock_guard<std::recursive_mutex> lock(fake::calls);
    --state.holds;
  }
  WideText key;
};

namespace {

// What a system gives for a link met on the way down from a held
// directory (ERROR_CANT_RESOLVE_FILENAME).
constexpr std::uint32_t kErrorLinkOnTheWay = 1921;

// The identity of the node |key|, as DirectoryIdentity gives it.
FileIdentity IdentityOf(const WideText& key) {
  FileIdentity identity;
  identity.volume = 7;
  // Made from the key alone, so two paths that resolve to the same node get the same identity.
  // Setting a bit keeps the number from being zero.
  identity.file = std::hash<WideText>()(key) | 2;
  return identity;
}

// Whether the node |key| is a link when a listing opens it, and where it
// leads then.
bool LinkWhenOpened(const WideText& key, WideText& target) {
  // |opened_as| plays a directory that turns into a link between being seen and being opened. It
  // goes before the node, and FileAttributes and DirectoryIdentity do not look at it.
  auto swapped = state.opened_as.find(key);
  if (swapped != state.opened_as.end()) {
    target = swapped->second;
    return true;
  }
  auto node = state.nodes.find(key);
  if (node == state.nodes.end() || node->second.link_target.empty())
    return false;
  target = fake::Resolve(key);
  return true;
}

// The node that a listing of |unresolved| (a key) opens as |start| says,
// or the error that stops it: down from the held directory name by name,
// no link on the way followed, or by the path; the last name refused or
// followed where it is a link. Under the fake's lock.
std::uint32_t Opened(const WideText& unresolved, const ListingStart& start,
                     WideText& opened) {
  WideText target;
  if (!start.from) {
    if (start.refuse_link && LinkWhenOpened(unresolved, target))
      return kErrorBecameLink;
    // Opening by the path follows links at every level, unlike the way down from a held directory
    // below.
    opened = state.opened_as.count(unresolved) ? state.opened_as[unresolved]
                                               : fake::Resolve(unresolved);
    state.listed_by_path.push_back(opened);
    return 0;
  }
  // With an empty name the loop does not run and the held directory itself is opened. Held C:\WORK
  // with the name "sub\a" goes to C:\WORK\SUB and then to C:\WORK\SUB\A.
  opened = start.from->key;
  // Names are looked up on the way only where one may be a link: a chain
  // thousands deep costs one key a listing, not one for each name.
  bool may_link = state.has_links || !state.opened_as.empty();
  std::size_t begin = 0;
  while (!start.name.empty() && begin <= start.name.size()) {
    std::size_t end = start.name.find(u'\\', begin);
    if (end == WideText::npos) end = start.name.size();
    opened += u'\\';
    // Upper-cased unit by unit into |opened|, by the same rule as Upper, so that the result is a
    // key.
    for (std::size_t at = begin; at < end; ++at) {
      char16_t unit = start.name[at];
      opened += unit >= u'a' && unit <= u'z' ? unit - u'a' + u'A' : unit;
    }
    bool last = end == start.name.size();
    if (may_link && LinkWhenOpened(opened, target)) {
      if (!last) return kErrorLinkOnTheWay;
      if (start.refuse_link) return kErrorBecameLink;
      opened = target;
    }
    begin = end + 1;
  }
  // Keeps where the path leads beside what was really opened, so that a test can compare the two.
  // Openings that were stopped do not get here.
  state.listing_starts.emplace_back(fake::Resolve(unresolved), opened);
  state.start_names.push_back(start.name);
  return 0;
}

}  // namespace

std::uint32_t ListEntries(const WideText& directory, const WideText& pattern,
                          unsigned details, EntryList& list,
                          const ListingStart& start) {
  // Cleared first, so that a listing that fails early leaves no entries of the one before.
  ClearEntries(list);
  WideText opened;
  if (fake::HasLongPathPrefix(directory)) {
    // Held only while the directory is opened. |admit| runs without it, and ListByPath takes it
    // anew because a hung listing must be able to give it up entirely.
    std::lock_guard<std::recursive_mutex> lock(fake::calls);
    if (std::uint32_t error =
            Opened(fake::Key(directory.substr(4)), start, opened))
      return error;
  }
  // Decided on what was opened, as a backend decides on its descriptor.
  if (start.admit && !opened.empty() && !(*start.admit)(IdentityOf(opened)))
    return kErrorNotAdmitted;
  std::uint32_t error =
      ListByPath(directory, pattern, details, list,
                 opened.empty() ? nullptr : &opened);
  // A directory where nothing matched the pattern was opened all the same, so it is held too and
  // its subdirectories can be reached from it.
  if (start.hold && (error == 0 || error == kErrorFileNotFound))
    *start.hold = std::make_shared<const HeldDirectory>(opened);
  return error;
}

// The directory |opened| (a key) where the listing opened one, else the
// one the path leads to.
std::uint32_t ListByPath(const WideText& directory, const WideText& pattern,
                         unsigned details, EntryList& list,
                         const WideText* opened) {
  std::unique_lock<std::recursive_mutex> lock(fake::calls);
  // Recorded before the checks, so listings that fail below are counted as well.
  state.find_patterns.push_back(fake::Ansi(directory + pattern));
  state.find_details.push_back(details);
  // The directory must come in the long form and end in a backslash, since the pattern is appended
  // to it directly.
  if (!fake::HasLongPathPrefix(directory) || directory.back() != u'\\')
    return kErrorPathNotFound;
  WideText dir_key =
      opened ? *opened : fake::Resolve(fake::Key(directory.substr(4)));
  // Lets a test see which directories were listed away from its own thread.
  if (std::this_thread::get_id() != fake::test_thread)
    state.listed_on_readers.insert(dir_key);
  auto failing = state.search_errors.find(dir_key);
  if (failing != state.search_errors.end()) return failing->second;
  auto dir = state.nodes.find(dir_key);
  if (dir == state.nodes.end() ||
      !(dir->second.attributes & kAttributeDirectory))
    return kErrorPathNotFound;
  std::vector<FindEntry> entries;
  // "." and ".." come first and carry the directory's own attributes and time. With "*" even an
  // empty directory therefore gives two entries.
  for (const char16_t* dots : {u".", u".."})
    if (fake::NameMatches(pattern, dots))
      entries.push_back(fake::EntryOf(dir->second, dots));
  for (const WideText& child_key : dir->second.children) {
    const fake::Node& child = state.nodes[child_key];
    if (!fake::NameMatches(pattern, child.name)) continue;
    entries.push_back(fake::EntryOf(child, child.name));
    auto status = state.status_errors.find(child_key);
    // The error shows only when sizes or times are asked for. The entry is then emptied except for
    // its name, so nothing can be taken from a node whose status failed.
    if (status != state.status_errors.end() && (details & kSizesAndTimes)) {
      entries.back() = FindEntry();
      entries.back().name = child.name;
      entries.back().status_error = status->second;
    }
  }
  if (entries.empty()) return kErrorFileNotFound;
  std::size_t limit = entries.size();
  std::uint32_t error = 0;
  auto breaking = state.read_errors.find(dir_key);
  // A directory with three children listed by "*" has five entries; a break after 3 hands over
  // ".", ".." and the first child and then returns the error. A break at or beyond the end has no
  // effect.
  if (breaking != state.read_errors.end() &&
      breaking->second.first < entries.size()) {
    limit = breaking->second.first;
    error = breaking->second.second;
  }
  ++state.open_searches;
  state.most_open_searches =
      std::max(state.most_open_searches, state.open_searches);
  // Counts the search off on each way out, exceptions included. It locks again because the lock
  // may already have been released; where it is still held, the recursive mutex allows it.
  struct Closer {
    ~Closer() {
      std::lock_guard<std::recursive_mutex> lock(fake::calls);
      --state.open_searches;
    }
  } closer;
  // Thrown after the search was counted as open, so a test can check that the count returns to its
  // old value.
  if (state.out_of_memory_in.count(dir_key)) throw std::bad_alloc();
  if (state.out_of_memory_on_readers.count(dir_key) &&
      std::this_thread::get_id() != fake::test_thread)
    throw std::bad_alloc();
  // Erasing makes this fail once: the first listing gets the error and a second try goes through.
  if (state.too_many_open_once.erase(dir_key)) return kErrorTooManyOpenFiles;
  // Waiting gives up |calls| only if this thread holds it once, so no caller may hold it while
  // listing. Once let go, the listing ends with an error and an empty list.
  if (state.hung_listings.count(dir_key)) {
    ++state.hung_now;
    while (!fake::releasing) fake::hung_released.wait(lock);
    --state.hung_now;
    return 21;  // not ready
  }
  auto slow = state.slow_listings.find(dir_key);
  // The list is filled without the lock, as it would be on another
  // thread.
  lock.unlock();
  if (slow != state.slow_listings.end())
    std::this_thread::sleep_for(std::chrono::milliseconds(slow->second));
  // |entries| are copies, so they can be read without the lock. What was read before a break stays
  // in the list beside the error.
  for (std::size_t i = 0; i < limit; ++i) AppendEntry(list, entries[i]);
  return error;
}

bool AttributesCostARequestEach() {
  return state.attributes_cost_a_request_each;
}

bool PatternMatchesByName(const WideText& pattern) {
  return state.matches_by_name || pattern == u"*" || pattern == u"*.*";
}

bool PatternMatches(const WideText& name, const WideText& pattern) {
  return fake::NameMatches(pattern, name);
}

WideText SystemPath(const WideText& path) {
  if (fake::HasLongPathPrefix(path)) return path;
  // Turns C:\work into \\?\C:\work; a path that already has the prefix is left alone, so it is not
  // put on twice.
  return fake::kLongPathPrefix + path;
}

std::uint32_t FileAttributes(const WideText& path) {
  std::lock_guard<std::recursive_mutex> lock(fake::calls);
  // Queries are counted even when they fail, so that a test can hold the program to a number of
  // them.
  ++state.attribute_queries;
  if (!fake::HasLongPathPrefix(path)) return kInvalidAttributes;
  // Links are followed, so the attributes are those of the target, while a listing gives those of
  // the link itself.
  const fake::Node* node = fake::Find(path.substr(4));
  return node == nullptr ? kInvalidAttributes : node->attributes;
}

bool DirectoryIdentity(const WideText& path, FileIdentity& identity) {
  std::lock_guard<std::recursive_mutex> lock(fake::calls);
  ++state.identity_queries;
  if (!fake::HasLongPathPrefix(path)) return false;
  WideText key = fake::Resolve(fake::Key(path.substr(4)));
  auto node = state.nodes.find(key);
  if (node == state.nodes.end()) return false;
  identity = IdentityOf(key);
  return true;
}

namespace {

// GetFullPathName's rules, as far as the tests need them.
WideText Expand(const WideText& path, const WideText& current) {
  // First the path is made absolute. With C:\work current, "C:a" gives C:\work\a, "\a" gives C:\a,
  // and "D:a" on another drive starts at that drive's root. |path| must not be empty, which
  // FullPathName sees to.
  WideText absolute;
  if (path.size() >= 2 && path[1] == u':') {
    if (path.size() >= 3 && path[2] == u'\\')
      absolute = path;
    else if (fake::Upper(path.substr(0, 2)) ==
             fake::Upper(current.substr(0, 2)))
      absolute = current + u"\\" + path.substr(2);
    else
      absolute = path.substr(0, 2) + u"\\" + path.substr(2);
  } else if (path[0] == u'\\') {
    absolute = current.substr(0, 2) + path;
  } else {
    absolute = current + u"\\" + path;
  }
  // Resolve . and .. and doubled backslashes; keep a trailing backslash;
  // drop trailing dots and blanks of the last component.
  bool trailing = absolute.back() == u'\\';
  std::vector<WideText> parts;
  // Starts behind "C:\". For C:\work\sub\..\a. the parts are "work" and "sub", ".." takes "sub"
  // away, "a." follows and loses its dot below, which leaves C:\work\a.
  std::size_t start = 3;
  while (start <= absolute.size()) {
    std::size_t end = absolute.find(u'\\', start);
    if (end == WideText::npos) end = absolute.size();
    WideText part = absolute.substr(start, end - start);
    if (part == u"..") {
      // At the root there is nothing left to take away, so further ".." stay there.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  if (!trailing && !parts.empty()) {
    WideText& last = parts.back();
    while (!last.empty() && (last.back() == u'.' || last.back() == u' '))
      last.pop_back();
  }
  WideText result = absolute.substr(0, 3);
  for (std::size_t i = 0; i < parts.size(); ++i)
    result += parts[i] + (i + 1 < parts.size() ? u"\\" : u"");
  if (trailing && !parts.empty()) result += u'\\';
  return result;
}

}  // namespace

WideText FullPathName(const WideText& path) {
  if (path.empty()) return WideText();
  if (fake::HasLongPathPrefix(path)) return path;
  return Expand(path, fake::Wide(state.current_directory));
}

WideText CurrentDirectory() { return fake::Wide(state.current_directory); }
WideText CommandLine() {
  if (!state.wide_command_line.empty()) return state.wide_command_line;
  return fake::Wide(state.command_line);
}
WideText ModuleFileName() { return fake::Wide(state.module_file_name); }
bool SplitArguments(std::vector<WideText>& arguments) {
  // Without arguments set by the test the split counts as failed and |arguments| is left
  // untouched.
  if (state.arguments.empty()) return false;
  arguments = state.arguments;
  return true;
}

std::string ToAnsi(const WideText& text, bool& lossless) {
  std::lock_guard<std::recursive_mutex> lock(fake::calls);
  return posix::BytesFromWide(text, fake::Charset(), false, &lossless);
}

LeadBytes AnsiLeadBytes() {
  LeadBytes result;
  for (int byte = 0; byte < 256; ++byte)
    result.lead_bytes[byte] = fake::IsLead(static_cast<unsigned char>(byte));
  return result;
}

std::string LowerAnsi(const std::string& text) {
  std::string lowered = text;
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(lowered[i]);
    if (fake::IsLead(byte)) {
      // Skips the second byte, which may look like a letter: in code page 932 the pair 0x83 0x41
      // stays as it is, while a single 0x41 becomes 0x61.
      ++i;
    } else if (byte >= 'A' && byte <= 'Z') {
      lowered[i] = static_cast<char>(byte - 'A' + 'a');
    }
  }
  return lowered;
}

// Covers ASCII and the Latin-1 capitals, whose small letters lie 0x20 higher. 0xD7 is the
// multiplication sign, which has no small form. Upper knows ASCII only, so the two are not each
// other's reverse.
WideText LowerWide(const WideText& text) {
  WideText lowered = text;
  for (char16_t& unit : lowered)
    if ((unit >= u'A' && unit <= u'Z') || (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7))
      unit = unit + 0x20;
  return lowered;
}

bool StringsEqual(const WideText& left, const WideText& right) {
  return left == right;
}

bool SameOrdinalIgnoringCase(const WideText& left, const WideText& right) {
  return fake::Upper(left) == fake::Upper(right);
}

int ThousandSeparatorWide(char16_t& first_unit) {
  first_unit = state.thousand_unit;
  return state.thousand_count;
}

std::uint32_t FinishOutput(OutputHandle) { return 0; }

double HeldOutputSeconds(OutputHandle) { return state.held_output_seconds; }

std::size_t GatheredOutputSize(OutputHandle) {
  return state.gathered_output_size;
}

double MonotonicSeconds() {
  // The time stands still unless the test changes it; counting the reads shows how often the
  // program asks.
  ++state.clock_reads;
  return state.monotonic_seconds;
}

// Standard output is handle 1, standard error handle 2.
bool IsConsole(OutputHandle handle) {
  return handle == 1 ? state.console : state.error_console;
}

CodePage AnsiCodePage() {
  if (state.code_page_utf8) return kUtf8CodePage;
  return state.code_page_932 ? 932 : 1252;
}

bool SystemIsJapanese() { return state.code_page_932; }

OutputHandle StandardErrorHandle() { return 2; }

// Each text decoded by its page as the console would; a byte that is no
// whole character shows as an escape (U+DC80 + byte), so a split shows.
std::uint32_t WriteConsoleText(OutputHandle handle, const PagedText* texts,
                               std::size_t count) {
  std::u16string wide;
  for (std::size_t i = 0; i < count; ++i) {
    const char* charset = texts[i].code_page == kJapaneseCodePage ? "CP932"
                          : texts[i].code_page == kUtf8CodePage   ? "UTF-8"
                                                                  : fake::Charset();
    wide += posix::WideFromBytes(std::string(texts[i].data, texts[i].size),
                                 charset);
  }
  // Handles other than 1 go to the error console and are left out of |writes|.
  if (handle != 1) {
    if (state.error_write_error != 0) return state.error_write_error;
    state.error_console_output += wide;
    return 0;
  }
  // Counted in UTF-16 units here, while WriteOutput counts bytes in the same list.
  state.writes.push_back(wide.size());
  state.console_output += wide;
  return 0;
}

std::string ConvertToOem(const std::string& text) { return text; }

int ThousandSeparator(char& first_byte) {
  first_byte = state.thousand_byte;
  return state.thousand_count;
}

bool UtcToLocalFileTime(std::uint64_t utc, std::uint64_t& local) {
  return posix::ShiftFileTime(utc, state.local_offset, local);
}

// Packed as the POSIX backend packs it, into the words Windows gives: one
// packing, checked on its own by the backend's tests.
bool FileTimeToDosStamp(std::uint64_t local, std::uint16_t& date,
                        std::uint16_t& time) {
  return posix::DosStampOf(local, date, time);
}

bool StandardOutput(OutputHandle& handle, std::uint32_t& error) {
  if (!state.output_available) {
    error = 6;
    return false;
  }
  handle = 1;
  return true;
}

OutputKind KindOf(OutputHandle) { return state.output_kind; }

void CloseOutput(OutputHandle) {}

std::uint32_t WriteOutput(OutputHandle, const char* data, std::size_t size) {
  // For output too large to keep: only the bytes are added up, and neither the failing writes
  // below nor |writes| come into play.
  if (state.count_only) {
    state.output_count += size;
    return 0;
  }
  // Recorded before the check, so |fail_writes_from| counts from 1 and includes the failing write:
  // with 2 the first write goes through, and the second and all later ones fail without adding to
  // |output|.
  state.writes.push_back(size);
  if (state.fail_writes_from != 0 &&
      state.writes.size() >= state.fail_writes_from) {
    // Makes the failure come while a reader is stuck in a listing. No lock is held here, so the
    // reader can get that far.
    if (state.failing_write_waits_for_a_hang) fake::AListingHangs();
    return state.write_error;
  }
  state.output.append(data, size);
  return 0;
}

std::uint32_t WriteStandardError(const char* data, std::size_t size) {
  ++state.error_writes;
  if (state.error_write_error != 0) return state.error_write_error;
  state.error_output.append(data, size);
  return 0;
}

int ProcessorsAvailable() { return state.processors; }

std::uint32_t ImageOffset(const void*) { return 0x00401A2Bu; }

bool EnvironmentVariable(const char* name, std::string& value) {
  auto found = state.environment.find(name);
  if (found == state.environment.end()) return false;
  value = found->second;
  return true;
}

void StartProcess() {}

void StartThread() {}

bool ListingsOverlap() { return state.listings_overlap; }

int DescriptorsToSpare() { return state.descriptors_to_spare; }

void MakeRoomForDescriptors(int count) {
  std::lock_guard<std::recursive_mutex> lock(fake::calls);
  state.descriptor_room = count;
  // Remembers how many threads had started by then, so that a test can check that room was made
  // before the readers began.
  state.threads_before_room = state.threads_started;
}

void SpinPause() {}

double ThreadProcessorSeconds() {
  ++state.processor_readings;
  struct timespec used;
  // The real processor time of the calling thread, unlike MonotonicSeconds, so a test cannot
  // expect a fixed value.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) + used.tv_nsec * 1e-9;
}

// A thread of the fake's own, so that Reset can wait for it to end: the
// next test's state must not be the one a reader of this test still sees.
bool StartDetachedThread(void (*run)(void*), void* argument, std::size_t) {
  std::lock_guard<std::mutex> lock(fake::threads_mutex);
  // A thread that cannot be started, or for which the list cannot grow, is reported as false, and
  // |threads_started| does not rise.
  try {
    fake::threads.emplace_back(run, argument);
  } catch (...) {
    return false;
  }
  std::lock_guard<std::recursive_mutex> calls(fake::calls);
  ++state.threads_started;
  return true;
}

void ExitProcess(std::uint32_t exit_code) {
  // An exception lets the test fail with a message, where really exiting would end the whole test
  // process.
  throw std::runtime_error("ExitProcess(" + std::to_string(exit_code) +
                           ") called in a unit test");
}

}  // namespace platform
