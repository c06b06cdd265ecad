// The command-line parameters, split from the process command line the way
// the Windows command prompt's programs have always split it.
#ifndef DIRSWEEP_RUN_PARAMETERS_H_
#define DIRSWEEP_RUN_PARAMETERS_H_

#include <string>
#include <vector>

#include "platform/platform.h"

namespace run {

// Splits |command_line| into its words, the program's own name first.
// Blanks and control characters (U+0001-U+0020) separate words outside
// double quotes; quotes never reach a word; splitting stops at the first
// empty word, which can only stand at the end of the line.
std::vector<platform::WideText> SplitCommandLine(
    const platform::WideText& command_line);

// The number of parameters after the program's name.
int ParameterCount();
// Parameter |n| (1 to ParameterCount()) as the program shows it, a
// character outside the code page as "?"; the module file name for 0; the
// empty text beyond the count.
std::string ParameterText(int n);
// Parameter |n| as it was typed, in wide text; the same numbering.
platform::WideText ParameterWide(int n);

// Forgets the parameters read so far, so the next call reads them again.
void ResetParameters();

}  // namespace run

#endif  // DIRSWEEP_RUN_PARAMETERS_H_
