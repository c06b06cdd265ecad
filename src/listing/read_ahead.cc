#include "listing/read_ahead.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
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
// and on one core threads only compete, so each step up is measured and
// the count stays at the best step once one brings too little.
constexpr double kWorthwhileGain = 1.25;
constexpr std::chrono::milliseconds kShortestStep(20);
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
  // The pending directories, the one needed first last: depth first.
  // An entry whose slot is no longer pending is passed over.
  std::vector<WideText> next;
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
  int best_active = 0;
  double best_rate = 0;        // directories a second with |best_active|
  Clock::time_point step_start;
  std::size_t step_reads = 0;  // directories read since |step_start|
};

namespace {

// Makes the subdirectories of |system| that are no links the next work,
// the first of them on top. Called with the lock held.
void Announce(ReadAhead& ahead, const WideText& system,
              const DirectoryContent& content) {
  if (ahead.active == 0) return;
  const std::vector<Subdirectory>& subdirectories = content.subdirectories;
  for (std::size_t i = subdirectories.size(); i > 0; --i) {
    const Subdirectory& subdirectory = subdirectories[i - 1];
    if (subdirectory.is_link) continue;  // the walk decides on links
    WideText path = system + subdirectory.name + u'\\';
    Slot& slot = ahead.slots[path];
    slot.name = subdirectory.name;
    ahead.next.push_back(std::move(path));
  }
  if (ahead.readers_waiting > 0 && ahead.room) ahead.work.notify_all();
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
    path = std::move(ahead.next.back());
    ahead.next.pop_back();
    auto slot = ahead.slots.find(path);
    if (slot != ahead.slots.end() && slot->second.state == SlotState::kPending)
      return true;
  }
  return false;
}

void RunReader(ReadAhead& ahead, int index) {
  platform::StartThread();
  std::unique_lock<std::mutex> lock(ahead.mutex);
  for (;;) {
    ++ahead.readers_waiting;
    ahead.work.wait(lock, [&] {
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
    ++ahead.taken_by_readers;
    UpdateRoom(ahead);
    lock.unlock();
    DirectoryContent content;
    std::exception_ptr failure;
    try {
      content = ReadDirectory(path, name, ahead.request,
                              ahead.file_budget / kReadersShareOfBudget);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    ++ahead.step_reads;
    // The map's nodes stay where they are while other slots come and go.
    Slot& done = ahead.slots[path];
    done.state = SlotState::kRead;
    done.failure = failure;
    done.bytes = BytesOf(content);
    ahead.bytes_held += done.bytes;
    UpdateRoom(ahead);
    if (!failure) Announce(ahead, path, content);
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

// The walk is about to wait for its readers: takes one step up in their
// number while the last step raised the rate at which they read enough,
// and goes back to the best step once it did not. Called with the lock
// held.
void WaitedForReaders(ReadAhead& ahead) {
  if (!ahead.grows) return;
  Clock::time_point now = Clock::now();
  std::chrono::duration<double> elapsed = now - ahead.step_start;
  if (elapsed < kShortestStep ||
      ahead.step_reads < 4 * static_cast<std::size_t>(ahead.active))
    return;
  double rate = ahead.step_reads / elapsed.count();
  if (rate < ahead.best_rate * kWorthwhileGain) {
    ahead.grows = false;
    SetActive(ahead, ahead.best_active);
    return;
  }
  ahead.best_rate = rate;
  ahead.best_active = ahead.active;
  if (ahead.active >= kMostReaders) {
    ahead.grows = false;
    return;
  }
  int more = ahead.active * 2;
  SetActive(ahead, more < kMostReaders ? more : kMostReaders);
  ahead.step_start = now;
  ahead.step_reads = 0;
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
  int count = readers.fixed < 0 ? 1 : readers.fixed;
  if (count > kMostReaders) count = kMostReaders;
  std::lock_guard<std::mutex> lock(ahead->mutex);
  SetActive(*ahead, count);
  ahead->grows = readers.fixed < 0 && ahead->active > 0;
  ahead->step_start = Clock::now();
  return ahead;
}

DirectoryContent TakeDirectory(ReadAhead& ahead, const WideText& system,
                               const WideText& name) {
  std::unique_lock<std::mutex> lock(ahead.mutex);
  auto slot = ahead.slots.find(system);
  if (slot != ahead.slots.end() && slot->second.state != SlotState::kPending) {
    if (slot->second.state == SlotState::kReading) {
      WaitedForReaders(ahead);
      ahead.walk_waiting = true;
      ahead.ready.wait(lock, [&] {
        return slot->second.state == SlotState::kRead;
      });
      ahead.walk_waiting = false;
    }
    Slot taken = std::move(slot->second);
    ahead.slots.erase(slot);
    --ahead.taken_by_readers;
    ahead.bytes_held -= taken.bytes;
    UpdateRoom(ahead);
    if (taken.failure) std::rethrow_exception(taken.failure);
    return std::move(taken.content);
  }
  // Not read ahead: the walk reads it itself.
  if (slot != ahead.slots.end()) {
    ahead.slots.erase(slot);
    if (ahead.room) WaitedForReaders(ahead);
  }
  lock.unlock();
  DirectoryContent content =
      ReadDirectory(system, name, ahead.request, ahead.file_budget);
  lock.lock();
  Announce(ahead, system, content);
  return content;
}

int ReadersStarted(const ReadAhead& ahead) {
  return static_cast<int>(ahead.readers.size());
}

}  // namespace listing
