// The read-ahead's protocol.
//
// A directory the walk will take is, as far as the read-ahead knows it:
//   pending  a subdirectory, no link, of a directory that was read and that
//            the walk has not taken: a position of that directory's Cursor;
//   reading  a Slot in state kReading, which one reader reads;
//   read     a Slot in state kRead: its content, or its failure, waits for
//            the walk;
//   taken    the walk has it: no slot, and every cursor is past it.
// Who moves each, always under |mutex|:
//   pending -> reading  a reader (TakeWork): makes the slot, moves the
//                       cursor on;
//   reading -> read     the reader that read it (Publish), which also
//                       makes the content's subdirectories a new cursor;
//   read -> taken       the walk (TakeDirectory): erases the slot;
//   pending -> taken    the walk (PassUpTo): moves every cursor past the
//                       directory, then reads it itself;
//   reading             the walk waits for the reader.
// The walk takes directories in depth-first order, so a pending directory
// before the one it takes is one it passed (a link it did not enter, a
// subtree it left): PassUpTo drops those too, and no cursor is ever
// stale. A cursor points into the subdirectories of its directory's
// content, which lives in a read slot or on the walk's chain; moving a
// content keeps them where they are, and the walk, before it drops one,
// finds no cursor left of it (LeaveDirectory).
//
// A reader waits on |work| while it is active, on |idle| otherwise. Work
// wakes one reader, which wakes the next as it takes its part while work
// is left, so that no more readers wake than there is work for.
//
// Readers only read and publish. The walk alone measures, decides the
// readers' count (reader_rule.h) and applies it; a reader's failure is
// only marked on its slot, and the walk, taking it, reads the directory
// itself and runs fewer readers. Nothing a reader does can end the
// process: every allocation on a reader is inside its failure handling.
//
// The walk and each reader started own the read-ahead; the last to leave
// deletes it. The walk never waits for a reader to leave: one stuck in a
// read (a server that does not answer) is left, the process ends around.
#include "listing/read_ahead.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

#include "listing/path_order.h"
#include "listing/pending_directories.h"
#include "listing/walk_measure.h"
#include "platform/check.h"

namespace listing {

namespace {

using Clock = std::chrono::steady_clock;
using platform::WideText;

enum class SlotState { kReading, kRead };

// A directory being read ahead, or read and waiting for the walk.
struct Slot {
  SlotState state = SlotState::kReading;
  WideText name;
  Place place;
  platform::DirectoryHold parent;  // its parent held, until it is read
  DirectoryContent content;
  std::size_t bytes = 0;
  bool failed = false;  // the reader ran out of memory or descriptors
};

// A directory read ahead holds its files within this part of the walk's
// budget, so that all that readers hold stays bounded; one with more files
// is searched again for them when the walk gets there.
constexpr std::size_t kReadersShareOfBudget = 8;
// The directories a reader takes at once, so that readers and walk meet
// under the lock once every few directories rather than for each; one
// where each read waits a server's round trip (the rule says so), as the
// walk would wait for the reads before the one it needs.
constexpr std::size_t kBatch = 4;
// A reader's stack: a listing's buffer and the sort's, with room to spare.
constexpr std::size_t kReaderStack = 512u << 10;
// How long the walk, out of descriptors, waits for the readers still in a
// read to give theirs back before it reads by the path regardless.
constexpr std::chrono::seconds kReadersGiveBack(2);

}  // namespace

struct ReadAhead {
  ReadRequest request;
  std::size_t file_budget = 0;

  std::mutex mutex;
  std::condition_variable work;   // active readers wait here for work or room
  std::condition_variable idle;   // readers not active wait here
  std::condition_variable ready;  // the walk waits here for a directory
  bool stopping = false;
  int owners = 1;  // the walk and each reader started
  std::map<WideText, Slot, PathOrder> slots;  // by system path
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

