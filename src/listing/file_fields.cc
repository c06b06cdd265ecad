#include "listing/file_fields.h"

#include "platform/platform.h"
#include "text/unicode_text.h"
#include "text/wide_text.h"

namespace listing {

namespace {

char digit_group_symbol = ',';
std::string digit_group_symbol_utf8 = ",";

// File times count 100 ns from 1601-01-01. The MS-DOS stamp holds the
// years 1980 to 2107; the system's conversion is not trusted with the
// bounds (Wine wraps years after 2107 instead of refusing them).
constexpr std::uint64_t kFirstStampTime = 119600064000000000ull;  // 1980-01-01
constexpr std::uint64_t kPastLastStampTime =
    159992928000000000ull;  // 2108-01-01

constexpr char kNoStamp[] = "----/--/-- --:--:--";

void AppendTwoDigits(std::string& out, unsigned value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

void InitializeDigitGroupSymbol() {
  char first_byte = 0;
  digit_group_symbol =
      platform::ThousandSeparator(first_byte) > 0 ? first_byte : ',';
  // The same one-character rule for the wide symbol, shown in UTF-8 (a
  // no-break space is C2 A0, never a lone A0).
  char16_t first_unit = 0;
  if (platform::ThousandSeparatorWide(first_unit) <= 0)
    digit_group_symbol_utf8 = ",";
  else if (first_unit == 0)
    digit_group_symbol_utf8.clear();
  else
    digit_group_symbol_utf8 = text::Utf8FromWide(std::u16string(1, first_unit));
}

std::size_t ColumnsOf(const std::string& text) {
  return text::ShowsUtf8() ? text::DisplayColumnsOfUtf8(text) : text.size();
}

std::size_t ColumnsOf(const std::string& text, const platform::WideText& wide) {
  return text::ShowsUtf8() ? text::DisplayColumns(wide) : text.size();
}

char DigitGroupSymbol() { return digit_group_symbol; }

void SetDigitGroupSymbol(char symbol) { digit_group_symbol = symbol; }

std::string FormatGroupedNumber(std::int64_t value) {
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  std::string symbol = text::ShowsUtf8() ? digit_group_symbol_utf8
                       : digit_group_symbol != '\0'
                           ? std::string(1, digit_group_symbol)
                           : std::string();
  std::string result;
  if (value < 0) result += '-';
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) result += symbol;
    result += digits[i];
  }
  return result;
}

std::string SizeText(std::uint64_t size) {
  // Sizes beyond the signed 64-bit range do not exist on any file system.
  return FormatGroupedNumber(static_cast<std::int64_t>(size));
}

std::int32_t LastWriteStamp(std::uint64_t last_write,
                            std::uint32_t attributes) {
  if (attributes & platform::kAttributeDirectory) return -1;
  std::uint64_t local = 0;
  if (!platform::UtcToLocalFileTime(last_write, local)) return -1;
  if (local < kFirstStampTime || local >= kPastLastStampTime) return -1;
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  if (!platform::FileTimeToDosStamp(local, date, time)) return -1;
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(date) << 16) |
                                   time);
}

std::string StampText(std::int32_t stamp) {
  if (stamp == -1) return kNoStamp;
  std::uint32_t bits = static_cast<std::uint32_t>(stamp);
  unsigned date = bits >> 16;
  unsigned time = bits & 0xFFFF;
  unsigned year = (date >> 9) + 1980;
  std::string out;
  out.reserve(19);
  out += std::to_string(year);
  out += '/';
  AppendTwoDigits(out, (date >> 5) & 15);
  out += '/';
  AppendTwoDigits(out, date & 31);
  out += ' ';
  AppendTwoDigits(out, time >> 11);
  out += ':';
  AppendTwoDigits(out, (time >> 5) & 63);
  out += ':';
  AppendTwoDigits(out, (time & 31) * 2);
  return out;
}

std::string TimeField(std::uint64_t last_write, std::uint32_t attributes) {
  return StampText(LastWriteStamp(last_write, attributes));
}

}  // namespace listing
