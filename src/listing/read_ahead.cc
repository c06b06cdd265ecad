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
//   pending -> taken    the walk (PassCursors): moves every cursor past the
//                       directory, then reads it itself;
//   reading             the walk waits for the reader.
// The walk takes directories in depth-first order, so a pending directory
// before the one it takes is one it passed (a link it did not enter, a
// subtree it left): PassCursors drops those too, and no cursor is ever
// stale. A cursor points into the subdirectories of its directory's
// content, which lives in a read slot or on the walk's chain; moving a
// content keeps them where they are, and the walk, before it drops one,
// finds no cursor left of it (LeaveDirectory).
//
// Readers only read and publish. The walk alone measures, decides the
// readers' count (reader_rule.h) and applies it; a reader's failure is
// only marked on its slot, and the walk, taking it, reads the directory
// itself and runs fewer readers. Nothing a reader does can end the
// process: every allocation on a reader is inside its failure handling.
//
// The walk and each reader started own the read-ahead; the last of them
// to leave deletes it. The walk never waits for a reader to leave: a
// reader stuck in a read (a file server that does not answer) is left
// there, and the process ends around it.
#include "listing/read_ahead.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <utility>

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

// A position in the walk's order: the |index|th subdirectory of the
// directory |parent| (null: of nothing, the base itself), |depth| deep.
struct Position {
  const WalkPlace* parent = nullptr;
  std::uint32_t index = 0;
  std::uint32_t depth = 0;
};

Position PositionOf(const Place& place) {
  if (!place) return Position();
  return {place->parent.get(), place->index, place->depth};
}

// The position of the directory that |position| lies in.
Position Up(const Position& position) {
  if (!position.parent) return Position();
  return {position.parent->parent.get(), position.parent->index,
          position.parent->depth};
}

// Depth first: by the indices from the base down, a directory before
// those below it. Compared by value, so two places made apart for one
// directory are the same place.
bool Before(Position a, Position b) {
  bool b_deeper = b.depth > a.depth;
  while (a.depth > b.depth) a = Up(a);
  while (b.depth > a.depth) b = Up(b);
  int order = 0;  // the difference nearest the base decides
  while (a.depth > 0) {
    if (a.index != b.index) order = a.index < b.index ? -1 : 1;
    a = Up(a);
    b = Up(b);
  }
  return order != 0 ? order < 0 : b_deeper;
}

// A read directory's subdirectories from |next| on that no reader has
// taken and the walk has not passed.
struct Cursor {
  Place place;  // the directory's
  WideText system;
  // The content's subdirectories: their storage, which stays where it is
  // while the content moves from a slot to the walk's chain.
  const Subdirectory* subdirectories = nullptr;
  std::uint32_t count = 0;
  mutable platform::DirectoryHold hold;  // the directory's, for them
  std::uint32_t next = 0;

  Position NextPosition() const {
    return {place.get(), next, place ? place->depth + 1 : 1};
  }
};

struct CursorOrder {
  bool operator()(const Cursor& left, const Cursor& right) const {
    return Before(left.NextPosition(), right.NextPosition());
  }
};

// The index of the first subdirectory from |from| on that a reader may
// read (links are the walk's to decide on), or their number.
std::uint32_t FirstReadable(const Subdirectory* subdirectories,
                            std::size_t count, std::size_t from) {
  while (from < count && subdirectories[from].is_link) ++from;
  return static_cast<std::uint32_t>(from);
}

std::size_t BytesOf(const DirectoryContent& content) {
  std::size_t bytes = content.file_bytes;
  for (const Subdirectory& subdirectory : content.subdirectories)
    bytes += sizeof(Subdirectory) +
             (subdirectory.name.size() + subdirectory.path_name.size()) *
                 sizeof(char16_t) +
             subdirectory.shown_name.size();
  return bytes;
}

// A directory read ahead holds its files within this part of the walk's
// budget, so that all that readers hold stays bounded; one with more files
// is searched again for them when the walk gets there.
constexpr std::size_t kReadersShareOfBudget = 8;
// The directories a reader takes at once, so that readers and walk meet
// under the lock once every few directories rather than for each.
constexpr std::size_t kBatch = 4;
// A reader's stack: a listing's buffer and the sort's, with room to spare.
constexpr std::size_t kReaderStack = 512u << 10;
// While the walk reads alone and its reads compute, it measures one read
// in this many at the most, so that measuring costs next to nothing.
constexpr std::size_t kMostSampling = 64;

