#include "listing/file_fields.h"

#include <cstring>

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
static_assert(sizeof(kNoStamp) == kStampTextSize + 1, "the stamp's form");

// The two digits of each number below 100.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233"
    "34353637383940414243444546474849505152535455565758596061626364656667"
    "6869707172737475767778798081828384858687888990919293949596979899";

// Writes |value| (below 100) as two digits at |out|.
void PutTwoDigits(char* out, unsigned value) {
  out[0] = kDigitPairs[2 * value];
  out[1] = kDigitPairs[2 * value + 1];
}

}  // namespace

void InitializeDigitGroupSymbol() {
  char first_byte = 0;
  digit_group_symbol =
      platform::ThousandSeparator(first_byte) > 0 ? first_byte : ',';
  // The same one-character rule for the wide symbol, shown in UTF-8 (a
  // no-break space is C2 A0, never a lone A0).
  char16_t first_unit = 0;
  // A count of zero or less falls back to the comma; a positive count with a zero unit means no
  // symbol, so 1234 stays 1234.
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

std::size_t NameColumns(const ListedFile& file) {
  if (file.plain_name || !text::ShowsUtf8()) return file.shown_size;
  return text::DisplayColumns(std::u16string(file.name, file.name_size));
}

std::size_t SizeColumns(const char* text, std::size_t size) {
  // Digits and a printable ASCII symbol take a column a byte.
  const std::string& symbol = digit_group_symbol_utf8;
  if (!text::ShowsUtf8() || symbol.empty() ||
      (symbol.size() == 1 && symbol[0] >= ' ' && symbol[0] < '\x7F'))
    return size;
  return text::DisplayColumnsOfUtf8(std::string(text, size));
}

std::size_t FormatGroupedDigits(std::int64_t value, char* out) {
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  const char* symbol = &digit_group_symbol;
  std::size_t symbol_size = digit_group_symbol != '\0' ? 1 : 0;
  if (text::ShowsUtf8()) {
    symbol = digit_group_symbol_utf8.data();
    symbol_size = digit_group_symbol_utf8.size();
  }
  // Written from the last digit back, a symbol before each group of three
  // that more digits precede.
  char digits[kGroupedNumberRoom];
  char* end = digits + kGroupedNumberRoom;
  char* at = end;
  int in_group = 0;
  for (;;) {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    if (magnitude == 0) break;
    if (++in_group == 3) {
      in_group = 0;
      for (std::size_t k = symbol_size; k-- > 0;) *--at = symbol[k];
    }
  }
  if (value < 0) *--at = '-';
  std::size_t size = static_cast<std::size_t>(end - at);
  std::memcpy(out, at, size);
  return size;
}

std::string FormatGroupedNumber(std::int64_t value) {
  char out[kGroupedNumberRoom];
  return std::string(out, FormatGroupedDigits(value, out));
}

std::size_t FormatSize(std::uint64_t size, char* out) {
  // Sizes beyond the signed 64-bit range do not exist on any file system.
  return FormatGroupedDigits(static_cast<std::int64_t>(size), out);
}

std::string SizeText(std::uint64_t size) {
  char out[kGroupedNumberRoom];
  return std::string(out, FormatSize(size, out));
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

void FormatStamp(std::int32_t stamp, char* out) {
  if (stamp == -1) {
    for (std::size_t i = 0; i < kStampTextSize; ++i) out[i] = kNoStamp[i];
    return;
  }
  std::uint32_t bits = static_cast<std::uint32_t>(stamp);
  unsigned date = bits >> 16;
  unsigned time = bits & 0xFFFF;
  unsigned year = (date >> 9) + 1980;  // 1980 to 2107: four digits
  PutTwoDigits(out, year / 100);
  PutTwoDigits(out + 2, year % 100);
  out[4] = '/';
  PutTwoDigits(out + 5, (date >> 5) & 15);
  out[7] = '/';
  PutTwoDigits(out + 8, date & 31);
  out[10] = ' ';
  PutTwoDigits(out + 11, time >> 11);
  out[13] = ':';
  PutTwoDigits(out + 14, (time >> 5) & 63);
  out[16] = ':';
  PutTwoDigits(out + 17, (time & 31) * 2);
}

std::string StampText(std::int32_t stamp) {
  char out[kStampTextSize];
  FormatStamp(stamp, out);
  return std::string(out, kStampTextSize);
}

std::string TimeField(std::uint64_t last_write, std::uint32_t attributes) {
  return StampText(LastWriteStamp(last_write, attributes));
}

}  // namespace listing
