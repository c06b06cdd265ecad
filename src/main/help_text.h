// The brief and the detailed help, with the version lines.
#ifndef DIRSWEEP_MAIN_HELP_TEXT_H_
#define DIRSWEEP_MAIN_HELP_TEXT_H_

#include "main/help_request.h"

namespace program {

// Writes the help for |request| (kHelpWord or kQuestionMark: brief;
// kDetailedHelp: detailed) and ends the run with exit code 0.
[[noreturn]] void WriteHelp(HelpRequest request);

}  // namespace program

#endif  // DIRSWEEP_MAIN_HELP_TEXT_H_
