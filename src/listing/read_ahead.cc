#include "listing/read_ahead.h"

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

}  // namespace

struct ReadAhead {
  ReadRequest request;
  std::size_t file_budget = 0;
  bool grows = true;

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
  int busy = 0;
  std::vector<std::thread> readers;
};

namespace {

// Makes the subdirectories of |system| that are no links the next work,
// the first of them on top. Called with the lock held.
void Announce(ReadAhead& ahead, const WideText& system,
              const DirectoryContent& content) {
  if (ahead.readers.empty() && !ahead.grows) return;
  const std::vector<Subdirectory>& subdirectories = content.subdirectories;
  for (std::size_t i = subdirectories.size(); i > 0; --i) {
    const Subdirectory& subdirectory = subdirectories[i - 1];
    if (subdirectory.is_link) continue;  // the walk decides on links
    WideText path = system + subdirectory.name + u'\\';
    Slot& slot = ahead.slots[path];
    slot.name = subdirectory.name;
    ahead.next.push_back(std::move(path));
  }
  ahead.work.notify_all();
}

bool HasRoom(const ReadAhead& ahead) {
  return ahead.taken_by_readers < kReadAheadDirectories &&
         ahead.bytes_held < kReadAheadBytes;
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

void RunReader(ReadAhead& ahead) {
  platform::StartThread();
  std::unique_lock<std::mutex> lock(ahead.mutex);
  for (;;) {
    ahead.work.wait(lock, [&] {
      return ahead.stopping || (!ahead.next.empty() && HasRoom(ahead));
    });
    if (ahead.stopping) return;
    WideText path;
    if (!NextPending(ahead, path)) continue;
    Slot& slot = ahead.slots[path];
    slot.state = SlotState::kReading;
    WideText name = slot.name;
    ++ahead.taken_by_readers;
    ++ahead.busy;
    lock.unlock();
    DirectoryContent content;
    std::exception_ptr failure;
    try {
      content = ReadDirectory(path, name, ahead.request, ahead.file_budget);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    --ahead.busy;
    // The map's nodes stay where they are while other slots come and go.
    Slot& done = ahead.slots[path];
    done.state = SlotState::kRead;
    done.failure = failure;
    done.bytes = BytesOf(content);
    ahead.bytes_held += done.bytes;
    if (!failure) Announce(ahead, path, content);
    done.content = std::move(content);
    ahead.ready.notify_all();
  }
}

// Starts one more reader; a system that has no thread to spare leaves the
// walk with those it has.
void StartReader(ReadAhead& ahead) {
  try {
    ahead.readers.emplace_back(RunReader, std::ref(ahead));
  } catch (const std::system_error&) {
    ahead.grows = false;
  }
}

// Whether the walk, about to wait for a directory, would have had it
// sooner with one more reader: every reader is busy.
bool ShouldGrow(const ReadAhead& ahead) {
  int readers = static_cast<int>(ahead.readers.size());
  return ahead.grows && readers > 0 && ahead.busy >= readers &&
         readers < kMostReaders;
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
  ahead->grows = readers.fixed < 0;
  int count = readers.fixed < 0 ? 1 : readers.fixed;
  if (count > kMostReaders) count = kMostReaders;
  for (int i = 0; i < count; ++i) StartReader(*ahead);
  return ahead;
}

DirectoryContent TakeDirectory(ReadAhead& ahead, const WideText& system,
                               const WideText& name) {
  std::unique_lock<std::mutex> lock(ahead.mutex);
  auto slot = ahead.slots.find(system);
  if (slot != ahead.slots.end() && slot->second.state != SlotState::kPending) {
    if (slot->second.state == SlotState::kReading) {
      if (ShouldGrow(ahead)) StartReader(ahead);
      ahead.ready.wait(lock, [&] {
        return slot->second.state == SlotState::kRead;
      });
    }
    Slot taken = std::move(slot->second);
    ahead.slots.erase(slot);
    --ahead.taken_by_readers;
    ahead.bytes_held -= taken.bytes;
    ahead.work.notify_all();
    if (taken.failure) std::rethrow_exception(taken.failure);
    return std::move(taken.content);
  }
  // Not read ahead: the walk reads it itself.
  if (slot != ahead.slots.end()) {
    ahead.slots.erase(slot);
    if (ShouldGrow(ahead)) StartReader(ahead);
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
