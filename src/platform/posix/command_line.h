// The program's parameters on POSIX: each argument as one parameter, and
// the arguments joined into one command line as Wine joins them for a
// Windows program (which the Windows build splits again by its own rules).
#ifndef DIRSWEEP_PLATFORM_POSIX_COMMAND_LINE_H_
#define DIRSWEEP_PLATFORM_POSIX_COMMAND_LINE_H_

#include <string>
#include <vector>

#include "platform/posix/process_state.h"

namespace posix {

// The running program's file name as a path on drive Z:, cut at the
// Windows path limit as Wine gives it.
std::u16string ModuleFileNameOf(const ProcessState& state);

// The program's file name, then each argument in UTF-16 as one parameter.
// An empty argument is left out, as the Windows build's command line
// leaves out an empty pair of quotes.
std::vector<std::u16string> ArgumentsOf(const ProcessState& state);

// The arguments joined as Wine joins them: the program's own file name
// first, always quoted; an argument that is empty or holds a blank or a
// tab in quotes; a double quote escaped with a backslash, and the
// backslashes before it (or before a closing quote) doubled.
std::u16string CommandLineOf(const ProcessState& state);

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_COMMAND_LINE_H_
