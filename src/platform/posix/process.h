// What the POSIX backend keeps of the running process, for a fuzz target
// that runs the whole program many times in one process.
#ifndef DIRSWEEP_PLATFORM_POSIX_PROCESS_H_
#define DIRSWEEP_PLATFORM_POSIX_PROCESS_H_

#include <cstddef>
#include <string>
#include <vector>

namespace posix {

// Replaces the arguments the process was started with (the program's own
// name first), from which the command line is joined.
void SetProcessArguments(const std::vector<std::string>& arguments);

// How many directory searches are open.
std::size_t OpenSearchCount();

// Closes every open search (after a run that a failure cut short) and
// forgets the directory listings kept for the walk's second searches, so
// the next run reads the disk afresh.
void CloseAllSearches();

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_PROCESS_H_
