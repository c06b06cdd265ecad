// What the walk measures for the readers' count (reader_rule.h): the
// directories it takes over a span and how its own reads went, sampled
// sparsely while its reads compute, so that measuring costs next to
// nothing on a local disk.
#ifndef DIRSWEEP_LISTING_SOURCE_WALK_MEASURE_H_
#define DIRSWEEP_LISTING_SOURCE_WALK_MEASURE_H_

#include <chrono>
#include <cstddef>

#include "listing/source/reader_rule.h"

namespace listing {

struct WalkMeasure {
  ReaderRule rule;
  WalkSpan span;
  std::chrono::steady_clock::time_point span_start;
  std::size_t sampling = 1;  // one own read in this many is measured
  std::size_t unsampled = 0;
  // Whether the next own read is measured, processor time and all: the
  // last one measured may have waited, or did.
  bool measure_next_whole = false;
  // Directories still to take before the span of a new count starts: the
  // readers just started have yet to get ahead.
  int settling = 0;
};

// Starts |measure| with |rule|, its span from now.
void StartMeasure(WalkMeasure& measure, const ReaderRule& rule);

// A read of the walk's own, measured or not. A measured read is timed on
// the wall clock; only a |whole| one reads its thread's processor time
// too, a system call of its own: the walk's first reads, the one after a
// read long enough to have waited, and those after one that waited. A
// shorter one computed whatever its processor time.
struct OwnRead {
  bool measured = false;
  bool whole = false;
  std::chrono::steady_clock::time_point started;
  double processor = 0;
};
// Begins the walk's next own read; EndOwnRead when it is over.
OwnRead BeginOwnRead(WalkMeasure& measure);
void EndOwnRead(WalkMeasure& measure, const OwnRead& read);

// Counts a directory of |entries| that the walk took into the span. True
// where the rule has just decided (measure.rule.readers is the count to
// run from now on).
bool CountTaken(WalkMeasure& measure, std::size_t entries);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_SOURCE_WALK_MEASURE_H_
