// The readers' side of the read-ahead, and the window it shares with the
// walk: what readers take, how they wait and wake, how they publish. The
// protocol is at the head of read_ahead.cc.
#include <utility>

#include "listing/read_ahead_state.h"
#include "platform/check.h"

namespace listing {

using platform::WideText;

namespace {

// Whether the window is full: readers take no more but what comes before
// its farthest directory read (that one is dropped for it).
bool Full(const ReadAhead& ahead) {
  return ahead.taken_by_readers >= kReadAheadDirectories ||
         ahead.bytes_held >= kReadAheadBytes;
}

// The first directory pending in the walk's order: the next of the first
// cursor, or the first slot dropped to make room; |any| false for none.
struct FirstPending {
  bool any = false;
  bool dropped = false;
};

FirstPending FirstOf(const ReadAhead& ahead) {
  FirstPending first;
  first.any = !ahead.cursors.empty() || !ahead.dropped.empty();
  if (ahead.cursors.empty()) {
    first.dropped = true;
  } else if (!ahead.dropped.empty()) {
    const Cursor& cursor = *ahead.cursors.begin();
    first.dropped = ComesBeforeBelow(ahead.dropped.begin()->first,
                                     cursor.place, cursor.next);
  }
  return first;
}

// Readers take the first pending directory in the walk's order, but a
// directory is pending only once its parent is read: while the walk's
// next ones wait for their parents, the readers take those farther on,
// and a full window of those left the walk to read its next ones itself
// (with 32 readers on a server, 515 of a deep tree's 811 directories,
// against 18 with 8). So where the window is full, the farthest read
// directory makes way for one before it that the walk reaches soon (fewer
// than kSoon read ahead before it): dropped, pending again, read again
// later. Only soon: making way for every nearer one read half of a deep
// tree's directories twice.
constexpr std::size_t kSoon = kReadAheadDirectories / 4;

bool FarthestGivesWay(const ReadAhead& ahead, const FirstPending& first) {
  if (ahead.taken_places.empty()) return false;
  auto farthest = std::prev(ahead.taken_places.end());
  if (farthest->second->second.state != SlotState::kRead) return false;
  const Cursor* cursor = first.dropped ? nullptr : &*ahead.cursors.begin();
  auto before_first = [&](const Place& place) {
    return cursor ? ComesBeforeBelow(place, cursor->place, cursor->next)
                  : ComesBefore(place, ahead.dropped.begin()->first);
  };
  if (before_first(farthest->first)) return false;
  std::size_t before = 0;
  for (auto slot = ahead.taken_places.begin();
       slot != farthest && before_first(slot->first); ++slot)
    if (++before >= kSoon) return false;
  return true;
}

// Drops the farthest slot (FarthestGivesWay said it may go): its content
// and its cursor go, and it is pending again.
void DropFarthest(ReadAhead& ahead) {
  auto farthest = std::prev(ahead.taken_places.end());
  Slots::iterator at = farthest->second;
  Slot& slot = at->second;
  DropPendingBelow(ahead.cursors, slot.place);
  ahead.bytes_held -= slot.bytes;
  slot.bytes = 0;
  slot.content = DirectoryContent();
  slot.failed = false;
  slot.state = SlotState::kDropped;
  --ahead.taken_by_readers;
  Place place = farthest->first;
  ahead.taken_places.erase(farthest);
  try {
    ahead.dropped.emplace(std::move(place), at);
  } catch (...) {
    ahead.slots.erase(at);  // no memory: the walk reads it itself
  }
}

// Whether a reader may take the first pending directory: there is one,
// and room for it, or, where each read waits a server's round trip, the
// farthest makes way. Where reads are quicker a read again costs about
// what the walk's own read of its next does, and the walk's own reads
// keep up.
bool MayTakeFirst(const ReadAhead& ahead, const FirstPending& first) {
  if (!first.any) return false;
  if (ahead.room && !Full(ahead)) return true;
  return ahead.one_at_a_time && FarthestGivesWay(ahead, first);
}

}  // namespace

// Wakes one reader waiting for work; each reader that takes work wakes the
// next while work is left (TakeWork), so that only as many wake as there
// is work for: waking them all for each directory was most of a fast
// disk's walk. Called with the lock held.
void WakeReader(ReadAhead& ahead) {
  if (ahead.readers_waiting > 0 && MayTakeFirst(ahead, FirstOf(ahead)))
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
  } else if (!ahead.room &&
             (ahead.one_at_a_time ||
              (ahead.taken_by_readers <= kReadAheadDirectories * 3 / 4 &&
               ahead.bytes_held <= kReadAheadBytes * 3 / 4) ||
              ahead.walk_waiting.load())) {
    ahead.room = true;
  }
  // Even with no room, the farthest read may make way.
  WakeReader(ahead);
}

bool Held(const Place& place) {
  return !place || place->depth < kMostHeldDepth;
}

void Announce(ReadAhead& ahead, const WideText& system, const Place& place,
              const DirectoryContent& content) {
  if (ahead.active > 0 && AddPending(ahead.cursors, system, place, content))
    WakeReader(ahead);
}

