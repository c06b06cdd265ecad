// The read-ahead's window, the walk's alone: which directories are
// pending, which the readers are asked for next, how a full window makes
// way, and what an answered read changes. The protocol is at the head of
// read_ahead.cc.
#include <new>
#include <utility>

#include "listing/source/hold_depth.h"
#include "listing/source/read_ahead_state.h"
#include "platform/check.h"

namespace listing {

using platform::WideText;

namespace {

// Whether the window is full: no more is asked but what comes before its
// farthest directory read (that one is dropped for it).
bool Full(const ReadAhead& ahead) {
  return ahead.slots_in_window >= kReadAheadDirectories ||
         ahead.bytes_held >= kReadAheadBytes;
}

// The reads asked and not yet answered, for each reader: a few, so that a
// reader finds its next read queued as it answers one, and few, so that a
// directory made pending after them (a subdirectory of one just read,
// which the walk reaches before them) is not asked behind many. One where
// each read waits a round trip: the walk would wait behind the others.
constexpr std::size_t kAskedPerReader = 4;

bool ReadersHaveRoom(const ReadAhead& ahead) {
  std::size_t share = ahead.one_at_a_time ? 1 : kAskedPerReader;
  return ahead.in_flight < static_cast<std::size_t>(ahead.active) * share;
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

// Readers are asked for the first pending directory in the walk's order,
// but a directory is pending only once its parent is read: while the
// walk's next ones wait for their parents, the readers read those farther
// on, and a full window of those left the walk to read most of its next
// ones itself, the more so the more readers run. So where the window is
// full, the farthest read directory makes way for one before it that the
// walk reaches soon (fewer than kSoon read ahead before it): dropped,
// pending again, read again later. Only soon: making way for every nearer
// one reads much of a deep tree twice (the runs are in
// docs/benchmark.md).
constexpr std::size_t kSoon = kReadAheadDirectories / 4;

bool FarthestGivesWay(const ReadAhead& ahead, const FirstPending& first) {
  if (ahead.window_places.empty()) return false;
  auto farthest = std::prev(ahead.window_places.end());
  if (farthest->second->second.state != SlotState::kRead) return false;
  const Cursor* cursor = first.dropped ? nullptr : &*ahead.cursors.begin();
  auto before_first = [&](const Place& place) {
    return cursor ? ComesBeforeBelow(place, cursor->place, cursor->next)
                  : ComesBefore(place, ahead.dropped.begin()->first);
  };
  if (before_first(farthest->first)) return false;
  std::size_t before = 0;
  for (auto slot = ahead.window_places.begin();
       slot != farthest && before_first(slot->first); ++slot)
    if (++before >= kSoon) return false;
  return true;
}

// Drops the farthest slot (FarthestGivesWay said it may go): its content
// and its cursor go, and it is pending again.
void DropFarthest(ReadAhead& ahead) {
  auto farthest = std::prev(ahead.window_places.end());
  Slots::iterator at = farthest->second;
  Slot& slot = at->second;
  DropPendingBelow(ahead.cursors, slot.place);
  ahead.bytes_held -= slot.bytes;
  slot.bytes = 0;
  slot.content = DirectoryContent();
  slot.failed = false;
  slot.state = SlotState::kDropped;
  --ahead.slots_in_window;
  Place place = farthest->first;
  ahead.window_places.erase(farthest);
  try {
    ahead.dropped.emplace(std::move(place), at);
  } catch (...) {
    ahead.slots.erase(at);  // no memory: the walk reads it itself
  }
}

// Whether the readers may be asked for the first pending directory: there
// is one, and room for it, or, where each read waits a server's round
// trip, the farthest makes way. Where reads are quicker a read again
// costs about what the walk's own read of its next does, and the walk's
// own reads keep up.
bool MayAskFirst(const ReadAhead& ahead, const FirstPending& first) {
  if (!first.any || !ReadersHaveRoom(ahead)) return false;
  if (ahead.room && !Full(ahead)) return true;
  return ahead.one_at_a_time && FarthestGivesWay(ahead, first);
}

// The last name of |path|, which ends in a separator.
WideText LastName(const WideText& path) {
  std::size_t end = path.size() - 1;
  std::size_t start = path.find_last_of(u'\\', end - 1) + 1;
  return path.substr(start, end - start);
}

// The read of the first pending directory, its slot made (or, dropped,
// taken again); null where there is no memory for it, which leaves it
// to the walk.
Read* AskFirst(ReadAhead& ahead, const FirstPending& first) {
  Read* read = new (std::nothrow) Read;
  if (!read) return nullptr;
  try {
    if (first.dropped) {
      // Read again from what its parent held, kept with its slot.
      auto again = ahead.dropped.begin();
      read->name = LastName(again->second->first);
      read->system = again->second->first;
      read->above = again->second->second.above;
      ahead.window_places.emplace(again->first, again->second);
      read->slot = again->second;
      ahead.dropped.erase(again);
    } else {
      const Cursor& cursor = *ahead.cursors.begin();
      const Subdirectory& subdirectory = cursor.subdirectories[cursor.next];
      read->name.assign(subdirectory.name, subdirectory.name_size);
      read->system = cursor.system + read->name + u'\\';
      read->above = cursor.hold;
      Place place = PlaceBelow(cursor.place, cursor.next);
      auto made = ahead.slots.emplace(read->system, Slot());
      if (!made.second) {  // asked already
        delete read;
        return nullptr;
      }
      try {
        ahead.window_places.emplace(place, made.first);
      } catch (...) {
        ahead.slots.erase(made.first);
        throw;
      }
      made.first->second.place = std::move(place);
      made.first->second.above = cursor.hold;
      read->slot = made.first;
    }
  } catch (...) {
    delete read;
    return nullptr;
  }
  Slot& slot = read->slot->second;
  slot.state = SlotState::kAsked;
  slot.asked = read;
  read->hold_it = HoldsOpen(slot.place);
  ++ahead.slots_in_window;
  ++ahead.in_flight;
  return read;
}

}  // namespace

// Where reads are quick the room opens again only once the walk has taken
// a quarter of the window, so that the readers are asked for many
// directories at once, not for each; where each waits a round trip (one
// at a time), at once, lest the readers stand idle while the walk waits.
void UpdateRoom(ReadAhead& ahead) {
  if (Full(ahead)) {
    ahead.room = false;
  } else if (!ahead.room &&
             (ahead.one_at_a_time ||
              (ahead.slots_in_window <= kReadAheadDirectories * 3 / 4 &&
               ahead.bytes_held <= kReadAheadBytes * 3 / 4))) {
    ahead.room = true;
  }
}

void Announce(ReadAhead& ahead, const WideText& system, const Place& place,
              const DirectoryContent& content, std::size_t from) {
  if (ahead.active > 0)
    AddPending(ahead.cursors, system, place, content, from);
}

void AskReaders(ReadAhead& ahead) {
  if (ahead.active == 0) return;
  Read* first = nullptr;
  Read* last = nullptr;
  std::size_t count = 0;
  for (;;) {
    FirstPending pending = FirstOf(ahead);
    if (!MayAskFirst(ahead, pending)) break;
    if (Full(ahead)) DropFarthest(ahead);
    // Dropping may have made the first pending one of those dropped.
    pending = FirstOf(ahead);
    if (!pending.any) break;
    Read* read = AskFirst(ahead, pending);
    if (!pending.dropped) PassFirst(ahead.cursors);
    if (!read) {
      if (!pending.dropped) continue;
      break;  // no memory: left pending, for the walk
    }
    (last ? last->next : first) = read;
    last = read;
    ++count;
  }
  if (count > 0) QueueReads(ahead, first, last, count);
}

void ApplyAnswer(ReadAhead& ahead, Read* read) {
  Slots::iterator at = read->slot;
  Slot& slot = at->second;
  DIRSWEEP_CHECK(slot.state == SlotState::kAsked && slot.asked == read);
  --ahead.in_flight;
  slot.state = SlotState::kRead;
  slot.asked = nullptr;
  slot.failed = read->failed;
  slot.content = std::move(read->content);
  delete read;
  // The window's bytes count them from now on.
  GiveBack(ahead.shared_files, slot.content.shared_bytes);
  slot.content.shared_bytes = 0;
  if (ahead.holds_given_back) slot.content.held.hold.reset();
  slot.bytes = ContentBytes(slot.content);
  ahead.bytes_held += slot.bytes;
  UpdateRoom(ahead);
  if (!slot.failed) Announce(ahead, at->first, slot.place, slot.content);
}

}  // namespace listing
