#include "run/parameters.h"

#include "platform/platform.h"

namespace run {

namespace {

bool IsSeparator(char byte) {
  unsigned char value = static_cast<unsigned char>(byte);
  return value >= 0x01 && value <= 0x20;
}

bool loaded = false;
std::vector<std::string> words;  // the program's name, then the parameters
std::string module_file_name;

void Load() {
  if (loaded) return;
  words = SplitCommandLine(platform::CommandLine());
  module_file_name = platform::ModuleFileName();
  loaded = true;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& command_line) {
  std::vector<std::string> result;
  // A NUL byte ends the command line, as it does for the system.
  const char* position = command_line.c_str();
  const char* end = position + command_line.find('\0');
  if (command_line.find('\0') == std::string::npos)
    end = command_line.c_str() + command_line.size();
  for (;;) {
    for (;;) {
      while (position < end && IsSeparator(*position)) ++position;
      if (end - position >= 2 && position[0] == '"' && position[1] == '"')
        position += 2;
      else
        break;
    }
    std::string word;
    bool quoted = false;
    while (position < end && (quoted || !IsSeparator(*position))) {
      if (*position == '"') {
        quoted = !quoted;
        ++position;
        continue;
      }
      const char* next = platform::NextCharacter(position, end);
      word.append(position, next);
      position = next;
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
  if (n == 0) return module_file_name;
  if (n < 0 || n >= static_cast<int>(words.size())) return std::string();
  return words[n];
}

void ResetParameters() {
  loaded = false;
  words.clear();
  module_file_name.clear();
}

}  // namespace run
