// What the POSIX backend reads of the process once, before main runs: its
// arguments, the standard descriptors it was started without, and its
// locale with the charset of the names on the disk. Nothing changes it
// afterwards (but a fuzz target's SetProcessArguments), so any thread may
// read it.
#ifndef DIRSWEEP_PLATFORM_POSIX_PROCESS_STATE_H_
#define DIRSWEEP_PLATFORM_POSIX_PROCESS_STATE_H_

#include <locale.h>

#include <string>
#include <vector>

#include "platform/posix/name_rules.h"

namespace posix {

// The charset in which names on the disk, the arguments and the program's
// "ANSI" text are written, and the rules by which names compare in it.
struct NameText {
  std::string charset = "ISO-8859-1";  // an iconv name
  TextRules rules = AsciiRules(Charset::kSingleByte);
};

struct ProcessState {
  std::vector<std::string> arguments;  // argv, the program's name first
  bool output_closed = false;          // fd 1 was not open at start
  bool error_closed = false;           // fd 2 was not open at start
  locale_t locale = static_cast<locale_t>(0);  // the environment's locale
  bool numeric_is_c = true;  // LC_NUMERIC names the C or POSIX locale
  bool japanese = false;     // IsJapaneseLocaleName of LC_CTYPE's name
  NameText names;
};

// The state as CaptureProcess read it.
const ProcessState& Process();

// Reads the arguments, the standard descriptors (keeping a closed one
// taken, so no directory opened later lands there) and the locale into
// the state, and makes a write into a pipe without reader fail instead of
// ending the process. Called once, before main.
void CaptureProcess(int argc, char** argv);

// The charset and name rules of the locale whose codeset is |codeset|
// (nl_langinfo's CODESET), with |locale| for the upper-casing of single
// bytes.
NameText NameTextOf(const char* codeset, locale_t locale);

// Whether the locale named |name| ("ja_JP.UTF-8", "ja") has the language
// "ja": Wine takes the system's locale, and so its ANSI code page, from
// LC_CTYPE's language and region, and gives Japanese code page 932.
bool IsJapaneseLocaleName(const char* name);

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_PROCESS_STATE_H_
