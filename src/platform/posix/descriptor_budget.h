// How many descriptors the process may still open, counted once at the
// start against its limit (inherited descriptors included: a leaky parent
// may leave hundreds open), and how many of them directories held for
// their subdirectories' listings may take, so that the listings
// themselves always find one.
#ifndef DIRSWEEP_PLATFORM_POSIX_DESCRIPTOR_BUDGET_H_
#define DIRSWEEP_PLATFORM_POSIX_DESCRIPTOR_BUDGET_H_

namespace posix {

// The process's descriptor limit less the descriptors open at the first
// call; at least 0. Asked once: later calls give the same number.
int DescriptorsToSpare();

// Grows the process's descriptor table to hold |count| descriptors beyond
// those open at the start (as DescriptorsToSpare counted them), within the
// limit: one descriptor duplicated into the highest place needed and
// closed. For the process's only thread: growing the table of a process
// of several threads waits for a grace period of the kernel's, during
// which every thread that opens or closes a descriptor stalls.
void MakeRoomForDescriptors(int count);

// The number of descriptors open now, counted below |limit|.
int OpenDescriptors(int limit);

// Takes one of the descriptors that held directories may use (half of
// DescriptorsToSpare); false when they are all taken. Any thread.
bool ReserveHold();
// Gives back one that ReserveHold took.
void ReleaseHold();

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_DESCRIPTOR_BUDGET_H_
