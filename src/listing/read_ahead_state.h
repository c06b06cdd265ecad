// The read-ahead's state, shared by the walk's side (read_ahead.cc, whose
// head gives the protocol) and the readers' (read_ahead_readers.cc). Only
// those two include it.
#ifndef DIRSWEEP_LISTING_READ_AHEAD_STATE_H_
#define DIRSWEEP_LISTING_READ_AHEAD_STATE_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>

#include "listing/directory_read.h"
#include "listing/path_order.h"
#include "listing/pending_directories.h"
#include "listing/read_ahead.h"
#include "listing/reader_rule.h"
#include "listing/walk_measure.h"
#include "listing/walk_place.h"
#include "platform/platform.h"

namespace listing {

using ReadAheadClock = std::chrono::steady_clock;

enum class SlotState { kReading, kRead, kDropped };

// A directory being read ahead, or read and waiting for the walk, or
// dropped to make room (pending again).
struct Slot {
  SlotState state = SlotState::kReading;
  platform::WideText name;
  Place place;
  platform::DirectoryHold parent;  // its parent held, until it is read
  DirectoryContent content;
  std::size_t bytes = 0;
  bool failed = false;  // the reader ran out of memory or descriptors
  // While it is being read: which reader's batch holds it, and where.
  int reader = 0;
  std::size_t in_batch = 0;
};

using Slots = std::map<platform::WideText, Slot, PathOrder>;  // by path

// The directories a reader takes at once, so that readers and walk meet
// under the lock once every few directories rather than for each; one
// where each read waits a server's round trip (the rule says so), as the
// walk would wait for the reads before the one it needs.
constexpr std::size_t kBatch = 4;

// What one reader took at once, and what it has read of it. The reader
// alone writes a read's content, before it counts the read |finished|;
// the contents finished and not yet |published| are published under the
// lock by the reader, or by the walk when it waits for one of them (the
// reader may be in its next read, which need never end).
struct ReaderBatch {
  Slots::iterator slots[kBatch];
  DirectoryContent contents[kBatch];
  bool failed[kBatch] = {};
  std::size_t published = 0;  // under the lock
  std::atomic<std::size_t> finished{0};
};

// Places in the walk's order.
struct PlaceOrder {
  bool operator()(const Place& left, const Place& right) const {
    return ComesBefore(left, right);
  }
};
using SlotsByPlace = std::map<Place, Slots::iterator, PlaceOrder>;

// A reader's stack: a listing's buffer and the sort's, with room to spare.
constexpr std::size_t kReaderStack = 512u << 10;

struct ReadAhead {
  ReadRequest request;
  std::size_t file_budget = 0;

  std::mutex mutex;
  std::condition_variable work;   // active readers wait here for work or room
  std::condition_variable idle;   // readers not active wait here
  std::condition_variable ready;  // the walk waits here for a directory
  bool stopping = false;
  int owners = 1;  // the walk and each reader started
  Slots slots;
  SlotsByPlace taken_places;  // the slots being read or read
  SlotsByPlace dropped;       // the slots dropped to make room
  PendingDirectories cursors;
  std::size_t taken_by_readers = 0;  // slots being read or read
  std::size_t bytes_held = 0;
  // Whether readers may take more: closed while the window is full, and
  // opened again once the walk has taken a part of it (UpdateRoom).
  bool room = true;
  int readers_waiting = 0;  // active readers waiting on |work|
  int readers_reading = 0;  // readers between taking work and publishing it
  std::atomic<bool> walk_waiting{false};
  int started = 0;  // reader threads started
  int numbered = 0;  // readers that have taken their number
  int active = 0;   // the readers that take work; the others wait
  bool one_at_a_time = false;  // the rule's, for the readers
  ReaderBatch batches[kMostReaders];  // each reader's by its number

  // The walk's own, never touched by a reader.
  WalkMeasure measure;
};

// Wakes one reader waiting for work, if there is work and room for it.
// Called with the lock held.
void WakeReader(ReadAhead& ahead);

// Opens or closes the readers' room after the window changed. Called with
// the lock held.
void UpdateRoom(ReadAhead& ahead);

// Publishes what |batch| has finished and not yet published. Called with
// the lock held, by its reader or by the walk.
void PublishFinished(ReadAhead& ahead, ReaderBatch& batch);

// Whether the directory at |place| is held open for its subdirectories.
bool Held(const Place& place);

// Makes the subdirectories of |content|, read at |system| and |place|, the
// readers' next work. Called with the lock held.
void Announce(ReadAhead& ahead, const platform::WideText& system,
              const Place& place, const DirectoryContent& content);

// Leaves the read-ahead: the last owner out deletes it.
void Leave(ReadAhead* ahead);

// A reader thread's body: reads until the read-ahead stops, then leaves.
void RunReader(void* ahead);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_READ_AHEAD_STATE_H_
