// The read-ahead's protocol.
//
// "The walk" here is the walk's thread, as the source of directories
// (directory_source.cc) calls the read-ahead for it: the walk itself
// only pulls from the source. The walk owns the window; readers only
// execute reads. A directory the
// walk will take is, as far as the read-ahead knows it:
//   pending  a subdirectory, no link, of a directory that was read and that
//            the walk has not taken: a position of that directory's Cursor;
//   asked    a Slot in state kAsked and its Read, queued for the readers
//            (|asked_first|), or being read by one, or answered
//            (|answered|) and not yet applied;
//   read     a Slot in state kRead: its content, or its failure, waits for
//            the walk;
//   dropped  a Slot in state kDropped: read, then dropped to make room in
//            a full window for one the walk reaches before it;
//   taken    the walk has it: no slot, and every cursor is past it.
// Who moves each:
//   -> pending          the walk, as it takes a directory it read itself
//                       or applies a read answered (ApplyAnswer): the
//                       content's subdirectories become a new cursor; for
//                       the directories it stands in when readers start,
//                       read while none ran, past where it is
//                       (AnnounceFrom);
//   pending -> asked    the walk (AskReaders), the first in its order, as
//                       far as the window and the readers' share of it
//                       have room: makes the slot and its Read, moves the
//                       cursor on, queues the Read;
//   asked (queued)      a reader takes the first Read queued, under
//     -> being read     |mutex|, and reads it with the lock let go;
//   being read          the reader pushes the Read onto |answered|, which
//     -> answered       needs no lock, and wakes the walk where it waits;
//   answered -> read    the walk (TakeAnswers, at each directory it takes
//                       and while it waits): applies the content to the
//                       slot, and deletes the Read;
//   asked (queued)      the walk, where it reaches one no reader has taken
//     -> taken          yet (TakeBack), or gives back descriptors
//                       (TakeBackAll): erases the slot, reads it itself;
//   read -> dropped     the walk (DropFarthest), for one before it, only
//                       the farthest read in the walk's order (so none of
//                       its subdirectories is asked); its cursor goes;
//   dropped -> asked    the walk (AskReaders), as pending;
//   read -> taken       the walk (TakeDirectory): erases the slot;
//   dropped -> taken    the walk (TakeDirectory): erases it, reads itself;
//   pending -> taken    the walk (PassUpTo): moves every cursor past the
//                       directory, then reads it itself;
//   being read          the walk waits for the answer.
// The walk takes directories in depth-first order, so a pending directory
// before the one it takes is one it passed (a link it did not enter, a
// subtree it left): PassUpTo drops those too, and no cursor is ever
// stale. A cursor points into the subdirectories of its directory's
// content, which lives in a read slot or on the source's chain; moving a
// content keeps them where they are, and the walk, before it drops one,
// finds no cursor left of it (DoneWithDirectory).
//
// So the walk and the readers meet at two queues only: a reader takes a
// read under the lock (a few pointers), and answers without one; no
// reader ever looks at the window, and the walk, which alone changes it,
// never locks it. A reader with no read queued spins a while before it
// sleeps on |work|; the walk, waiting for an answer, spins before it
// sleeps on |ready|: on a warm local disk a wake across processors costs
// more than a read.
//
// The walk alone measures, decides the readers' count (reader_rule.h) and
// applies it; a reader's failure is only marked on its Read, and the
// walk, taking it, reads the directory itself and runs fewer readers.
// Nothing a reader does can end the process: every allocation on a reader
// is inside its failure handling, and a Read it holds is the reader's
// until answered, owned by the read-ahead after.
//
// The walk and each reader started own the read-ahead; the last to leave
// deletes it, with the Reads still queued or answered. The walk never
// waits for a reader to leave: one stuck in a read (a server that does not
// answer) is left, the process ends around. The walk, however it ends (a
// failed write, memory), stops the readers as its handle goes; a reader
// reads only its own Read, so none of the walk's listings is ever looked
// at by one, whenever they go.
#include "listing/source/read_ahead.h"

#include <chrono>
#include <utility>

#include "listing/source/read_ahead_state.h"
#include "platform/check.h"

