// What the POSIX backend keeps of the running process, for a fuzz target
// that runs the whole program many times in one process.
#ifndef DIRSWEEP_PLATFORM_POSIX_PROCESS_H_
#define DIRSWEEP_PLATFORM_POSIX_PROCESS_H_

#include <string>
#include <vector>

namespace posix {

// Replaces the arguments the process was started with (the program's own
// name first), which the program takes as its parameters.
void SetProcessArguments(const std::vector<std::string>& arguments);

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_PROCESS_H_
