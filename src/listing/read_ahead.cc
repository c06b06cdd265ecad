// The read-ahead's protocol.
//
// A directory the walk will take is, as far as the read-ahead knows it:
//   pending  a subdirectory, no link, of a directory that was read and that
//            the walk has not taken: a position of that directory's Cursor;
//   reading  a Slot in state kReading, which one reader reads;
//   read     a Slot in state kRead: its content, or its failure, waits for
//            the walk;
//   dropped  a Slot in state kDropped: read, then dropped to make room in
//            a full window for one the walk reaches before it;
//   taken    the walk has it: no slot, and every cursor is past it.
// Who moves each, always under |mutex|:
//   -> pending          whoever read its parent: a reader (Publish) or the
//                       walk (TakeDirectory) makes the content's
//                       subdirectories a new cursor; for the directories
//                       the walk stands in when readers start, read while
//                       none ran, the walk (AnnounceFrom), past where it is;
//   pending -> reading  a reader (TakeWork): makes the slot, moves the
//                       cursor on;
//   reading -> read     the reader that read it (Publish), or the walk
//                       when it waits for it and its reader has gone on
//                       to the next of its batch (PublishFinished);
//   read -> dropped     a reader (DropFarthest), for one before it, only
//                       the farthest read in the walk's order (so none of
//                       its subdirectories is read); its cursor goes;
//   dropped -> reading  a reader (TakeWork), as pending;
//   read -> taken       the walk (TakeDirectory): erases the slot;
//   dropped -> taken    the walk (TakeDirectory): erases it, reads itself;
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
// Readers only read, publish and drop what they read. The walk alone
// measures, decides the readers' count (reader_rule.h) and applies it; a
// reader's failure is only marked on its slot, and the walk, taking it,
// reads the directory itself and runs fewer readers. Nothing a reader
// does can end the process: every allocation on a reader is inside its
// failure handling.
//
// The walk and each reader started own the read-ahead; the last to leave
// deletes it. The walk never waits for a reader to leave: one stuck in a
// read (a server that does not answer) is left, the process ends around.
// The walk, however it ends (a failed write, memory), stops the readers
// (StopReaders) before its chain goes: pending directories point into it.
#include "listing/read_ahead.h"

#include <chrono>
#include <utility>

#include "listing/read_ahead_state.h"
#include "platform/check.h"

namespace listing {

namespace {

using Clock = ReadAheadClock;
using platform::WideText;

// How long the walk, out of descriptors, waits for the readers still in a
// read to give theirs back before it reads by the path regardless.
constexpr std::chrono::seconds kReadersGiveBack(2);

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
  StopReaders(*ahead);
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
      // Said before what its reader finished is looked at, as the reader
      // counts a read finished before it looks whether the walk waits.
      ahead.walk_waiting.store(true);
      while (slot->second.state == SlotState::kReading) {
        ReaderBatch& batch = ahead.batches[slot->second.reader];
        if (batch.finished.load() > slot->second.in_batch)
          PublishFinished(ahead, batch);  // its reader is in a later read
        else
          ahead.ready.wait_until(lock, Clock::now() + std::chrono::hours(1));
      }
      ahead.walk_waiting.store(false);
    }
    if (slot->second.state == SlotState::kDropped) {
      ahead.dropped.erase(slot->second.place);
      ahead.slots.erase(slot);
      slot = ahead.slots.end();
    }
  }
  if (slot != ahead.slots.end()) {
    Slot taken = std::move(slot->second);
    ahead.taken_places.erase(taken.place);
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

void AnnounceFrom(ReadAhead& ahead, const WideText& system,
                  const Place& place, const DirectoryContent& content,
                  std::size_t from) {
  std::lock_guard<std::mutex> lock(ahead.mutex);
  if (ahead.active > 0 &&
      AddPending(ahead.cursors, system, place, content, from))
    WakeReader(ahead);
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

void StopReaders(ReadAhead& ahead) {
  // Under the lock: a reader takes work (TakeWork, the only place that
  // reads a pending directory's name) only while it holds it, and looks
  // at |stopping| first.
  std::lock_guard<std::mutex> lock(ahead.mutex);
  ahead.stopping = true;
  ahead.work.notify_all();
  ahead.idle.notify_all();
}

void CheckDrained(ReadAhead& ahead) {
  std::lock_guard<std::mutex> lock(ahead.mutex);
  DIRSWEEP_CHECK(ahead.slots.empty());
  DIRSWEEP_CHECK(ahead.taken_places.empty());
  DIRSWEEP_CHECK(ahead.dropped.empty());
  DIRSWEEP_CHECK(ahead.cursors.empty());
  DIRSWEEP_CHECK(ahead.taken_by_readers == 0);
  DIRSWEEP_CHECK(ahead.bytes_held == 0);
}

int ReadersStarted(const ReadAhead& ahead) { return ahead.started; }

}  // namespace listing
