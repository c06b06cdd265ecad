// The readers' side of the read-ahead: the queue of reads asked, how
// readers wait for one and wake, and how they answer. A reader only
// executes a read; the walk applies it. The protocol is at the head of
// read_ahead.cc.
#include "listing/source/read_ahead_state.h"
#include "platform/check.h"

namespace listing {

namespace {

using Clock = ReadAheadClock;

// Reads |read|, as the walk asked it. Nothing here can end the process:
// a failure (memory, descriptors) is marked on the read, for the walk.
void Execute(ReadAhead& ahead, Read& read) {
  try {
    read.content = ReadDirectory(read.system, read.name, ahead.request,
                                 ahead.reader_share,
                                 read.above, read.hold_it,
                                 /*refuse_link=*/true, nullptr,
                                 &ahead.shared_files);
    if (read.content.error == platform::kErrorTooManyOpenFiles)
      read.failed = true;
  } catch (...) {
    read.failed = true;
  }
  if (read.failed) {
    GiveBack(ahead.shared_files, read.content.shared_bytes);
    read.content = DirectoryContent();
  }
  read.above.hold.reset();
}

// Hands |read| back to the walk, waking it where it waits.
void Answer(ReadAhead& ahead, Read* read) {
  Read* first = ahead.answered.load();
  do {
    read->next = first;
  } while (!ahead.answered.compare_exchange_weak(first, read));
  // The walk says it waits before it looks for answers; the reader looks
  // whether it waits after it answered: one of the two sees the other.
  if (ahead.walk_waiting.load()) {
    std::lock_guard<std::mutex> lock(ahead.ready_mutex);
    ahead.ready.notify_one();
  }
}

// A reader's work until the read-ahead stops.
void ReadUntilStopped(ReadAhead& ahead) {
  std::unique_lock<std::mutex> lock(ahead.mutex);
  int index = ahead.numbered++;
  DIRSWEEP_CHECK(index < kMostReaders);
  for (;;) {
    // Waits with a time limit on the steady clock, renewed for as long as
    // it takes: the plain wait of the C++ library of GCC 12 is a symbol
    // that GCC 11's library lacks, and a build that links the shared
    // library (the sanitizer builds do) may run with GCC 11's.
    // A reader not active waits apart, so that a wake meant for a read
    // never reaches one that cannot take it. An active one spins a while
    // before it sleeps, where it and the walk each have a processor: the
    // walk asks for more as it takes each directory.
    bool spun = false;
    while (!ahead.stopping && (index >= ahead.active || !ahead.asked_first)) {
      Clock::time_point until = Clock::now() + std::chrono::hours(1);
      if (index >= ahead.active) {
        ahead.idle.wait_until(lock, until);
      } else if (!spun && index + 2 <= ahead.processors) {
        spun = true;
        lock.unlock();
        SpinUntil([&] {
          return ahead.asked_count.load(std::memory_order_relaxed) > 0 ||
                 ahead.stopping.load(std::memory_order_relaxed);
        });
        lock.lock();
      } else {
        ++ahead.readers_waiting;
        ahead.work.wait_until(lock, until);
        --ahead.readers_waiting;
      }
    }
    if (ahead.stopping) return;
    Read* read = ahead.asked_first;
    ahead.asked_first = read->next;
    if (!ahead.asked_first) ahead.asked_last = nullptr;
    ahead.asked_count.store(ahead.asked_count.load() - 1);
    lock.unlock();
    read->next = nullptr;
    Execute(ahead, *read);
    Answer(ahead, read);
    lock.lock();
  }
}

void DeleteReads(Read* read) {
  while (read) {
    Read* next = read->next;
    delete read;
    read = next;
  }
}

}  // namespace

ReadAhead::~ReadAhead() {
  DeleteReads(asked_first);
  DeleteReads(answered.load());
}

void QueueReads(ReadAhead& ahead, Read* first, Read* last,
                std::size_t count) {
  std::lock_guard<std::mutex> lock(ahead.mutex);
  (ahead.asked_last ? ahead.asked_last->next : ahead.asked_first) = first;
  ahead.asked_last = last;
  ahead.asked_count.store(ahead.asked_count.load() + count);
  for (std::size_t woken = 0;
       woken < count && woken < static_cast<std::size_t>(ahead.readers_waiting);
       ++woken)
    ahead.work.notify_one();
}

bool TakeBack(ReadAhead& ahead, Read* read) {
  std::lock_guard<std::mutex> lock(ahead.mutex);
  Read* before = nullptr;
  for (Read* queued = ahead.asked_first; queued; queued = queued->next) {
    if (queued == read) {
      (before ? before->next : ahead.asked_first) = read->next;
      if (ahead.asked_last == read) ahead.asked_last = before;
      ahead.asked_count.store(ahead.asked_count.load() - 1);
      read->next = nullptr;
      return true;
    }
    before = queued;
  }
  return false;
}

Read* TakeBackAll(ReadAhead& ahead) {
  std::lock_guard<std::mutex> lock(ahead.mutex);
  Read* first = ahead.asked_first;
  ahead.asked_first = ahead.asked_last = nullptr;
  ahead.asked_count.store(0);
  return first;
}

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