// What a reader needs to start.
struct ReaderStart {
  ReadAhead* ahead;
  int index;
};

}  // namespace

struct ReadAhead {
  ReadRequest request;
  std::size_t file_budget = 0;

  std::mutex mutex;
  std::condition_variable work;   // readers wait here for work or room
  std::condition_variable ready;  // the walk waits here for a directory
  bool stopping = false;
  int owners = 1;  // the walk and each reader started
  std::map<WideText, Slot> slots;  // by system path
  std::set<Cursor, CursorOrder> cursors;
  std::size_t taken_by_readers = 0;  // slots being read or read
  std::size_t bytes_held = 0;
  // Whether readers may take more: closed when the window is full, open
  // again only once a quarter of it is free, so that readers and walk wake
  // each other once every few directories, not for each.
  bool room = true;
  int readers_waiting = 0;
  std::atomic<bool> walk_waiting{false};
  int started = 0;  // reader threads started
  int active = 0;   // the readers that take work; the others wait

  // The walk's own, never touched by a reader.
  ReaderRule rule;
  WalkSpan span;
  Clock::time_point span_start;
  std::size_t sampling = 1;  // the walk measures one own read in this many
  std::size_t unsampled = 0;
};

namespace {

bool Full(const ReadAhead& ahead) {
  return ahead.taken_by_readers >= kReadAheadDirectories ||
         ahead.bytes_held >= kReadAheadBytes;
}

// Opens or closes the readers' room after the window changed.
void UpdateRoom(ReadAhead& ahead) {
  if (Full(ahead)) {
    ahead.room = false;
  } else if (!ahead.room &&
             ahead.taken_by_readers <= kReadAheadDirectories * 3 / 4 &&
             ahead.bytes_held <= kReadAheadBytes * 3 / 4) {
    ahead.room = true;
    if (ahead.readers_waiting > 0) ahead.work.notify_all();
  }
}

// Whether the directory at |place| is held open for its subdirectories.
bool Held(const Place& place) {
  return !place || place->depth < kMostHeldDepth;
}

// Makes the subdirectories of |content|, read at |system| and |place|, the
// readers' next work. Where there is no memory for it they stay the
// walk's. Called with the lock held.
void Announce(ReadAhead& ahead, const WideText& system, const Place& place,
              const DirectoryContent& content) {
  if (ahead.active == 0) return;
  const std::vector<Subdirectory>& subdirectories = content.subdirectories;
  std::uint32_t first =
      FirstReadable(subdirectories.data(), subdirectories.size(), 0);
  if (first == subdirectories.size()) return;
  try {
    Cursor cursor;
    cursor.place = place;
    cursor.system = system;
    cursor.subdirectories = subdirectories.data();
    cursor.count = static_cast<std::uint32_t>(subdirectories.size());
    cursor.hold = content.held;
    cursor.next = first;
    ahead.cursors.insert(std::move(cursor));
  } catch (...) {
    return;
  }
  if (ahead.readers_waiting > 0 && ahead.room) ahead.work.notify_all();
}

// Moves the first cursor past its next subdirectory, dropping it at its
// end. Takes no memory.
void StepFirstCursor(ReadAhead& ahead) {
  auto node = ahead.cursors.extract(ahead.cursors.begin());
  Cursor& cursor = node.value();
  cursor.next =
      FirstReadable(cursor.subdirectories, cursor.count, cursor.next + 1);
  if (cursor.next < cursor.count)
    ahead.cursors.insert(std::move(node));
}

// The walk is about to take the directory at |place|: no reader is to
// take it, nor anything before it. Called with the lock held.
void PassCursors(ReadAhead& ahead, const Place& place) {
  Position taking = PositionOf(place);
  while (!ahead.cursors.empty() &&
         !Before(taking, ahead.cursors.begin()->NextPosition()))
    StepFirstCursor(ahead);
}

using SlotAt = std::map<WideText, Slot>::iterator;

// Takes up to kBatch pending directories, the first in the walk's order
// first, into |batch|; their number. Called with the lock held.
std::size_t TakeWork(ReadAhead& ahead, SlotAt* batch) {
  std::size_t taken = 0;
  while (taken < kBatch && !ahead.cursors.empty() && !Full(ahead)) {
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
      // No memory for the slot: the walk reads it itself when it gets
      // there.
    }
    StepFirstCursor(ahead);
  }
  UpdateRoom(ahead);
  return taken;
}

