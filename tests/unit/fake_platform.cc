#include "fake_platform.h"

#include <algorithm>
#include <stdexcept>

#include "main/program.h"
#include "run/settings.h"

namespace fake {

namespace {

State state;

struct OpenSearch {
  std::vector<platform::FindEntry> entries;
  std::size_t next = 0;
};
std::map<platform::SearchHandle, OpenSearch> searches;
platform::SearchHandle next_handle = 1;

bool IsLead(unsigned char byte) {
  return state.code_page_932 &&
         ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC));
}

std::string Upper(const std::string& text) {
  std::string upper = text;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(upper[i]);
    if (IsLead(byte)) {
      ++i;
    } else if (byte >= 'a' && byte <= 'z') {
      upper[i] = static_cast<char>(byte - 'a' + 'A');
    }
  }
  return upper;
}

// The last backslash of |path| that is not a trail byte, or npos.
std::size_t LastDelimiter(const std::string& path) {
  std::size_t last = std::string::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsLead(static_cast<unsigned char>(path[i])))
      ++i;
    else if (path[i] == '\\')
      last = i;
  }
  return last;
}

std::string WithoutTrailingDelimiters(std::string path) {
  while (path.size() > 2 && LastDelimiter(path) == path.size() - 1)
    path.pop_back();
  return path;
}

std::string Key(const std::string& path) {
  return Upper(WithoutTrailingDelimiters(path));
}

