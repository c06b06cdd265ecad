// The read-ahead's state: the walk's own (the window: what is pending,
// asked for, read), and the two queues it shares with the readers. Shared
// by the walk's side (read_ahead.cc, whose head gives the protocol), the
// window (read_ahead_window.cc) and the readers (read_ahead_readers.cc).
// Only those include it.
#ifndef DIRSWEEP_LISTING_SOURCE_READ_AHEAD_STATE_H_
#define DIRSWEEP_LISTING_SOURCE_READ_AHEAD_STATE_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>

#include "listing/directory_read.h"
#include "listing/source/path_order.h"
#include "listing/source/pending_directories.h"
#include "listing/source/read_ahead.h"
#include "listing/source/reader_rule.h"
#include "listing/source/walk_measure.h"
#include "listing/source/walk_place.h"
#include "platform/platform.h"

namespace listing {

using ReadAheadClock = std::chrono::steady_clock;

enum class SlotState { kAsked, kRead, kDropped };

struct Read;

// A directory asked of the readers, or read and waiting for the walk, or
// dropped to make room (pending again). The walk's alone.
struct Slot {
  SlotState state = SlotState::kAsked;
  Place place;
  // What its parent's content held, for reading it (again, where dropped).
  HeldAbove above;
  Read* asked = nullptr;  // while asked: the read that answers it
  DirectoryContent content;
  std::size_t bytes = 0;
  bool failed = false;  // the reader ran out of memory or descriptors
};

using Slots = std::map<platform::WideText, Slot, PathOrder>;  // by path

// Places in the walk's order.
struct PlaceOrder {
  bool operator()(const Place& left, const Place& right) const {
    return ComesBefore(left, right);
  }
};
using SlotsByPlace = std::map<Place, Slots::iterator, PlaceOrder>;

// One directory's read, as the walk asks it of a reader and the reader
// answers it: all the reader needs is copied into it, so that a reader
// touches nothing of the walk's. It is the walk's while queued in
// |asked| and once answered, the reader's in between.
struct Read {
  platform::WideText system;
  platform::WideText name;
  HeldAbove above;  // what its parent's content held, until it is read
  bool hold_it = false;            // HoldsOpen(its place)
  DirectoryContent content;
  bool failed = false;
  Slots::iterator slot;  // the walk's: a reader never looks at it
  Read* next = nullptr;  // in the queue it is in
};

// A reader's stack: a listing's buffer and the sort's, with room to spare.
constexpr std::size_t kReaderStack = 512u << 10;

struct ReadAhead {
  ~ReadAhead();

  ReadRequest request;
  std::size_t reader_share = 0;  // a reader's read's own part of the budget
  // What the readers' reads may hold beyond their shares of the budget,
  // taken as they read and given back as the walk applies their answers:
  // a directory whose files exceed a reader's share is held whole while
  // this lasts, so that it is not read again for them.
  SharedFileBytes shared_files;
  // The processors the process may run on: a thread spins only where
  // the one it waits for has a processor of its own.
  int processors = 1;

  // Shared with the readers, under |mutex|: the reads asked and not yet
  // taken, first asked first, and the readers' own bookkeeping.
  std::mutex mutex;
  std::condition_variable work;  // active readers wait here for a read
  std::condition_variable idle;  // readers not active wait here
  Read* asked_first = nullptr;
  Read* asked_last = nullptr;
  int owners = 1;          // the walk and each reader started
  int numbered = 0;        // readers that have taken their number
  // The readers that take reads; the others wait. Set by the walk alone,
  // which so reads it without the lock.
  int active = 0;
  int readers_waiting = 0;  // active readers asleep on |work|
  // Set under the lock, and looked at without it by a reader that spins.
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> asked_count{0};

  // Answered reads, the last answered first: readers push, the walk takes
  // them all at once. It waits for one on |ready| (under |ready_mutex|)
  // once it has said so in |walk_waiting|.
  std::atomic<Read*> answered{nullptr};
  std::atomic<bool> walk_waiting{false};
  std::mutex ready_mutex;
  std::condition_variable ready;

  // The walk's own, never touched by a reader.
  Slots slots;
  SlotsByPlace window_places;  // the slots asked or read, by place
  SlotsByPlace dropped;       // the slots dropped to make room
  PendingDirectories cursors;
  std::size_t slots_in_window = 0;  // slots asked or read
  std::size_t in_flight = 0;         // reads asked and not yet answered
  std::size_t bytes_held = 0;
  // Whether readers may be asked for more: closed while the window is
  // full, and opened again once the walk has taken a part of it.
  bool room = true;
  int started = 0;   // reader threads started
  bool one_at_a_time = false;  // the rule's: each read waits a round trip
  bool holds_given_back = false;
  WalkMeasure measure;
};

// How long a thread that would sleep spins first: on a warm local disk a
// directory's read takes some microseconds, and a thread put to sleep and
// woken for each costs more than the read (a wake across processors is
// dear, in a virtual machine most). As long as the reader rule's bar for
// a read that waited (reader_rule.cc): a read answered within it is one
// that computed, worth spinning for; one past it waits for a disk or a
// server, and sleeping through that costs less than spinning.
constexpr std::chrono::microseconds kSpin(50);

// Spins until |done()| or for kSpin; whether |done()| said so.
template <typename Done>
bool SpinUntil(Done done) {
  ReadAheadClock::time_point until = ReadAheadClock::now() + kSpin;
  for (unsigned i = 1;; ++i) {
    if (done()) return true;
    platform::SpinPause();
    if (i % 64 == 0 && ReadAheadClock::now() >= until) return done();
  }
}

// The window, the walk's alone (read_ahead_window.cc).

// Opens or closes the room for more reads after the window changed.
void UpdateRoom(ReadAhead& ahead);

// Makes the subdirectories of |content|, read at |system| and |place|,
// from the |from|th on, pending.
void Announce(ReadAhead& ahead, const platform::WideText& system,
              const Place& place, const DirectoryContent& content,
              std::size_t from = 0);

// Asks the readers for the first pending directories in the walk's order,
// as far as the window and the readers' share of it have room.
void AskReaders(ReadAhead& ahead);

// Makes an answered read the window's: its slot read.
void ApplyAnswer(ReadAhead& ahead, Read* read);

// The readers' side (read_ahead_readers.cc).

// Queues the reads from |first| to |last| (|count| of them) for the
// readers, waking as many sleeping ones.
void QueueReads(ReadAhead& ahead, Read* first, Read* last, std::size_t count);

// Takes |read| back from the queue where no reader has taken it yet;
// whether it did (the read is then the walk's to delete).
bool TakeBack(ReadAhead& ahead, Read* read);

// Takes every read still queued back; the first of them, linked by |next|.
Read* TakeBackAll(ReadAhead& ahead);

// Leaves the read-ahead: the last owner out deletes it.
void Leave(ReadAhead* ahead);

// A reader thread's body: reads until the read-ahead stops, then leaves.
void RunReader(void* ahead);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_SOURCE_READ_AHEAD_STATE_H_
