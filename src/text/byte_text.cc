/*
 * Finds character boundaries in ANSI byte strings from a lead-byte table shared by the functions
 * here. A flag is set along with the table, so IsTrailByte answers at once on single-byte pages.
 * MbcsPos filters plain byte matches through IsTrailByte.
 */
#include "text/byte_text.h"

#include "platform/platform.h"

namespace text {

namespace {

platform::LeadBytes lead_byte_set;
bool has_lead_bytes = false;

}  // namespace

void InitializeLeadBytes() {
  lead_byte_set = platform::AnsiLeadBytes();
  has_lead_bytes = false;
  for (bool lead : lead_byte_set.lead_bytes) has_lead_bytes |= lead;
}

void ForgetLeadBytes() {
  lead_byte_set = platform::LeadBytes();
  has_lead_bytes = false;
}

bool IsLeadByte(unsigned char byte) { return lead_byte_set.lead_bytes[byte]; }

bool HasLeadBytes() { return has_lead_bytes; }

bool IsTrailByte(const std::string& text, std::size_t index) {
  if (!has_lead_bytes || index == 0 || index >= text.size() ||
      text[index] == '\0')
    return false;
  std::size_t leads = 0;
  // A byte of lead value may itself be a trail byte, so only the run's parity decides; whatever
  // precedes the run ends a character.
  for (std::size_t i = index; i > 0 && IsLeadByte(text[i - 1]); --i) ++leads;
  return leads % 2 == 1;
}

std::size_t MbcsPos(const std::string& needle, const std::string& text) {
  if (needle.empty() || text.empty()) return 0;
  // Resuming one byte on finds the real backslash in 95 5C 5C: offset 1 is rejected, offset 2
  // gives 3.
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + 1)) {
    if (!IsTrailByte(text, at)) return at + 1;
  }
  return 0;
}

std::string ToLowerAnsi(const std::string& text) {
  return platform::LowerAnsi(text);
}

std::size_t FillingBlanks(std::size_t length, long long width) {
  // The sign is tested first, as a negative width cast to unsigned would be huge.
  if (width <= 0 || static_cast<unsigned long long>(width) <= length) return 0;
  return static_cast<std::size_t>(width) - length;
}

std::string PadLeft(const std::string& text, long long width) {
  return std::string(FillingBlanks(text.size(), width), ' ') + text;
}

std::string PadRight(const std::string& text, long long width) {
  return text + std::string(FillingBlanks(text.size(), width), ' ');
}

}  // namespace text