std::string Parent(const std::string& key) {
  std::size_t slash = LastDelimiter(key);
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

std::string LastPart(const std::string& path) {
  std::size_t slash = LastDelimiter(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Matches(const char* pattern, const char* name) {
  if (*pattern == '\0') return *name == '\0';
  if (*pattern == '*') {
    for (const char* rest = name;; ++rest) {
      if (Matches(pattern + 1, rest)) return true;
      if (*rest == '\0') return false;
    }
  }
  if (*name == '\0') return false;
  if (*pattern != '?' && *pattern != *name) return false;
  return Matches(pattern + 1, name + 1);
}

bool NameMatches(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*" || pattern == "*") return true;
  return Matches(Upper(pattern).c_str(), Upper(name).c_str());
}

platform::FindEntry EntryOf(const Node& node, const std::string& name) {
  platform::FindEntry entry;
  entry.name = name;
  entry.attributes = node.attributes;
  entry.size = node.size;
  entry.last_write = node.last_write;
  return entry;
}

Node& Insert(const std::string& path, std::uint32_t attributes) {
  std::string key = Key(path);
  auto found = state.nodes.find(key);
  if (found != state.nodes.end()) return found->second;
  std::string parent = Parent(key);
  if (!parent.empty()) {
    AddDirectory(path.substr(0, Parent(Key(path)).size()));
    state.nodes[parent].children.push_back(key);
  }
  Node& node = state.nodes[key];
  node.name = LastPart(WithoutTrailingDelimiters(path));
  node.attributes = attributes;
  node.last_write = FileTime(2004, 3, 15, 0, 5, 6);
  return node;
}

// Days from 1970-01-01 of a civil date.
std::int64_t DaysFromCivil(int year, int month, int day) {
  year -= month <= 2;
  std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  unsigned day_of_era = year_of_era * 365 + year_of_era / 4 -
                        year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  days += 719468;
  std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  unsigned day_of_era = static_cast<unsigned>(days - era * 146097);
  unsigned year_of_era = (day_of_era - day_of_era / 1460 +
                          day_of_era / 36524 - day_of_era / 146096) / 365;
  unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  unsigned mp = (5 * day_of_year + 2) / 153;
  day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(year_of_era + era * 400 + (month <= 2));
}

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

}  // namespace

State& Platform() { return state; }

void Reset() {
  state = State();
  searches.clear();
  next_handle = 1;
  AddDirectory("C:\\");
  AddDirectory("C:\\work");
}

Node& AddDirectory(const std::string& path, std::uint32_t attributes) {
  return Insert(path, attributes);
}

Node& AddFile(const std::string& path, std::uint64_t size,
              std::uint32_t attributes) {
  Node& node = Insert(path, attributes);
  node.size = size;
  return node;
}

void Remove(const std::string& path) {
  std::string key = Key(path);
  state.nodes.erase(key);
  auto parent = state.nodes.find(Parent(key));
  if (parent != state.nodes.end()) {
    auto& children = parent->second.children;
    children.erase(std::remove(children.begin(), children.end(), key),
                   children.end());
  }
}

std::uint64_t FileTime(int year, int month, int day, int hour, int minute,
                       int second) {
  std::int64_t seconds = DaysFromCivil(year, month, day) * 86400 +
                         hour * 3600 + minute * 60 + second;
  return static_cast<std::uint64_t>((seconds + kSecondsFrom1601To1970) *
                                    kTicksPerSecond);
}

int RunWithCommandLine(const std::string& command_line) {
  state.command_line = command_line;
  run::ResetRunState();
  program::StartUp();
  return program::RunProgram();
}

}  // namespace fake

namespace platform {

using fake::state;

SearchHandle FindFirst(const std::string& pattern, FindEntry& entry) {
  state.find_patterns.push_back(pattern);
  std::size_t slash = fake::LastDelimiter(pattern);
  if (slash == std::string::npos) return kNoSearch;
  if (state.vanished.count(fake::Key(pattern))) return kNoSearch;
  std::string dir_key = fake::Key(pattern.substr(0, slash + 1));
  std::string name_pattern = pattern.substr(slash + 1);
  auto dir = state.nodes.find(dir_key);
  if (dir == state.nodes.end() ||
      !(dir->second.attributes & kAttributeDirectory))
    return kNoSearch;
  fake::OpenSearch search;
  for (const char* dots : {".", ".."})
    if (fake::NameMatches(name_pattern, dots))
      search.entries.push_back(fake::EntryOf(dir->second, dots));
  for (const std::string& child_key : dir->second.children) {
    const fake::Node& child = state.nodes[child_key];
    if (fake::NameMatches(name_pattern, child.name))
      search.entries.push_back(fake::EntryOf(child, child.name));
  }
  if (search.entries.empty()) return kNoSearch;
  entry = search.entries[0];
  search.next = 1;
  SearchHandle handle = fake::next_handle++;
  fake::searches[handle] = search;
  ++state.open_searches;
  return handle;
}

bool FindNext(SearchHandle search, FindEntry& entry) {
  fake::OpenSearch& open = fake::searches.at(search);
  if (open.next >= open.entries.size()) return false;
  entry = open.entries[open.next++];
  return true;
}

void FindClose(SearchHandle search) {
  if (fake::searches.erase(search) == 0)
    throw std::logic_error("search closed twice");
  --state.open_searches;
}

std::uint32_t FileAttributes(const std::string& path) {
  ++state.attribute_queries;
  if (state.unreadable.count(fake::Key(path))) return kInvalidAttributes;
  auto node = state.nodes.find(fake::Key(path));
  return node == state.nodes.end() ? kInvalidAttributes
                                   : node->second.attributes;
}

std::string FullPathName(const std::string& path) {
  if (path.empty()) return std::string();
  std::string absolute;
  if (path.size() >= 2 && path[1] == ':') {
    if (path.size() >= 3 && path[2] == '\\')
      absolute = path;
    else if (fake::Upper(path.substr(0, 2)) ==
             fake::Upper(state.current_directory.substr(0, 2)))
      absolute = state.current_directory + "\\" + path.substr(2);
    else
      absolute = path.substr(0, 2) + "\\" + path.substr(2);
  } else if (path[0] == '\\') {
    absolute = state.current_directory.substr(0, 2) + path;
  } else {
    absolute = state.current_directory + "\\" + path;
  }
  // Resolve . and .. and doubled backslashes; keep a trailing backslash.
  bool trailing = absolute.back() == '\\';
  std::vector<std::string> parts;
  std::size_t start = 3;
  while (start <= absolute.size()) {
    std::size_t end = absolute.find('\\', start);
    if (end == std::string::npos) end = absolute.size();
    std::string part = absolute.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result = absolute.substr(0, 3);
  for (std::size_t i = 0; i < parts.size(); ++i)
    result += parts[i] + (i + 1 < parts.size() ? "\\" : "");
  if (trailing && !parts.empty()) result += '\\';
  return result;
}

std::string CurrentDirectory() { return state.current_directory; }
std::string CommandLine() { return state.command_line; }
std::string ModuleFileName() { return state.module_file_name; }

LeadBytes AnsiLeadBytes() {
  LeadBytes result;
  for (int byte = 0; byte < 256; ++byte)
    result.lead_bytes[byte] = fake::IsLead(static_cast<unsigned char>(byte));
  return result;
}

const char* NextCharacter(const char* position, const char* end) {
  if (position >= end) return end;
  if (fake::IsLead(static_cast<unsigned char>(*position)) &&
      position + 1 < end && position[1] != '\0')
    return position + 2;
  return position + 1;
}

std::string LowerAnsi(const std::string& text) {
  std::string lowered = text;
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(lowered[i]);
    if (fake::IsLead(byte)) {
      ++i;
    } else if (byte >= 'A' && byte <= 'Z') {
      lowered[i] = static_cast<char>(byte - 'A' + 'a');
    }
  }
  return lowered;
}

bool StringsEqual(const std::string& left, const std::string& right) {
  return left == right;
}

std::string ConvertToOem(const std::string& text) { return text; }

int ThousandSeparator(char& first_byte) {
  first_byte = state.thousand_byte;
  return state.thousand_count;
}

bool UtcToLocalFileTime(std::uint64_t utc, std::uint64_t& local) {
  local = utc + static_cast<std::uint64_t>(state.local_offset *
                                           fake::kTicksPerSecond);
  return true;
}

bool FileTimeToDosStamp(std::uint64_t local, std::uint16_t& date,
                        std::uint16_t& time) {
  std::int64_t seconds = static_cast<std::int64_t>(local / fake::kTicksPerSecond) -
                         fake::kSecondsFrom1601To1970;
  std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  std::int64_t of_day = seconds - days * 86400;
  int year, month, day;
  fake::CivilFromDays(days, year, month, day);
  if (year < 1980 || year > 2107) return false;
  date = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  time = static_cast<std::uint16_t>(((of_day / 3600) << 11) |
                                    ((of_day / 60 % 60) << 5) |
                                    (of_day % 60 / 2));
  return true;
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
  if (state.count_only) {
    state.output_count += size;
    return 0;
  }
  state.writes.push_back(size);
  if (state.fail_writes_from != 0 &&
      state.writes.size() >= state.fail_writes_from)
    return state.write_error;
  state.output.append(data, size);
  return 0;
}

void WriteStandardError(const char* data, std::size_t size) {
  state.error_output.append(data, size);
  ++state.error_writes;
}

std::uint32_t ImageOffset(const void*) { return 0x00401A2Bu; }

void ExitProcess(std::uint32_t exit_code) {
  throw std::runtime_error("ExitProcess(" + std::to_string(exit_code) +
                           ") called in a unit test");
}

}  // namespace platform