namespace {

using Clock = ReadAheadClock;

// A directory read ahead holds its files within this part of the walk's
// budget, so that all that readers hold stays bounded; one with more files
// is searched again for them when the walk gets there.
constexpr std::size_t kReadersShareOfBudget = 8;
// Takes up to kBatch pending directories, the first in the walk's order
// first, into the batch of reader |reader|; their number. Called with the
// lock held.
std::size_t TakeWork(ReadAhead& ahead, int reader) {
  ReaderBatch& batch = ahead.batches[reader];
  std::size_t taken = 0;
  auto add = [&](Slots::iterator at) {
    at->second.state = SlotState::kReading;
    at->second.reader = reader;
    at->second.in_batch = taken;
    batch.slots[taken++] = at;
    ++ahead.taken_by_readers;
  };
  // One at a time while the walk waits, lest what it needs wait in a batch.
  std::size_t batch_size =
      ahead.walk_waiting.load() || ahead.one_at_a_time ? 1 : kBatch;
  while (taken < batch_size) {
    FirstPending first = FirstOf(ahead);
    if (!MayTakeFirst(ahead, first)) break;
    if (Full(ahead)) DropFarthest(ahead);
    if (first.dropped) {
      // Read again, by its path: its parent's hold went with it.
      auto again = ahead.dropped.begin();
      try {
        ahead.taken_places.emplace(again->first, again->second);
      } catch (...) {
        break;  // no memory: left pending, for the walk or a later reader
      }
      add(again->second);
      ahead.dropped.erase(again);
      continue;
    }
    const Cursor& cursor = *ahead.cursors.begin();
    const Subdirectory& subdirectory = cursor.subdirectories[cursor.next];
    try {
      WideText path = cursor.system + subdirectory.name + u'\\';
      Place place = PlaceBelow(cursor.place, cursor.next);
      auto made = ahead.slots.emplace(std::move(path), Slot());
      if (made.second) {
        try {
          ahead.taken_places.emplace(place, made.first);
        } catch (...) {
          ahead.slots.erase(made.first);
          throw;
        }
        Slot& slot = made.first->second;
        slot.name = subdirectory.name;
        slot.place = std::move(place);
        slot.parent = cursor.hold;
        add(made.first);
      }
    } catch (...) {
      // No memory for the slot: the walk reads it itself.
    }
    PassFirst(ahead.cursors);
  }
  batch.published = 0;
  batch.finished.store(0);
  UpdateRoom(ahead);  // and wakes the next reader while work is left
  return taken;
}

// Makes the read of |slot| known to the walk. Called with the lock held.
void Publish(ReadAhead& ahead, const WideText& system, Slot& slot,
             DirectoryContent& content, bool failed) {
  DIRSWEEP_CHECK(slot.state == SlotState::kReading);
  slot.state = SlotState::kRead;
  slot.failed = failed;
  slot.parent.reset();
  slot.content = std::move(content);
  slot.bytes = ContentBytes(slot.content);
  ahead.bytes_held += slot.bytes;
  UpdateRoom(ahead);
  if (!failed) Announce(ahead, system, slot.place, slot.content);
}

}  // namespace

void PublishFinished(ReadAhead& ahead, ReaderBatch& batch) {
  for (std::size_t end = batch.finished.load(); batch.published < end;
       ++batch.published) {
    std::size_t i = batch.published;
    Publish(ahead, batch.slots[i]->first, batch.slots[i]->second,
            batch.contents[i], batch.failed[i]);
  }
}

namespace {

// A reader's work until the read-ahead stops.
void ReadUntilStopped(ReadAhead& ahead) {
  std::unique_lock<std::mutex> lock(ahead.mutex);
  int index = ahead.numbered++;
  DIRSWEEP_CHECK(index < kMostReaders);
  ReaderBatch& batch = ahead.batches[index];
  for (;;) {
    // Waits with a time limit on the steady clock, renewed for as long as
    // it takes: the plain wait of the C++ library of GCC 12 is a symbol
    // that GCC 11's library lacks, and a build that links the shared
    // library (the sanitizer builds do) may run with GCC 11's.
    // A reader not active waits apart, so that a wake meant for work never
    // reaches one that cannot take it.
    while (!ahead.stopping) {
      Clock::time_point until = Clock::now() + std::chrono::hours(1);
      if (index >= ahead.active) {
        ahead.idle.wait_until(lock, until);
      } else if (!MayTakeFirst(ahead, FirstOf(ahead))) {
        ++ahead.readers_waiting;
        ahead.work.wait_until(lock, until);
        --ahead.readers_waiting;
      } else {
        break;
      }
    }
    if (ahead.stopping) return;
    std::size_t count = TakeWork(ahead, index);
    if (count == 0) continue;
    ++ahead.readers_reading;
    lock.unlock();
    for (std::size_t i = 0; i < count; ++i) {
      Slot& slot = batch.slots[i]->second;
      DirectoryContent& content = batch.contents[i];
      bool& failed = batch.failed[i];
      failed = false;
      try {
        content = ReadDirectory(
            batch.slots[i]->first, slot.name, ahead.request,
            ahead.file_budget / kReadersShareOfBudget, slot.parent.get(),
            Held(slot.place), /*refuse_link=*/true);
        if (content.error == platform::kErrorTooManyOpenFiles) failed = true;
      } catch (...) {
        failed = true;
      }
      if (failed) content = DirectoryContent();
      // Counted finished before the walk's waiting is looked at, as the
      // walk says it waits before it looks at what is finished: one of the
      // two sees the other.
      batch.finished.store(i + 1);
      // What the walk waits for goes out at once; the rest with the last.
      if (i + 1 == count || ahead.walk_waiting.load()) {
        lock.lock();
        PublishFinished(ahead, batch);
        if (i + 1 == count) --ahead.readers_reading;
        if (ahead.walk_waiting.load()) ahead.ready.notify_all();
        if (i + 1 < count) lock.unlock();
      }
    }
  }
}

}  // namespace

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

}  // namespace listing