// Makes the read of |slot| known to the walk. Called with the lock held.
void Publish(ReadAhead& ahead, const WideText& system, Slot& slot,
             DirectoryContent& content, bool failed) {
  slot.state = SlotState::kRead;
  slot.failed = failed;
  slot.parent.reset();
  slot.content = std::move(content);
  slot.bytes = BytesOf(slot.content);
  ahead.bytes_held += slot.bytes;
  UpdateRoom(ahead);
  if (!failed) Announce(ahead, system, slot.place, slot.content);
}

// The reader |index|'s work until the read-ahead stops.
void ReadUntilStopped(ReadAhead& ahead, int index) {
  std::unique_lock<std::mutex> lock(ahead.mutex);
  SlotAt batch[kBatch];
  DirectoryContent contents[kBatch];
  bool failed[kBatch];
  for (;;) {
    ++ahead.readers_waiting;
    // Waits with a time limit on the steady clock, renewed for as long as
    // it takes: the plain wait of the C++ library of GCC 12 is a symbol
    // that GCC 11's library lacks, and the Linux build runs with GCC 11's.
    while (!ahead.stopping &&
           !(index < ahead.active && ahead.room && !ahead.cursors.empty()))
      ahead.work.wait_until(lock, Clock::now() + std::chrono::hours(1));
    --ahead.readers_waiting;
    if (ahead.stopping) return;
    std::size_t count = TakeWork(ahead, batch);
    if (count == 0) continue;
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

void RunReader(void* argument) {
  ReaderStart start = *static_cast<ReaderStart*>(argument);
  delete static_cast<ReaderStart*>(argument);
  platform::StartThread();
  ReadUntilStopped(*start.ahead, start.index);
  Leave(start.ahead);
}

// Makes |count| readers take work, starting the threads not yet there. A
// system with no thread or memory to spare leaves the walk with those it
// has. Called with the lock held.
void SetActive(ReadAhead& ahead, int count) {
  while (ahead.started < count) {
    ReaderStart* start = new (std::nothrow) ReaderStart{&ahead, ahead.started};
    if (start == nullptr) break;
    ++ahead.owners;
    if (!platform::StartDetachedThread(RunReader, start, kReaderStack)) {
      --ahead.owners;
      delete start;
      break;
    }
    ++ahead.started;
  }
  if (count > ahead.started) {
    count = ahead.started;
    if (ahead.rule.most > count) ahead.rule.most = count;
    ahead.rule.readers = count;
  }
  ahead.active = count;
  if (ahead.readers_waiting > 0) ahead.work.notify_all();
}

void StartSpan(ReadAhead& ahead, Clock::time_point now) {
  ahead.span = WalkSpan();
  ahead.span_start = now;
}

// Counts a directory the walk took into the span, and applies what the
// rule then decides. Called with the lock held where readers run.
void CountTaken(ReadAhead& ahead, const DirectoryContent& content) {
  if (ahead.rule.settled) return;
  ++ahead.span.directories;
  ahead.span.entries += content.entries;
  if (ahead.rule.readers == 0 && ahead.span.own_reads < 8) return;
  Clock::time_point now = Clock::now();
  ahead.span.seconds = std::chrono::duration<double>(now - ahead.span_start)
                           .count();
  if (!SpanDecides(ahead.rule, ahead.span)) return;
  int before = ahead.rule.readers;
  int after = NextReaderCount(ahead.rule, ahead.span);
  if (after == 0 && before == 0 && ahead.sampling < kMostSampling)
    ahead.sampling *= 2;  // reads that compute: look less often
  if (after != before || ahead.started > 0) SetActive(ahead, after);
  StartSpan(ahead, now);
}

// The walk's own read of |system|, measured where the rule may still
// change the count.
DirectoryContent ReadOwn(ReadAhead& ahead, const WideText& system,
                         const WideText& name, const Place& place,
                         const platform::DirectoryHold& parent,
                         bool refuse_link) {
  bool measured = !ahead.rule.settled && ahead.rule.readers == 0 &&
                  ++ahead.unsampled >= ahead.sampling;
  Clock::time_point started;
  double processor = 0;
  if (measured) {
    ahead.unsampled = 0;
    started = Clock::now();
    processor = platform::ThreadProcessorSeconds();
  }
  DirectoryContent content =
      ReadDirectory(system, name, ahead.request, ahead.file_budget,
                    parent.get(), Held(place), refuse_link);
  if (measured) {
    double wall =
        std::chrono::duration<double>(Clock::now() - started).count();
    ++ahead.span.own_reads;
    if (ReadWaited(wall, platform::ThreadProcessorSeconds() - processor))
      ++ahead.span.waiting_reads;
  }
  return content;
}

void Stop(ReadAhead* ahead) {
  bool last;
  {
    std::lock_guard<std::mutex> lock(ahead->mutex);
    ahead->stopping = true;
    ahead->work.notify_all();
    last = --ahead->owners == 0;
  }
  if (last) delete ahead;
}

}  // namespace

ReadAheadHandle StartReadAhead(const ReadRequest& request, ReaderCount readers,
                               std::size_t file_budget) {
  ReadAheadHandle ahead(new ReadAhead, Stop);
  ahead->request = request;
  ahead->file_budget = file_budget;
  if (readers.fixed >= 0) {
    ahead->rule = FixedRule(readers.fixed);
  } else {
    // Where listings take turns no reader helps; each reader needs a
    // descriptor beside those the held directories may take (half).
    int most = 0;
    if (platform::ListingsOverlap()) {
      int spare = platform::DescriptorsToSpare();
      most = spare - spare / 2 - 2;
    }
    ahead->rule = AdaptingRule(most);
  }
  StartSpan(*ahead, Clock::now());
  if (ahead->rule.readers > 0) {
    std::lock_guard<std::mutex> lock(ahead->mutex);
    SetActive(*ahead, ahead->rule.readers);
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
    if (ahead.rule.settled) return content;
    std::unique_lock<std::mutex> lock(ahead.mutex);
    CountTaken(ahead, content);
    Announce(ahead, system, place, content);
    return content;
  }
  std::unique_lock<std::mutex> lock(ahead.mutex);
  PassCursors(ahead, place);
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
    ReaderFailed(ahead.rule);
    ahead.rule.settled = true;
    SetActive(ahead, ahead.rule.readers);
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
  Position finished = PositionOf(place);
  for (auto cursor = ahead.cursors.begin(); cursor != ahead.cursors.end();) {
    Position own = PositionOf(cursor->place);
    bool same = !Before(own, finished) && !Before(finished, own);
    DIRSWEEP_CHECK(!same);
    cursor = same ? ahead.cursors.erase(cursor) : std::next(cursor);
  }
}

void GiveBackDescriptors(ReadAhead& ahead) {
  std::lock_guard<std::mutex> lock(ahead.mutex);
  for (const Cursor& cursor : ahead.cursors) cursor.hold.reset();
  for (auto& slot : ahead.slots)
    if (slot.second.state == SlotState::kRead) slot.second.content.held.reset();
  ReaderFailed(ahead.rule);
  ahead.rule.settled = true;
  SetActive(ahead, ahead.rule.readers);
}

Place PlaceBelow(const Place& parent, std::size_t index) {
  auto place = std::make_shared<WalkPlace>();
  place->parent = parent;
  place->index = static_cast<std::uint32_t>(index);
  place->depth = parent ? parent->depth + 1 : 1;
  return place;
}

bool ComesBefore(const Place& left, const Place& right) {
  return Before(PositionOf(left), PositionOf(right));
}

int ReadersStarted(const ReadAhead& ahead) { return ahead.started; }

}  // namespace listing
