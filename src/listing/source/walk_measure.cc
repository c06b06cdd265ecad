#include "listing/source/walk_measure.h"

#include "platform/platform.h"

namespace listing {

namespace {

using Clock = std::chrono::steady_clock;

// While the walk reads alone and its reads compute, it measures one read
// in this many at the most: a slow share mounted deep in a local tree is
// still found, soon enough.
constexpr std::size_t kMostSampling = 64;
// What opening and reading a directory costs beyond its entries (the round
// trips of an empty one), counted in entries.
constexpr std::size_t kCostOfADirectory = 16;
// The directories a new count settles over, for each reader.
constexpr int kSettlingPerReader = 4;

void StartSpan(WalkMeasure& measure, Clock::time_point now) {
  measure.span = WalkSpan();
  measure.span_start = now;
}

}  // namespace

void StartMeasure(WalkMeasure& measure, const ReaderRule& rule) {
  measure = WalkMeasure();
  measure.rule = rule;
  StartSpan(measure, Clock::now());
}

OwnRead BeginOwnRead(WalkMeasure& measure) {
  OwnRead read;
  if (measure.rule.settled || measure.rule.readers != 0) return read;
  // The first reads, which the rule's first count comes from, are
  // measured whole, and so are those after one that may have waited.
  read.whole = measure.measure_next_whole || measure.sampling == 1;
  read.measured = read.whole || ++measure.unsampled >= measure.sampling;
  if (read.measured) {
    measure.unsampled = 0;
    measure.measure_next_whole = false;
    read.started = Clock::now();
    if (read.whole) read.processor = platform::ThreadProcessorSeconds();
  }
  return read;
}

void EndOwnRead(WalkMeasure& measure, const OwnRead& read) {
  if (!read.measured) return;
  double wall =
      std::chrono::duration<double>(Clock::now() - read.started).count();
  if (!read.whole) {
    if (MayHaveWaited(wall)) measure.measure_next_whole = true;
    else CountOwnRead(measure.span, wall, wall);
    return;
  }
  double processor = platform::ThreadProcessorSeconds() - read.processor;
  CountOwnRead(measure.span, wall, processor);
  // Reads that wait are measured one after another, so that a server is
  // found within a few of them; a long read that computed (a large
  // folder) is sampled as before.
  measure.measure_next_whole = ReadWaited(wall, processor);
}

bool CountTaken(WalkMeasure& measure, std::size_t entries) {
  if (measure.rule.settled) return false;
  if (measure.settling > 0) {
    if (--measure.settling == 0) StartSpan(measure, Clock::now());
    return false;
  }
  ++measure.span.directories;
  measure.span.entries += entries + kCostOfADirectory;
  // With no readers the rule decides on the walk's own reads alone: the
  // clock is read only once they are enough.
  if (!SpanMayDecide(measure.rule, measure.span)) return false;
  Clock::time_point now = Clock::now();
  measure.span.seconds =
      std::chrono::duration<double>(now - measure.span_start).count();
  if (!SpanDecides(measure.rule, measure.span)) return false;
  int before = measure.rule.readers;
  int after = NextReaderCount(measure.rule, measure.span);
  // Reads that compute: look less often.
  if (after == 0 && before == 0 && measure.sampling < kMostSampling)
    measure.sampling *= 2;
  StartSpan(measure, now);
  if (after != before) measure.settling = after * kSettlingPerReader;
  return true;
}

}  // namespace listing
