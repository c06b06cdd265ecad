#include "listing/read_ahead.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace listing {

namespace {

using Clock = std::chrono::steady_clock;
using platform::WideText;

enum class SlotState { kPending, kReading, kRead };

// A directory the walk will take: known from its parent's listing, being
// read, or read and waiting for the walk.
struct Slot {
  SlotState state = SlotState::kPending;
  WideText name;
  Place place;
  platform::DirectoryHold parent;  // its parent held, until it is read
  DirectoryContent content;
  std::size_t bytes = 0;
  std::exception_ptr failure;
};

std::size_t BytesOf(const DirectoryContent& content) {
  std::size_t bytes = content.file_bytes;
  for (const Subdirectory& subdirectory : content.subdirectories)
    bytes += sizeof(Subdirectory) +
             (subdirectory.name.size() + subdirectory.path_name.size()) *
                 sizeof(char16_t) +
             subdirectory.shown_name.size();
  return bytes;
}

// More readers pay only where their requests overlap: on a file server,
// or on several cores. Under Wine a process's directory reads take turns,
// and on one core threads only compete: there a read takes the longer the
// more readers are busy. So each doubling is measured by what a read
// costs, per entry it gave, against what it cost one reader alone; once
// it costs this much more, the count goes back and stays.
constexpr double kMostCostRise = 1.6;
// After the step to the most readers at once, reads that wait are
// measured against one read alone, whose cost a deeper or larger
// directory's can exceed by itself; reads that take turns among 32 readers
// cost many times more.
constexpr double kMostCostRiseAtOnce = 4;
// What reading a directory costs beyond its entries (opening, closing,
// the round trips of an empty one), counted in entries.
constexpr std::size_t kCostOfADirectory = 16;
constexpr std::chrono::milliseconds kShortestStep(2);
// The readers' count after one reader, where reads compute.
constexpr int kFirstComputingStep = 4;
// What a read costs an entry, at the least, where it waits rather than
// computes, as over a network; on a local disk it costs a few
// microseconds. On one processor the walk reads alone until its reads
// cost this much; one reader's reads that cost this much make the count
// go to the most at once, not by doublings.
constexpr double kWaitingCost = 25e-6;
// A read of the walk's own that shows its waiting must also be this long:
// the first read of a process can be slow for reasons of its own.
constexpr std::chrono::milliseconds kLongRead(3);
// A directory read ahead holds its files within this part of the walk's
// budget, so that all that readers hold stays bounded; one with more files
// is searched again for them when the walk gets there.
constexpr std::size_t kReadersShareOfBudget = 8;

}  // namespace

struct ReadAhead {
  ReadRequest request;
  std::size_t file_budget = 0;

  std::mutex mutex;
  std::condition_variable work;   // readers wait here for work or room
  std::condition_variable ready;  // the walk waits here for a directory
  bool stopping = false;
  std::map<WideText, Slot> slots;  // by system path
  // The pending directories by their place in the walk, the one needed
  // first first: readers finish out of order, so their subdirectories
  // are put in their place, not on top. An entry whose slot is no longer
  // pending is passed over.
  struct Earlier {
    bool operator()(const std::pair<Place, WideText>& left,
                    const std::pair<Place, WideText>& right) const {
      return ComesBefore(left.first, right.first);
    }
  };
  std::set<std::pair<Place, WideText>, Earlier> next;
  std::size_t taken_by_readers = 0;  // slots being read or read
  std::size_t bytes_held = 0;
  // Whether readers may take more: closed when the window is full, open
  // again only once a quarter of it is free, so that readers and walk wake
  // each other once every few directories, not for each. Under Wine every
  // wake-up is a round trip to the server.
  bool room = true;
  int readers_waiting = 0;
  bool walk_waiting = false;
  std::vector<std::thread> readers;

  // The readers that take work (the others wait), and how their number
  // is chosen.
  int active = 0;
  bool grows = false;
  // The most readers while reads compute rather than wait: one fewer than
  // the processors, which the walk's own thread shares with them.
  int most_computing = 1;
  double lone_cost = 0;  // seconds an entry with one reader; 0: not yet
  int previous_active = 0;  // the count before the last step up
  bool all_at_once = false;  // the last step went to the most at once
  bool probing = false;  // reading alone, watching what reads cost
  Clock::time_point step_start;
  std::size_t step_reads = 0;  // directories read since |step_start|
  double step_seconds = 0;     // the time those reads took, added up
  std::size_t step_entries = 0;  // their entries, with kCostOfADirectory
  // The read of the step that cost the most an entry: left out, since one
  // read can be slowed by the machine alone (a thread being started).
  double step_worst_seconds = 0;
  std::size_t step_worst_entries = 0;
  // The same of the walk's own reads while it probes.
  std::size_t own_reads = 0;
  double own_seconds = 0;
  std::size_t own_entries = 0;
};

