// The descriptors of held directories that the walk is done with, closed
// a few at a time: the walk gives back one directory for every directory
// it reads, and a run of consecutive descriptors goes in one close_range
// call where each close would be a system call of its own. Only the
// process's first thread, the walk's, puts closes off; any other closes
// at once.
#ifndef DIRSWEEP_PLATFORM_POSIX_HELD_CLOSING_H_
#define DIRSWEEP_PLATFORM_POSIX_HELD_CLOSING_H_

namespace posix {

// The most descriptors the walk's thread keeps open after it is done with
// them, each still counted as a hold (ReserveHold).
constexpr int kMostPutOff = 8;

// Closes |fd|, a held directory's descriptor, and gives back its hold:
// now, or on the walk's thread with the next ones put off.
void CloseHeld(int fd);

// Closes what the calling thread has put off and gives back their holds;
// whether there was any.
bool CloseHeldPutOff();

// Closes the |count| descriptors of |fds| (sorted in place): each run of
// consecutive numbers with one close_range call, a descriptor alone with
// close.
void CloseInRuns(int* fds, int count);

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_HELD_CLOSING_H_