namespace listing {

namespace {

using Clock = ReadAheadClock;
using platform::WideText;

// How long the walk, out of descriptors, waits for the readers still in a
// read to give theirs back before it reads by the path regardless.
constexpr std::chrono::seconds kReadersGiveBack(2);

// Makes |count| readers take reads, starting the threads not yet there. A
// system with no thread or memory to spare leaves the walk with those it
// has.
void SetActive(ReadAhead& ahead, int count) {
  std::lock_guard<std::mutex> lock(ahead.mutex);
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
// decides.
void CountTaken(ReadAhead& ahead, const DirectoryContent& content) {
  if (CountTaken(ahead.measure, content.entries))
    SetActive(ahead, ahead.measure.rule.readers);
}

// The walk's own read of |system|, measured where the rule may still
// change the count. A directory a link led to is held whatever its depth,
// so that no link lies on the way from a held directory to those below.
DirectoryContent ReadOwn(ReadAhead& ahead, const WideText& system,
                         const WideText& name, const Place& place,
                         const HeldAbove& above, bool refuse_link,
                         const platform::AdmitDirectory* admit,
                         std::size_t own_budget) {
  OwnRead read = BeginOwnRead(ahead.measure);
  DirectoryContent content =
      ReadDirectory(system, name, ahead.request, own_budget, above,
                    HoldsOpen(place, admit != nullptr), refuse_link, admit);
  EndOwnRead(ahead.measure, read);
  return content;
}

// The walk's own read while no reader has started: nothing is asked of
// anyone.
DirectoryContent ReadAlone(ReadAhead& ahead, const WideText& system,
                           const WideText& name, const Place& place,
                           const HeldAbove& above, bool refuse_link,
                           const platform::AdmitDirectory* admit,
                           std::size_t own_budget) {
  DirectoryContent content = ReadOwn(ahead, system, name, place, above,
                                     refuse_link, admit, own_budget);
  if (!ahead.measure.rule.settled) {
    CountTaken(ahead, content);
    Announce(ahead, system, place, content);
  }
  return content;
}

// Applies every read answered so far.
void TakeAnswers(ReadAhead& ahead) {
  if (ahead.in_flight == 0) return;
  Read* read = ahead.answered.exchange(nullptr);
  while (read) {
    Read* next = read->next;
    ApplyAnswer(ahead, read);
    read = next;
  }
}

// Waits until a reader answers, or until |until|; whether one did.
// |before_sleep|, if given and set, is called where the spin found no
// answer (a failure it raises leaves the walk said waiting, which only
// wakes it for nothing).
bool WaitForAnswer(ReadAhead& ahead, Clock::time_point until,
                   const std::function<void()>* before_sleep = nullptr) {
  // Said before the answers are looked at, as a reader answers before it
  // looks whether the walk waits.
  ahead.walk_waiting.store(true);
  bool answered =
      ahead.processors > 1 &&
      SpinUntil([&] { return ahead.answered.load() != nullptr; });
  if (!answered && before_sleep && *before_sleep) (*before_sleep)();
  if (!answered) {
    std::unique_lock<std::mutex> lock(ahead.ready_mutex);
    while (!(answered = ahead.answered.load() != nullptr) &&
           ahead.ready.wait_until(lock, until) != std::cv_status::timeout) {
    }
    answered = ahead.answered.load() != nullptr;
  }
  ahead.walk_waiting.store(false);
  return answered;
}

// Erases the slot |at|, asked or read, from the window.
void EraseSlot(ReadAhead& ahead, Slots::iterator at) {
  ahead.window_places.erase(at->second.place);
  ahead.bytes_held -= at->second.bytes;
  ahead.slots.erase(at);
  --ahead.slots_in_window;
  UpdateRoom(ahead);
}

// Forgets the asked slot |at|, whose read no reader took: the walk reads
// the directory itself when it gets there.
void Forget(ReadAhead& ahead, Slots::iterator at) {
  delete at->second.asked;
  --ahead.in_flight;
  EraseSlot(ahead, at);
}

// Makes the readers take no more reads as the walk ends, however it ends.
// Readers in a read finish it; none waits for them.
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

int MostDescriptorsHeld(int readers) {
  int held = static_cast<int>(kMostHeldDepth) + 1;
  if (readers > 0) held += static_cast<int>(kReadAheadDirectories) + readers;
  return held + (readers + 1) * kOpenedInPieces + kStandardStreams;
}

ReadAheadHandle StartReadAhead(const ReadRequest& request, ReaderCount readers,
                               const ReaderFileBytes& files) {
  ReadAheadHandle ahead(new ReadAhead, Stop);
  ahead->request = request;
  ahead->reader_share = files.share;
  ahead->shared_files.left.store(files.pool);
  ahead->shared_files.most_a_read = files.most_a_read;
  ahead->processors = platform::ProcessorsAvailable();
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
    StartMeasure(ahead->measure,
                 AdaptingRule(most, ahead->processors));
  // The descriptor table made large enough for all the walk may hold
  // while the walk is the process's only thread: before any reader, or
  // any thread that asks for statuses, has started.
  if (platform::ListingsOverlap())
    platform::MakeRoomForDescriptors(
        MostDescriptorsHeld(ahead->measure.rule.most));
  if (ahead->measure.rule.readers > 0)
    SetActive(*ahead, ahead->measure.rule.readers);
  return ahead;
}

DirectoryContent TakeDirectory(ReadAhead& ahead, const WideText& system,
                               const WideText& name, const Place& place,
                               const HeldAbove& above, bool refuse_link,
                               const platform::AdmitDirectory* admit,
                               std::size_t own_budget,
                               const std::function<void()>& before_sleep) {
  if (ahead.started == 0)
    return ReadAlone(ahead, system, name, place, above, refuse_link, admit,
                     own_budget);
  TakeAnswers(ahead);
  PassUpTo(ahead.cursors, place);
  auto slot = ahead.slots.find(system);
  if (slot != ahead.slots.end() && slot->second.state == SlotState::kAsked) {
    if (TakeBack(ahead, slot->second.asked)) {
      // No reader has it yet: the walk's own read is as soon.
      Forget(ahead, slot);
      slot = ahead.slots.end();
    } else {
      while (slot->second.state == SlotState::kAsked) {
        WaitForAnswer(ahead, Clock::now() + std::chrono::hours(1),
                      &before_sleep);
        TakeAnswers(ahead);
        AskReaders(ahead);
      }
    }
  }
  if (slot != ahead.slots.end() && slot->second.state == SlotState::kDropped) {
    ahead.dropped.erase(slot->second.place);
    ahead.slots.erase(slot);
    slot = ahead.slots.end();
  }
  if (slot != ahead.slots.end()) {
    bool failed = slot->second.failed;
    DirectoryContent taken = std::move(slot->second.content);
    EraseSlot(ahead, slot);
    if (!failed) {
      CountTaken(ahead, taken);
      AskReaders(ahead);
      return taken;
    }
    // The reader gave it up: fewer readers from now on.
    ReaderFailed(ahead.measure.rule);
    ahead.measure.rule.settled = true;
    SetActive(ahead, ahead.measure.rule.readers);
  }
  // The readers go on beside the walk's own read.
  AskReaders(ahead);
  DirectoryContent content =
      ReadOwn(ahead, system, name, place, above, refuse_link, admit,
              own_budget);
  CountTaken(ahead, content);
  Announce(ahead, system, place, content);
  AskReaders(ahead);
  return content;
}

void AnnounceFrom(ReadAhead& ahead, const WideText& system,
                  const Place& place, const DirectoryContent& content,
                  std::size_t from) {
  if (ahead.active == 0) return;
  Announce(ahead, system, place, content, from);
  AskReaders(ahead);
}

void DoneWithDirectory(ReadAhead& ahead, const Place& place) {
  if (ahead.cursors.empty()) return;
  // PassUpTo left none of it; were one left, it would point into a
  // listing about to go.
  bool left = DropPendingOf(ahead.cursors, place);
  DIRSWEEP_CHECK(!left);
  (void)left;
}

void GiveBackDescriptors(ReadAhead& ahead) {
  DropHolds(ahead.cursors);
  for (auto& slot : ahead.slots) {
    slot.second.above.hold.reset();
    if (slot.second.state == SlotState::kRead)
      slot.second.content.held.hold.reset();
  }
  ahead.holds_given_back = true;
  // No reader from now on; what is queued the walk reads itself, and those
  // in a read give theirs back as they end it, waited for a while, never
  // for one that does not end.
  ahead.measure.rule = FixedRule(0);
  SetActive(ahead, 0);
  for (Read* read = TakeBackAll(ahead); read;) {
    Read* next = read->next;
    Forget(ahead, read->slot);
    read = next;
  }
  Clock::time_point until = Clock::now() + kReadersGiveBack;
  while (ahead.in_flight > 0 && WaitForAnswer(ahead, until))
    TakeAnswers(ahead);
}

void CheckDrained(ReadAhead& ahead) {
  DIRSWEEP_CHECK(ahead.slots.empty());
  DIRSWEEP_CHECK(ahead.window_places.empty());
  DIRSWEEP_CHECK(ahead.dropped.empty());
  DIRSWEEP_CHECK(ahead.cursors.empty());
  DIRSWEEP_CHECK(ahead.slots_in_window == 0);
  DIRSWEEP_CHECK(ahead.in_flight == 0);
  DIRSWEEP_CHECK(ahead.bytes_held == 0);
  (void)ahead;  // where checks are compiled out
}

int ReaderThreadsStarted(const ReadAhead& ahead) { return ahead.started; }

}  // namespace listing
