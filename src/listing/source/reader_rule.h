// How many reader threads read ahead of the walk, decided from what the
// walk measured: where the walk's own reads wait (for a file server, a
// disk) readers start, and where they compute (a warm local disk) two
// readers are tried from the walk's first reads on where the processors
// are there for them; each step up is kept only where the walk then
// takes entries faster than before it, as far as that was measured.
// Reads that take turns (one process's reads served one at a time, as
// under Wine) wait as well, but no step helps them, so they go back to
// the walk alone. Free of clocks and threads: the read-ahead measures,
// this decides.
#ifndef DIRSWEEP_LISTING_SOURCE_READER_RULE_H_
#define DIRSWEEP_LISTING_SOURCE_READER_RULE_H_

#include <cstddef>

namespace listing {

// The most reader threads. Where reads wait rather than compute, the
// count follows the latency, not the processors.
constexpr int kMostReaders = 32;

// What the walk measured over a span of its work.
struct WalkSpan {
  double seconds = 0;             // the span's wall time
  std::size_t directories = 0;    // directories the walk took in it
  // The work they were: their listings' entries, and for each directory
  // what its opening and reading cost beyond them, counted in entries.
  std::size_t entries = 0;
  std::size_t own_reads = 0;      // those of them the walk read itself
  std::size_t waiting_reads = 0;  // of those, the reads that waited
  std::size_t round_trip_reads = 0;  // and those that waited a round trip
};

// The rule's state: the count now, and the step it is measuring.
struct ReaderRule {
  int readers = 0;
  int most = kMostReaders;  // the most it may choose (descriptors, failures)
  int processors = 1;       // the processors the process may run on
  bool settled = false;     // no further step is taken
  int before = 0;           // the count before the step being measured
  double rate_before = 0;   // entries a second the walk took with |before|
  // The walk's reads waited a server's round trip each: a reader takes one
  // directory at a time, lest the walk wait behind the others it took.
  bool one_at_a_time = false;
};

// A rule that starts with the walk alone and may choose up to |most|, for
// a process that may run on |processors|.
ReaderRule AdaptingRule(int most, int processors);
// A rule held at |readers| (0: the walk reads every directory itself).
ReaderRule FixedRule(int readers);

// Whether a read of |wall_seconds| that took |processor_seconds| of its
// thread waited for something rather than computed.
bool ReadWaited(double wall_seconds, double processor_seconds);
// Whether a read of |wall_seconds| may have waited, whatever its processor
// time: a shorter one computed (ReadWaited is false for it).
bool MayHaveWaited(double wall_seconds);

// Counts into |span| an own read of the walk's that took |wall_seconds|
// and |processor_seconds| of its thread.
void CountOwnRead(WalkSpan& span, double wall_seconds,
                  double processor_seconds);

// Whether |span| may be long enough for NextReaderCount to decide on,
// before its wall time is known: with no readers the walk's own reads
// must be enough first, so that the clock is read only then.
bool SpanMayDecide(const ReaderRule& rule, const WalkSpan& span);

// Whether |span| is long enough for NextReaderCount to decide on.
bool SpanDecides(const ReaderRule& rule, const WalkSpan& span);

// The count after |span|, which was measured with rule.readers: with no
// readers, the first step where most of the walk's own reads waited (two
// readers, the most where most waited a server's round trip each), or
// where its first two or more computed, two where there are processors
// for the walk and both; with readers, the next step where the walk took
// entries faster than before the last one, and back to the count before
// it (settled) where not; a first step after a span shorter than a
// step's has nothing to be compared with and is kept. Computing readers
// never outnumber the processors beside the walk's.
int NextReaderCount(ReaderRule& rule, const WalkSpan& span);

// Fewer readers after one of them failed (out of memory, no descriptor):
// one fewer than now, at the most, from now on.
void ReaderFailed(ReaderRule& rule);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_SOURCE_READER_RULE_H_
