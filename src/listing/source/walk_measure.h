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
  // Directories still to take before the span of a new count starts: the
  // readers just started have yet to get ahead.
  int settling = 0;
};

// Starts |measure| with |rule|, its span from now.
void StartMeasure(WalkMeasure& measure, const ReaderRule& rule);

// A read of the walk's own, measured or not.
struct OwnRead {
  bool measured = false;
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
