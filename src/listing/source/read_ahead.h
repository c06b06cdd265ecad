// Directories read ahead of the walk on reader threads, so that the round
// trips to a file server overlap while the walk takes the directories in
// its own order. The readers take the directories the walk will need
// next, depth first; what they hold is bounded by a number of directories
// and a number of bytes, so memory stays flat whatever the tree's size.
// How many readers run is reader_rule.h's decision, from what the walk
// measures here.
#ifndef DIRSWEEP_LISTING_SOURCE_READ_AHEAD_H_
#define DIRSWEEP_LISTING_SOURCE_READ_AHEAD_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "listing/directory_read.h"
#include "listing/source/hold_depth.h"
#include "listing/source/reader_rule.h"
#include "listing/source/walk_place.h"
#include "platform/platform.h"

namespace listing {

// The most directories read ahead and not yet taken (read or being read),
// and the most bytes of entries they may hold.
constexpr std::size_t kReadAheadDirectories = 128;
constexpr std::size_t kReadAheadBytes = 16u << 20;
// Descriptors beside the walk's held ones: the standard streams, and for
// each thread that reads (the walk and each reader) those it may hold at
// once while it opens a directory below the held depth in pieces.
constexpr int kStandardStreams = 3;
constexpr int kOpenedInPieces = 2;

// The most descriptors a walk with up to |readers| readers holds at once:
// the chain's held directories and its own read, with readers the
// window's held directories and each reader's read, the pieces and the
// standard streams.
int MostDescriptorsHeld(int readers);

struct ReadAhead;

// How many readers: |fixed| >= 0 gives that many (0: the walk reads every
// directory itself); -1 lets reader_rule.h decide, from no readers up.
// Either stays within what the platform allows: none where listings take
// turns, few where descriptors are few.
struct ReaderCount {
  int fixed = -1;
};

// The read-ahead of one walk; stopped when the handle goes, whichever way
// the walk ends, without waiting for a reader that is still in a read.
using ReadAheadHandle = std::unique_ptr<ReadAhead, void (*)(ReadAhead*)>;

// What a reader's read may hold of its directory's files, as the source
// decides it from the walk's one budget: |share| bytes of its own, and
// beyond them what the readers together take of |pool| bytes, up to
// |most_a_read| for one read (SharedFileBytes).
struct ReaderFileBytes {
  std::size_t share = 0;
  std::size_t pool = 0;
  std::size_t most_a_read = 0;
};

// Starts the read-ahead for a walk that reads by |request|, its readers'
// reads holding files within |files|.
ReadAheadHandle StartReadAhead(const ReadRequest& request,
                               ReaderCount readers,
                               const ReaderFileBytes& files);

// The directory |system| at |place| whose last name is |name|, as
// ReadDirectory gives it: read ahead, waited for while a reader reads it,
// or read now (a reader's read that failed is read again here), that
// read holding files within |own_budget| bytes. |above| is what its
// parent's content holds, for a read of the walk's own;
// |refuse_link| and |admit| as ReadDirectory takes them (a directory read
// with |admit|, which only the walk decides on, is always the walk's own
// read). Its subdirectories that are no links become the readers' next
// work. |before_sleep|, if set, is called each time the walk is about to
// sleep until a reader answers; what it throws leaves here.
DirectoryContent TakeDirectory(ReadAhead& ahead,
                               const platform::WideText& system,
                               const platform::WideText& name,
                               const Place& place, const HeldAbove& above,
                               bool refuse_link,
                               const platform::AdmitDirectory* admit,
                               std::size_t own_budget,
                               const std::function<void()>& before_sleep);

// Makes the subdirectories of |content|, the directory at |system| and
// |place| that the walk is in, from the |from|th on the readers' next
// work: for the directories the walk was in when the readers started,
// which were read while nothing was made pending.
void AnnounceFrom(ReadAhead& ahead, const platform::WideText& system,
                  const Place& place, const DirectoryContent& content,
                  std::size_t from);

// The walk is done with the directory at |place|, whose content it drops:
// nothing of the read-ahead refers to it any more.
void DoneWithDirectory(ReadAhead& ahead, const Place& place);

// No descriptor was left for a listing: the readers give up theirs, the
// directories read ahead give back their holds, and fewer readers run.
void GiveBackDescriptors(ReadAhead& ahead);

// Checks, where checks are compiled in, that a walk that ended normally
// left nothing read ahead: no slot, no cursor, nothing taken or held.
void CheckDrained(ReadAhead& ahead);

// The reader threads started so far.
int ReaderThreadsStarted(const ReadAhead& ahead);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_SOURCE_READ_AHEAD_H_
