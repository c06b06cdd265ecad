// Directories read ahead of the walk on reader threads, so that the round
// trips to a file server overlap while the walk takes the directories in
// its own order. The readers take the directories the walk will need
// next, depth first; what they hold is bounded by a number of directories
// and a number of bytes, so memory stays flat whatever the tree's size.
#ifndef DIRSWEEP_LISTING_READ_AHEAD_H_
#define DIRSWEEP_LISTING_READ_AHEAD_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "listing/directory_read.h"
#include "platform/platform.h"

namespace listing {

// The most directories read ahead and not yet taken (read or being read),
// and the most bytes of entries they may hold.
constexpr std::size_t kReadAheadDirectories = 128;
constexpr std::size_t kReadAheadBytes = 16u << 20;
// The most reader threads. On a share the readers wait rather than
// compute, so the count follows the latency, not the cores.
constexpr int kMostReaders = 32;
// Directories this deep or deeper are not held open for their
// subdirectories (platform::HeldDirectory), so that the descriptors held
// stay bounded whatever the tree's depth: the walk's chain holds fewer
// than this many, the directories read ahead one each at the most.
constexpr std::uint32_t kMostHeldDepth = 32;

struct ReadAhead;

// A directory's place in the walk's order: its parent's place and its
// index among the parent's subdirectories, shared along the chain so that
// each level costs one node. Null for the base.
struct WalkPlace {
  std::shared_ptr<const WalkPlace> parent;
  std::uint32_t index = 0;
  std::uint32_t depth = 0;  // the base's subdirectories are at depth 1
};
using Place = std::shared_ptr<const WalkPlace>;

// The place of the |index|th subdirectory of the directory at |parent|.
Place PlaceBelow(const Place& parent, std::size_t index);
// Whether the walk reaches |left| before |right| (depth first).
bool ComesBefore(const Place& left, const Place& right);

// How many readers: |fixed| >= 0 gives exactly that many from the start
// (0: the walk reads every directory itself); -1 starts one and, each
// time the walk has to wait for its readers, adds more: where one
// reader's reads wait (25 us an entry or more, as over a network) it goes
// to kMostReaders at once; where they compute it goes to four, then
// doubles, up to one fewer than the processors. Once a read costs a
// reader, per entry, 1.6 times what it cost one reader alone (the slowest
// read of each step left out; four times after the step to kMostReaders),
// the number goes back to the one before and stays there. On one
// processor it starts none, and starts one only once the walk's own reads
// show that they wait.
struct ReaderCount {
  int fixed = -1;
};

// Starts the read-ahead for a walk that reads by |request|, holding the
// files of each directory within |file_budget| bytes. Its end (the
// unique_ptr's) stops the readers and joins them, whichever way the walk
// ends.
std::unique_ptr<ReadAhead, void (*)(ReadAhead*)> StartReadAhead(
    const ReadRequest& request, ReaderCount readers, std::size_t file_budget);

// The directory |system| whose last name is |name|, as ReadDirectory
// gives it: read ahead, waited for while a reader reads it, or read now.
// Its subdirectories that are no links become the readers' next work.
// |place| is where the walk takes it (PlaceBelow its parent's); one read
// ahead comes with the place its parent gave it, which it is set to, so
// that a chain's places are shared. A failure of the reader that read it
// (out of memory) is thrown here. |parent| is its parent's hold, if any,
// for a read of the walk's own.
DirectoryContent TakeDirectory(ReadAhead& ahead,
                               const platform::WideText& system,
                               const platform::WideText& name, Place& place,
                               const platform::DirectoryHold& parent = {});

// The reader threads started so far.
int ReadersStarted(const ReadAhead& ahead);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_READ_AHEAD_H_
