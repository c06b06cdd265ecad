#include "platform/posix/process_state.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/process.h"

namespace posix {

namespace {

ProcessState& State() {
  static ProcessState state;
  return state;
}

bool IsCLocaleName(const char* name) {
  return name == nullptr || name[0] == '\0' || std::strcmp(name, "C") == 0 ||
         std::strcmp(name, "POSIX") == 0 || std::strncmp(name, "C.", 2) == 0;
}

// The locale category's name as the environment sets it.
const char* LocaleNameOf(const char* category) {
  for (const char* variable : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "C";
}

std::string UpperCodeset(const char* codeset) {
  std::string upper;
  for (const char* c = codeset; c != nullptr && *c != '\0'; ++c)
    if (*c != '-' && *c != '_')
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  return upper;
}

bool IsShiftJis(const std::string& upper) {
  return upper == "SHIFTJIS" || upper == "SJIS" || upper == "CP932" ||
         upper == "WINDOWS31J" || upper == "MSKANJI";
}

// The charset in which the locale with |codeset| (|upper| as UpperCodeset
// gives it) writes names. Shift_JIS is read as code page 932, whose 0x5C is
// the backslash (glibc's SHIFT_JIS makes it a yen sign). ASCII, the C
// locale's, says nothing about names: they are read as UTF-8, as Wine
// reads every Unix name, so a UTF-8 name shows as the disk holds it (and
// whole with /U). A codeset that iconv does not know is read as
// ISO-8859-1, every byte a character of its own.
std::string CharsetOf(const char* codeset, const std::string& upper) {
  if (upper == "UTF8") return "UTF-8";
  if (IsShiftJis(upper)) return "CP932";
  if (upper.empty() || upper == "ANSIX3.41968" || upper == "ASCII")
    return "UTF-8";
  iconv_t probe = iconv_open("UTF-32LE", codeset);
  if (probe == reinterpret_cast<iconv_t>(-1)) return "ISO-8859-1";
  iconv_close(probe);
  return codeset;
}

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

void HoldClosed(int fd) {
  int held = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (held >= 0 && held != fd) {
    dup2(held, fd);
    close(held);
  }
}

}  // namespace

const ProcessState& Process() { return State(); }

bool IsJapaneseLocaleName(const char* name) {
  return name != nullptr && std::strncmp(name, "ja", 2) == 0 &&
         (name[2] == '\0' || name[2] == '_' || name[2] == '.' ||
          name[2] == '@');
}

NameText NameTextOf(const char* codeset, locale_t locale) {
  std::string upper = UpperCodeset(codeset);
  NameText names;
  names.charset = CharsetOf(codeset, upper);
  TextRules& rules = names.rules;
  if (upper == "UTF8") {
    // No byte of a UTF-8 sequence is below 0x80, so no byte in a name can
    // be taken for a backslash: no lead bytes are needed.
    rules = AsciiRules(Charset::kUtf8);
  } else if (IsShiftJis(upper)) {
    rules = AsciiRules(Charset::kDoubleByte);
    for (int b = 0x81; b <= 0x9F; ++b) rules.lead_bytes[b] = true;
    for (int b = 0xE0; b <= 0xFC; ++b) rules.lead_bytes[b] = true;
  } else if (upper == "GBK" || upper == "GB18030" || upper == "CP936" ||
             upper == "BIG5" || upper == "BIG5HKSCS" || upper == "CP950" ||
             upper == "CP949" || upper == "UHC") {
    // Charsets whose second bytes include 0x5C, the backslash.
    rules = AsciiRules(Charset::kDoubleByte);
    for (int b = 0x81; b <= 0xFE; ++b) rules.lead_bytes[b] = true;
  } else {
    rules = AsciiRules(Charset::kSingleByte);
    for (int b = 0x80; b < 256; ++b)
      rules.upper[b] = static_cast<unsigned char>(toupper_l(b, locale));
  }
  return names;
}

void CaptureProcess(int argc, char** argv) {
  ProcessState& state = State();
  for (int i = 0; i < argc && argv[i] != nullptr; ++i)
    state.arguments.emplace_back(argv[i]);
  // A write into a pipe whose reader has gone, or past the file-size limit
  // (ulimit -f), must fail with an error code, as on Windows, instead of
  // ending the process.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  state.output_closed = !IsOpen(STDOUT_FILENO);
  state.error_closed = !IsOpen(STDERR_FILENO);
  if (state.output_closed) HoldClosed(STDOUT_FILENO);
  if (state.error_closed) HoldClosed(STDERR_FILENO);
  state.locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  if (state.locale == static_cast<locale_t>(0)) {
    // An unknown locale: the C locale, as glibc itself falls back to.
    state.locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    state.numeric_is_c = true;
  } else {
    state.numeric_is_c = IsCLocaleName(LocaleNameOf("LC_NUMERIC"));
    // An unknown locale leaves Wine in the C locale too, code page 1252.
    state.japanese = IsJapaneseLocaleName(LocaleNameOf("LC_CTYPE"));
  }
  state.names = NameTextOf(nl_langinfo_l(CODESET, state.locale), state.locale);
}

void SetProcessArguments(const std::vector<std::string>& arguments) {
  State().arguments = arguments;
}

}  // namespace posix