namespace {

// Makes the subdirectories of |system| that are no links the next work,
// the first of them on top. Called with the lock held.
void Announce(ReadAhead& ahead, const WideText& system, const Place& place,
              const DirectoryContent& content) {
  if (ahead.active == 0) return;
  const std::vector<Subdirectory>& subdirectories = content.subdirectories;
  for (std::size_t i = 0; i < subdirectories.size(); ++i) {
    const Subdirectory& subdirectory = subdirectories[i];
    if (subdirectory.is_link) continue;  // the walk decides on links
    WideText path = system + subdirectory.name + u'\\';
    Slot& slot = ahead.slots[path];
    slot.name = subdirectory.name;
    slot.place = PlaceBelow(place, i);
    slot.parent = content.held;
    ahead.next.emplace(slot.place, std::move(path));
  }
  if (ahead.readers_waiting > 0 && ahead.room) ahead.work.notify_all();
}

// Waits on |condition| until |done|. A wait with a time limit on the
// steady clock, renewed for as long as it takes: the plain wait of the
// C++ library of GCC 12 is a symbol that GCC 11's library lacks, and the
// Linux build runs with GCC 11's.
template <typename Done>
void WaitFor(std::condition_variable& condition,
             std::unique_lock<std::mutex>& lock, Done done) {
  while (!done())
    condition.wait_until(lock, Clock::now() + std::chrono::hours(1));
}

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

// Pops the next pending directory into |path|; false when there is none.
bool NextPending(ReadAhead& ahead, WideText& path) {
  while (!ahead.next.empty()) {
    auto first = ahead.next.begin();
    path = first->second;
    ahead.next.erase(first);
    auto slot = ahead.slots.find(path);
    if (slot != ahead.slots.end() && slot->second.state == SlotState::kPending)
      return true;
  }
  return false;
}

// Counts a reader's read of |entries| (with kCostOfADirectory) that took
// |seconds| into the step. Called with the lock held.
void CountRead(ReadAhead& ahead, double seconds, std::size_t entries) {
  ++ahead.step_reads;
  ahead.step_seconds += seconds;
  ahead.step_entries += entries;
  if (ahead.step_worst_entries == 0 ||
      seconds * ahead.step_worst_entries >
          ahead.step_worst_seconds * entries) {
    ahead.step_worst_seconds = seconds;
    ahead.step_worst_entries = entries;
  }
}

// What the step's reads cost an entry, the worst of them left out where
// there are others.
double StepCost(const ReadAhead& ahead) {
  if (ahead.step_reads < 2)
    return ahead.step_seconds / ahead.step_entries;
  return (ahead.step_seconds - ahead.step_worst_seconds) /
         (ahead.step_entries - ahead.step_worst_entries);
}

// Whether the directory at |place| is held open for its subdirectories.
bool Held(const Place& place) {
  return !place || place->depth < kMostHeldDepth;
}

void RunReader(ReadAhead& ahead, int index) {
  platform::StartThread();
  std::unique_lock<std::mutex> lock(ahead.mutex);
  for (;;) {
    ++ahead.readers_waiting;
    WaitFor(ahead.work, lock, [&] {
      return ahead.stopping || (index < ahead.active && !ahead.next.empty() &&
                                ahead.room);
    });
    --ahead.readers_waiting;
    if (ahead.stopping) return;
    WideText path;
    if (!NextPending(ahead, path)) continue;
    Slot& slot = ahead.slots[path];
    slot.state = SlotState::kReading;
    WideText name = slot.name;
    Place place = slot.place;
    platform::DirectoryHold parent = std::move(slot.parent);
    ++ahead.taken_by_readers;
    UpdateRoom(ahead);
    lock.unlock();
    DirectoryContent content;
    std::exception_ptr failure;
    Clock::time_point started = Clock::now();
    try {
      content = ReadDirectory(path, name, ahead.request,
                              ahead.file_budget / kReadersShareOfBudget,
                              parent.get(), Held(place));
    } catch (...) {
      failure = std::current_exception();
    }
    std::chrono::duration<double> took = Clock::now() - started;
    lock.lock();
    // A read begun before the step counts for neither count.
    if (started >= ahead.step_start)
      CountRead(ahead, took.count(), content.entries + kCostOfADirectory);
    // The map's nodes stay where they are while other slots come and go.
    Slot& done = ahead.slots[path];
    done.state = SlotState::kRead;
    done.failure = failure;
    done.bytes = BytesOf(content);
    ahead.bytes_held += done.bytes;
    UpdateRoom(ahead);
    if (!failure) Announce(ahead, path, place, content);
    done.content = std::move(content);
    if (ahead.walk_waiting) ahead.ready.notify_all();
  }
}

// Makes |count| readers take work, starting the threads not yet there. A
// system with no thread to spare leaves the walk with those it has.
void SetActive(ReadAhead& ahead, int count) {
  while (static_cast<int>(ahead.readers.size()) < count) {
    try {
      ahead.readers.emplace_back(RunReader, std::ref(ahead),
                                 static_cast<int>(ahead.readers.size()));
    } catch (const std::system_error&) {
      ahead.grows = false;
      count = static_cast<int>(ahead.readers.size());
    }
  }
  ahead.active = count;
  if (ahead.readers_waiting > 0) ahead.work.notify_all();
}

// Goes from the readers' count now to |count|, which the reads from now
// on are measured with. Called with the lock held.
void StepTo(ReadAhead& ahead, int count) {
  ahead.previous_active = ahead.active;
  // Only reads that wait go to the most at once; a step to as many
  // readers as processors is measured as a doubling is.
  ahead.all_at_once =
      count > ahead.active * 2 && ahead.lone_cost >= kWaitingCost;
  SetActive(ahead, count);
  ahead.step_start = Clock::now();
  ahead.step_reads = 0;
  ahead.step_seconds = 0;
  ahead.step_entries = 0;
  ahead.step_worst_seconds = 0;
  ahead.step_worst_entries = 0;
}

// The walk is about to wait for its readers: doubles their number while
// a read costs them not much more than it cost one reader, and goes back
// to the count before once it does. Called with the lock held.
void WaitedForReaders(ReadAhead& ahead) {
  if (!ahead.grows) return;
  Clock::time_point now = Clock::now();
  if (now - ahead.step_start < kShortestStep ||
      ahead.step_reads < static_cast<std::size_t>(ahead.active))
    return;
  double cost = StepCost(ahead);
  int more = ahead.active * 2;
  if (ahead.lone_cost == 0) {
    ahead.lone_cost = cost;
    // Reads that wait rather than compute (a file server's round trips)
    // overlap as far as there are readers: all of them at once. Reads
    // that compute overlap as far as there are processors: a first step
    // of a few at once, as a walk of a few thousand files is over in
    // tens of milliseconds.
    more = cost >= kWaitingCost ? kMostReaders : kFirstComputingStep;
  } else if (cost > ahead.lone_cost * (ahead.all_at_once ? kMostCostRiseAtOnce
                                                         : kMostCostRise)) {
    ahead.grows = false;
    SetActive(ahead, ahead.previous_active);
    return;
  }
  // Reads that compute overlap only as far as there are processors.
  int most = ahead.lone_cost >= kWaitingCost ? kMostReaders
                                             : ahead.most_computing;
  if (ahead.active >= most) {
    ahead.grows = false;
    return;
  }
  StepTo(ahead, more < most ? more : most);
}

// The walk read a directory alone in |seconds|: once its reads show that
// they wait, readers start. Called with the lock held.
void ReadAlone(ReadAhead& ahead, double seconds, std::size_t entries) {
  ++ahead.own_reads;
  ahead.own_seconds += seconds;
  ahead.own_entries += entries + kCostOfADirectory;
  if (ahead.own_reads < 4 ||
      ahead.own_seconds < std::chrono::duration<double>(kShortestStep).count())
    return;
  double cost = ahead.own_seconds / ahead.own_entries;
  ahead.own_reads = 0;
  ahead.own_seconds = 0;
  ahead.own_entries = 0;
  if (cost < kWaitingCost) return;
  ahead.probing = false;
  ahead.grows = true;
  StepTo(ahead, 1);
}

void Stop(ReadAhead* ahead) {
  {
    std::lock_guard<std::mutex> lock(ahead->mutex);
    ahead->stopping = true;
  }
  ahead->work.notify_all();
  for (std::thread& reader : ahead->readers) reader.join();
  delete ahead;
}

}  // namespace

