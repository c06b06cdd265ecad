/*
 * Turns the process's byte arguments into UTF-16 parameters, either as a list or as one quoted
 * line. Both forms start with the same word, the executable's path in DOS form, and convert the
 * rest by the state's charset. The list drops empty arguments while the line keeps them as a pair
 * of quotes, so their counts can differ.
 */
#include "platform/posix/command_line.h"

#include <unistd.h>

#include "platform/posix/unix_path.h"
#include "platform/posix/wide_conversion.h"

namespace posix {

namespace {

// The Windows path limit in UTF-16 units: the longest module file name
// Wine gives back.
constexpr std::size_t kMaxPath = 260;

}  // namespace

std::u16string ModuleFileNameOf(const ProcessState& state) {
  std::vector<char> buffer(4096);
  // readlink adds no NUL, so the returned length alone bounds the name.
  ssize_t length =
      readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  std::string unix_path;
  if (length > 0) {
    unix_path.assign(buffer.data(), static_cast<std::size_t>(length));
  } else if (!state.arguments.empty()) {
    // Without a readable link, the name the program was started by stands in.
    unix_path = state.arguments[0];
  }
  std::u16string dos = DosPathOf(unix_path, state.names);
  if (dos.size() > kMaxPath) dos.resize(kMaxPath);
  return dos;
}

std::vector<std::u16string> ArgumentsOf(const ProcessState& state) {
  std::vector<std::u16string> words;
  words.push_back(ModuleFileNameOf(state));
  for (std::size_t i = 1; i < state.arguments.size(); ++i)
    if (!state.arguments[i].empty())
      words.push_back(WideFromBytes(state.arguments[i], state.names.charset));
  return words;
}

// Joined as UTF-16, so a second byte of a double-byte character is never
// taken for a backslash.
std::u16string CommandLineOf(const ProcessState& state) {
  std::vector<std::u16string> words;
  words.push_back(ModuleFileNameOf(state));
  for (std::size_t i = 1; i < state.arguments.size(); ++i)
    words.push_back(WideFromBytes(state.arguments[i], state.names.charset));
  std::u16string line;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::u16string& word = words[i];
    bool quote = i == 0 || word.empty() ||
                 word.find_first_of(u" \t", 0, 2) != std::u16string::npos;
    bool escape = quote || word.find(u'"') != std::u16string::npos;
    if (i > 0) line += u' ';
    if (quote) line += u'"';
    std::size_t backslashes = 0;
    for (char16_t c : word) {
      // The run's n backslashes are already in the line, so n + 1 more make 2n + 1 before the
      // quote: a\"b becomes a\\\"b.
      if (escape && c == u'"') line.append(backslashes + 1, u'\\');
      backslashes = c == u'\\' ? backslashes + 1 : 0;
      line += c;
    }
    if (quote) {
      line.append(backslashes, u'\\');
      line += u'"';
    }
  }
  return line;
}

}  // namespace posix