  // The walk's own, never touched by a reader.
  WalkMeasure measure;
};

namespace {

bool Full(const ReadAhead& ahead) {
  return ahead.taken_by_readers >= kReadAheadDirectories ||
         ahead.bytes_held >= kReadAheadBytes;
}

// Wakes one reader waiting for work; each reader that takes work wakes the
// next while work is left (TakeWork), so that only as many wake as there
// is work for: waking them all for each directory was most of a fast
// disk's walk. Called with the lock held.
void WakeReader(ReadAhead& ahead) {
  if (ahead.readers_waiting > 0 && ahead.room && !ahead.cursors.empty())
    ahead.work.notify_one();
}

// Opens or closes the readers' room after the window changed. Where reads
// are quick the room opens again only once the walk has taken a quarter of
// the window, so that the readers wake once for many directories, not once
// for each; where each waits a round trip (one at a time), at once, lest
// the readers stand idle while the walk waits.
void UpdateRoom(ReadAhead& ahead) {
  if (Full(ahead)) {
    ahead.room = false;
    return;
  }
  if (ahead.room) return;
  if (!ahead.one_at_a_time &&
      (ahead.taken_by_readers > kReadAheadDirectories * 3 / 4 ||
       ahead.bytes_held > kReadAheadBytes * 3 / 4) &&
      !ahead.walk_waiting.load())
    return;
  ahead.room = true;
  WakeReader(ahead);
}

// Whether the directory at |place| is held open for its subdirectories.
bool Held(const Place& place) {
  return !place || place->depth < kMostHeldDepth;
}

// Makes the subdirectories of |content|, read at |system| and |place|, the
// readers' next work. Called with the lock held.
void Announce(ReadAhead& ahead, const WideText& system, const Place& place,
              const DirectoryContent& content) {
  if (ahead.active > 0 && AddPending(ahead.cursors, system, place, content))
    WakeReader(ahead);
}

using SlotAt = std::map<WideText, Slot, PathOrder>::iterator;

// Takes up to kBatch pending directories, the first in the walk's order
// first, into |batch|; their number. Called with the lock held.
std::size_t TakeWork(ReadAhead& ahead, SlotAt* batch) {
  std::size_t taken = 0;
  // One at a time while the walk waits, lest what it needs wait in a batch.
  std::size_t batch_size =
      ahead.walk_waiting.load() || ahead.one_at_a_time ? 1 : kBatch;
  while (taken < batch_size && !ahead.cursors.empty() && !Full(ahead)) {
    const Cursor& cursor = *ahead.cursors.begin();
    const Subdirectory& subdirectory = cursor.subdirectories[cursor.next];
    try {
      WideText path = cursor.system + subdirectory.name + u'\\';
      Place place = PlaceBelow(cursor.place, cursor.next);
      auto made = ahead.slots.emplace(std::move(path), Slot());
      if (made.second) {
        Slot& slot = made.first->second;
        slot.name = subdirectory.name;
        slot.place = std::move(place);
        slot.parent = cursor.hold;
        batch[taken++] = made.first;
        ++ahead.taken_by_readers;
      }
    } catch (...) {
      // No memory for the slot: the walk reads it itself.
    }
    PassFirst(ahead.cursors);
  }
  UpdateRoom(ahead);
  WakeReader(ahead);
  return taken;
}

// Makes the read of |slot| known to the walk. Called with the lock held.
void Publish(ReadAhead& ahead, const WideText& system, Slot& slot,
             DirectoryContent& content, bool failed) {
  slot.state = SlotState::kRead;
  slot.failed = failed;
  slot.parent.reset();
  slot.content = std::move(content);
  slot.bytes = ContentBytes(slot.content);
  ahead.bytes_held += slot.bytes;
  UpdateRoom(ahead);
  if (!failed) Announce(ahead, system, slot.place, slot.content);
}

// A reader's work until the read-ahead stops; its number, if it is active.
void ReadUntilStopped(ReadAhead& ahead) {
  std::unique_lock<std::mutex> lock(ahead.mutex);
  int index = ahead.numbered++;
  SlotAt batch[kBatch];
  DirectoryContent contents[kBatch];
  bool failed[kBatch];
  for (;;) {
    // Waits with a time limit on the steady clock, renewed for as long as
    // it takes: the plain wait of the C++ library of GCC 12 is a symbol
    // that GCC 11's library lacks, and the Linux build runs with GCC 11's.
    // A reader not active waits apart, so that a wake meant for work never
    // reaches one that cannot take it.
    while (!ahead.stopping) {
      Clock::time_point until = Clock::now() + std::chrono::hours(1);
      if (index >= ahead.active) {
        ahead.idle.wait_until(lock, until);
      } else if (!ahead.room || ahead.cursors.empty()) {
        ++ahead.readers_waiting;
        ahead.work.wait_until(lock, until);
        --ahead.readers_waiting;
      } else {
        break;
      }
    }
    if (ahead.stopping) return;
    std::size_t count = TakeWork(ahead, batch);
    if (count == 0) continue;
    ++ahead.readers_reading;
    lock.unlock();
    std::size_t published = 0;
    for (std::size_t i = 0; i < count; ++i) {
      Slot& slot = batch[i]->second;
      failed[i] = false;
      try {
        contents[i] = ReadDirectory(
            batch[i]->first, slot.name, ahead.request,
            ahead.file_budget / kReadersShareOfBudget, slot.parent.get(),
            Held(slot.place), /*refuse_link=*/true);
        if (contents[i].error == platform::kErrorTooManyOpenFiles)
          failed[i] = true;
      } catch (...) {
        failed[i] = true;
      }
      if (failed[i]) contents[i] = DirectoryContent();
      // What the walk waits for goes out at once; the rest with the last.
      if (i + 1 == count || ahead.walk_waiting.load()) {
        lock.lock();
        for (; published <= i; ++published)
          Publish(ahead, batch[published]->first, batch[published]->second,
                  contents[published], failed[published]);
        if (i + 1 == count) --ahead.readers_reading;
        if (ahead.walk_waiting.load()) ahead.ready.notify_all();
        if (i + 1 < count) lock.unlock();
      }
    }
  }
}

// Leaves the read-ahead: the last owner out deletes it.
void Leave(ReadAhead* ahead) {
  bool last;
  {
    std::lock_guard<std::mutex> lock(ahead->mutex);
    last = --ahead->owners == 0;
  }
  if (last) delete ahead;
}

void RunReader(void* ahead) {
  platform::StartThread();
  ReadUntilStopped(*static_cast<ReadAhead*>(ahead));
  Leave(static_cast<ReadAhead*>(ahead));
}

// Makes |count| readers take work, starting the threads not yet there. A
// system with no thread or memory to spare leaves the walk with those it
// has. Called with the lock held.
void SetActive(ReadAhead& ahead, int count) {
  while (ahead.started < count) {
    ++ahead.owners;
    if (!platform::StartDetachedThread(RunReader, &ahead, kReaderStack)) {
      --ahead.owners;
      break;
    }
    ++ahead.started;
  }
  if (count > ahead.started) {
    count = ahead.started;
    if (ahead.measure.rule.most > count) ahead.measure.rule.most = count;
    ahead.measure.rule.readers = count;
  }
  ahead.active = count;
  ahead.one_at_a_time = ahead.measure.rule.one_at_a_time;
  ahead.idle.notify_all();
  ahead.work.notify_all();
}

// Counts a directory the walk took, and applies what the rule then
// decides. Called with the lock held where readers run.
void CountTaken(ReadAhead& ahead, const DirectoryContent& content) {
  if (CountTaken(ahead.measure, content.entries))
    SetActive(ahead, ahead.measure.rule.readers);
}

// The walk's own read of |system|, measured where the rule may still
// change the count.
DirectoryContent ReadOwn(ReadAhead& ahead, const WideText& system,
                         const WideText& name, const Place& place,
                         const platform::DirectoryHold& parent,
                         bool refuse_link) {
  OwnRead read = BeginOwnRead(ahead.measure);
  DirectoryContent content =
      ReadDirectory(system, name, ahead.request, ahead.file_budget,
                    parent.get(), Held(place), refuse_link);
  EndOwnRead(ahead.measure, read);
  return content;
}

void Stop(ReadAhead* ahead) {
  {
    std::lock_guard<std::mutex> lock(ahead->mutex);
    ahead->stopping = true;
    ahead->work.notify_all();
    ahead->idle.notify_all();
  }
  Leave(ahead);
}

}  // namespace

ReadAheadHandle StartReadAhead(const ReadRequest& request, ReaderCount readers,
                               std::size_t file_budget) {
  ReadAheadHandle ahead(new ReadAhead, Stop);
  ahead->request = request;
  ahead->file_budget = file_budget;
  // Where listings take turns no reader runs beside the walk, whatever
  // was asked: one in a hung directory would stop the walk's own reads.
  // Each reader needs a descriptor beside those the held directories may
  // take (half), and the walk's own.
  int most = 0;
  if (platform::ListingsOverlap()) {
    int spare = platform::DescriptorsToSpare();
    most = spare - spare / 2 - 2;
  }
  if (readers.fixed >= 0)
    StartMeasure(ahead->measure,
                 FixedRule(readers.fixed < most ? readers.fixed : most));
  else
    StartMeasure(ahead->measure, AdaptingRule(most));
  if (ahead->measure.rule.readers > 0) {
    std::lock_guard<std::mutex> lock(ahead->mutex);
    SetActive(*ahead, ahead->measure.rule.readers);
  }
  return ahead;
}

DirectoryContent TakeDirectory(ReadAhead& ahead, const WideText& system,
                               const WideText& name, const Place& place,
                               const platform::DirectoryHold& parent,
                               bool refuse_link) {
  if (ahead.started == 0) {
    // The walk alone: nothing is shared yet, no lock needed.
    DirectoryContent content =
        ReadOwn(ahead, system, name, place, parent, refuse_link);
    if (ahead.measure.rule.settled) return content;
    std::unique_lock<std::mutex> lock(ahead.mutex);
    CountTaken(ahead, content);
    Announce(ahead, system, place, content);
    return content;
  }
  std::unique_lock<std::mutex> lock(ahead.mutex);
  PassUpTo(ahead.cursors, place);
  auto slot = ahead.slots.find(system);
  if (slot != ahead.slots.end()) {
    if (slot->second.state == SlotState::kReading) {
      ahead.walk_waiting.store(true);
      while (slot->second.state != SlotState::kRead)
        ahead.ready.wait_until(lock, Clock::now() + std::chrono::hours(1));
      ahead.walk_waiting.store(false);
    }
    Slot taken = std::move(slot->second);
    ahead.slots.erase(slot);
    --ahead.taken_by_readers;
    ahead.bytes_held -= taken.bytes;
    UpdateRoom(ahead);
    if (!taken.failed) {
      CountTaken(ahead, taken.content);
      return std::move(taken.content);
    }
    // The reader gave it up: fewer readers from now on.
    ReaderFailed(ahead.measure.rule);
    ahead.measure.rule.settled = true;
    SetActive(ahead, ahead.measure.rule.readers);
  }
  lock.unlock();
  DirectoryContent content =
      ReadOwn(ahead, system, name, place, parent, refuse_link);
  lock.lock();
  CountTaken(ahead, content);
  Announce(ahead, system, place, content);
  return content;
}

void LeaveDirectory(ReadAhead& ahead, const Place& place) {
  if (ahead.started == 0 && ahead.cursors.empty()) return;
  std::lock_guard<std::mutex> lock(ahead.mutex);
  if (ahead.cursors.empty()) return;
  // PassUpTo left none of it; were one left, it would point into a
  // listing about to go.
  bool left = DropPendingOf(ahead.cursors, place);
  DIRSWEEP_CHECK(!left);
  (void)left;
}

void GiveBackDescriptors(ReadAhead& ahead) {
  std::unique_lock<std::mutex> lock(ahead.mutex);
  DropHolds(ahead.cursors);
  for (auto& slot : ahead.slots)
    if (slot.second.state == SlotState::kRead) slot.second.content.held.reset();
  // No reader from now on; those in a read give theirs back as they end
  // it, waited for a while, never for one that does not end.
  ahead.measure.rule = FixedRule(0);
  SetActive(ahead, 0);
  Clock::time_point until = Clock::now() + kReadersGiveBack;
  ahead.walk_waiting.store(true);
  while (ahead.readers_reading > 0 &&
         ahead.ready.wait_until(lock, until) != std::cv_status::timeout) {
  }
  ahead.walk_waiting.store(false);
}

void CheckDrained(ReadAhead& ahead) {
  std::lock_guard<std::mutex> lock(ahead.mutex);
  DIRSWEEP_CHECK(ahead.slots.empty());
  DIRSWEEP_CHECK(ahead.cursors.empty());
  DIRSWEEP_CHECK(ahead.taken_by_readers == 0);
  DIRSWEEP_CHECK(ahead.bytes_held == 0);
}

int ReadersStarted(const ReadAhead& ahead) { return ahead.started; }

}  // namespace listing