std::unique_ptr<ReadAhead, void (*)(ReadAhead*)> StartReadAhead(
    const ReadRequest& request, ReaderCount readers, std::size_t file_budget) {
  std::unique_ptr<ReadAhead, void (*)(ReadAhead*)> ahead(new ReadAhead, Stop);
  ahead->request = request;
  ahead->file_budget = file_budget;
  bool adapts = readers.fixed < 0;
  int count = adapts ? 1 : readers.fixed;
  int processors = platform::ProcessorsAvailable();
  if (adapts && processors == 1) count = 0;
  ahead->most_computing = processors > 2 ? processors - 1 : 1;
  if (count > kMostReaders) count = kMostReaders;
  std::lock_guard<std::mutex> lock(ahead->mutex);
  SetActive(*ahead, count);
  ahead->grows = adapts && ahead->active > 0;
  ahead->probing = adapts && ahead->active == 0;
  ahead->step_start = Clock::now();
  return ahead;
}

DirectoryContent TakeDirectory(ReadAhead& ahead, const WideText& system,
                               const WideText& name, Place& place,
                               const platform::DirectoryHold& parent) {
  std::unique_lock<std::mutex> lock(ahead.mutex);
  auto slot = ahead.slots.find(system);
  if (slot != ahead.slots.end() && slot->second.state != SlotState::kPending) {
    if (slot->second.state == SlotState::kReading) {
      WaitedForReaders(ahead);
      ahead.walk_waiting = true;
      WaitFor(ahead.ready, lock, [&] {
        return slot->second.state == SlotState::kRead;
      });
      ahead.walk_waiting = false;
    }
    Slot taken = std::move(slot->second);
    ahead.slots.erase(slot);
    place = taken.place;
    --ahead.taken_by_readers;
    ahead.bytes_held -= taken.bytes;
    UpdateRoom(ahead);
    if (taken.failure) std::rethrow_exception(taken.failure);
    return std::move(taken.content);
  }
  // Not read ahead: the walk reads it itself.
  if (slot != ahead.slots.end()) {
    place = slot->second.place;
    ahead.slots.erase(slot);
    if (ahead.room) WaitedForReaders(ahead);
  }
  lock.unlock();
  Clock::time_point started = Clock::now();
  DirectoryContent content =
      ReadDirectory(system, name, ahead.request, ahead.file_budget,
                    parent.get(), Held(place));
  std::chrono::duration<double> took = Clock::now() - started;
  lock.lock();
  if (ahead.probing) ReadAlone(ahead, took.count(), content.entries);
  if (ahead.grows && ahead.lone_cost == 0) {
    // The walk's own read is a read alone too: where it waited, every
    // reader starts before the first of them has read anything.
    double cost = took.count() / (content.entries + kCostOfADirectory);
    // Where readers have read already, their reads tell as well: one slow
    // read of the walk's among their quick ones is the machine's (the
    // walk's thread waiting for a processor), not a server's.
    if (ahead.step_reads > 0) {
      double readers_cost = StepCost(ahead);
      if (readers_cost < cost) cost = readers_cost;
    }
    if (cost >= kWaitingCost && took >= kLongRead) {
      ahead.lone_cost = cost;
      StepTo(ahead, kMostReaders);
    }
  }
  Announce(ahead, system, place, content);
  return content;
}

Place PlaceBelow(const Place& parent, std::size_t index) {
  auto place = std::make_shared<WalkPlace>();
  place->parent = parent;
  place->index = static_cast<std::uint32_t>(index);
  place->depth = parent ? parent->depth + 1 : 1;
  return place;
}

bool ComesBefore(const Place& left, const Place& right) {
  // Up to the same depth; a directory comes before those below it.
  const WalkPlace* a = left.get();
  const WalkPlace* b = right.get();
  std::uint32_t depth_a = a ? a->depth : 0;
  std::uint32_t depth_b = b ? b->depth : 0;
  bool b_deeper = depth_b > depth_a;
  while (a && depth_a > depth_b) {
    a = a->parent.get();
    --depth_a;
  }
  while (b && depth_b > depth_a) {
    b = b->parent.get();
    --depth_b;
  }
  if (a == b) return b_deeper;  // one lies below the other
  // Up to the two children of the first directory they share.
  while (a->parent != b->parent) {
    a = a->parent.get();
    b = b->parent.get();
  }
  return a->index < b->index;
}

int ReadersStarted(const ReadAhead& ahead) {
  return static_cast<int>(ahead.readers.size());
}

}  // namespace listing
