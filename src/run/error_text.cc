#include "run/error_text.h"

#include "text/whole_characters.h"

namespace run {

std::string JoinedBytes(const TextParts& parts) {
  std::string bytes;
  for (const TextPart& part : parts) bytes += part.text;
  return bytes;
}

bool WriteErrorText(const TextParts& parts, bool to_oem) {
  platform::OutputHandle error = platform::StandardErrorHandle();
  if (!platform::IsConsole(error)) {
    std::string bytes = JoinedBytes(parts);
    if (to_oem) bytes = platform::ConvertToOem(bytes);
    return platform::WriteStandardError(bytes.data(), bytes.size()) == 0;
  }
  // A part cut short (the report's limit) loses the start of a character
  // it ends in, which would show as garbage.
  const text::CharacterRules ansi = text::AnsiRules();
  std::vector<platform::PagedText> texts;
  for (const TextPart& part : parts) {
    std::size_t whole = text::WholeCharacterLength(
        part.text.data(), part.text.size(), text::RulesOf(part.code_page, ansi));
    texts.push_back({part.code_page, part.text.data(), whole});
  }
  return platform::WriteConsoleText(error, texts.data(), texts.size()) == 0;
}

}  // namespace run
