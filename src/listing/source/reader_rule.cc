#include "listing/source/reader_rule.h"

namespace listing {

namespace {

// A read waited where at least this much of its wall time was not its
// thread's own processor time, and at least half of it: on a warm local
// disk a directory's read is a few microseconds of computing, through a
// file server or from a cold disk one round trip or more. It is one
// directory's read, judged on its own, and readers cost the walk little
// where they turn out not to help (a step that gains nothing is taken
// back), so the bar is a cold disk's lookup, lower than that of the
// statuses asked in parallel (posix/status_in_parallel.cc), which start
// threads for each directory and so wait for a server's round trip.
constexpr double kLeastWait = 50e-6;
// The walk's own reads looked at before readers may start, and how many
// of them must have waited: most, so that a thread put off a processor
// now and then starts nothing.
constexpr std::size_t kOwnReadsToDecide = 8;
// Fewer where each of them waited a server's round trip: on a server the
// walk alone spends milliseconds on each, and a local disk shows that
// wait, read after read, only when it is cold. Two: deciding sooner lets
// the readers start sooner there, and one slow read alone is no proof of
// a server (the figures are in docs/benchmark.md).
constexpr std::size_t kRoundTripsToDecide = 2;
// A step is measured over at least this many directories, eight for each
// reader, and this long.
constexpr std::size_t kStepDirectories = 16;
constexpr std::size_t kStepDirectoriesPerReader = 8;
constexpr double kStepSeconds = 0.02;
// A step is kept where the walk takes entries this much faster.
constexpr double kLeastGain = 1.2;
// The first step from the walk alone; where most of its reads waited this
// long each, as a server's round trips of a millisecond, a larger one: a
// deep tree there has few directories pending at once, and two readers
// more gain too little over the walk alone to tell from the noise. Each
// read must show it, not their sum: one stall of a few milliseconds (a
// page brought in, the thread put off its processor) among reads that
// waited a little is no server, and readers one at a time on a local disk
// cost the walk several times its time. The most on a server: a tree of
// a hundred directories there is walked before a step from the first is
// measured, so the first step is the one that counts, and a directory
// waits on its parent's round trips: as many readers as may run keep the
// most directories pending read at once (the runs behind it are in
// docs/benchmark.md).
constexpr int kFirstStep = 2;
// Reads that compute are tried with readers only where the walk and two
// readers each have a processor: a reader sharing the walk's processor
// only takes its time.
constexpr int kLeastProcessorsToShare = kFirstStep + 1;
constexpr int kFirstStepOnAServer = kMostReaders;
constexpr double kServerWait = 1e-3;

// Reads that compute are tried with readers as soon as the walk's first
// two reads have computed: a local walk of a few tens of milliseconds is
// mostly over before any later trial would start, and a few large
// folders (photos) pay only where a reader reads and sorts one of them
// while the walk reads another, from the first of them on. What two
// threads started cost a small walk is in docs/benchmark.md.
constexpr std::size_t kOwnReadsToTry = 2;

int AtMost(int count, int most) { return count < most ? count : most; }

bool EnoughOwnReads(const WalkSpan& span) {
  return span.own_reads >= kOwnReadsToDecide ||
         (span.own_reads >= kRoundTripsToDecide &&
          span.round_trip_reads == span.own_reads);
}

// Whether the walk's reads so far computed, and there was enough of them
// to try readers on.
bool ComputedEnough(const WalkSpan& span) {
  return span.own_reads >= kOwnReadsToTry &&
         span.waiting_reads * 2 < span.own_reads;
}

// Whether |span| is as long as a step's, so that a step's rate may be
// compared with its.
bool StepLong(const WalkSpan& span) {
  return span.directories >= kStepDirectories && span.seconds >= kStepSeconds;
}

}  // namespace

ReaderRule AdaptingRule(int most, int processors) {
  ReaderRule rule;
  rule.most = most < 0 ? 0 : AtMost(most, kMostReaders);
  rule.processors = processors < 1 ? 1 : processors;
  rule.settled = rule.most == 0;
  return rule;
}

ReaderRule FixedRule(int readers) {
  ReaderRule rule;
  rule.readers = readers < 0 ? 0 : AtMost(readers, kMostReaders);
  rule.most = rule.readers;
  rule.settled = true;
  return rule;
}

bool MayHaveWaited(double wall_seconds) { return wall_seconds >= kLeastWait; }

bool ReadWaited(double wall_seconds, double processor_seconds) {
  double waited = wall_seconds - processor_seconds;
  return waited >= kLeastWait && waited * 2 >= wall_seconds;
}

void CountOwnRead(WalkSpan& span, double wall_seconds,
                  double processor_seconds) {
  ++span.own_reads;
  if (!ReadWaited(wall_seconds, processor_seconds)) return;
  ++span.waiting_reads;
  if (wall_seconds - processor_seconds >= kServerWait) ++span.round_trip_reads;
}

bool SpanMayDecide(const ReaderRule& rule, const WalkSpan& span) {
  if (rule.settled) return false;
  return rule.readers > 0 || EnoughOwnReads(span) ||
         (ComputedEnough(span) && rule.processors >= kLeastProcessorsToShare);
}

bool SpanDecides(const ReaderRule& rule, const WalkSpan& span) {
  if (rule.settled) return false;
  if (rule.readers == 0) {
    bool computing = span.waiting_reads * 2 < span.own_reads;
    // Reads that compute are tried with readers after the first few.
    if (computing && rule.processors >= kLeastProcessorsToShare)
      return ComputedEnough(span);
    return EnoughOwnReads(span);
  }
  return StepLong(span) &&
         span.directories >= static_cast<std::size_t>(rule.readers) *
                                 kStepDirectoriesPerReader;
}

int NextReaderCount(ReaderRule& rule, const WalkSpan& span) {
  if (!SpanDecides(rule, span)) return rule.readers;
  double rate = span.seconds > 0 ? span.entries / span.seconds : 0;
  if (rule.readers == 0) {
    rule.before = 0;
    rule.rate_before = rate;
    if (span.waiting_reads * 2 < span.own_reads) {
      if (rule.processors < kLeastProcessorsToShare) return 0;
      // A span shorter than a step's (the first few directories, the
      // base's among them) gives no rate to judge the readers by: the
      // first step is kept, and the next one is judged against it.
      if (!StepLong(span)) rule.rate_before = 0;
      rule.most = AtMost(rule.most, rule.processors - 1);
      rule.one_at_a_time = false;
      rule.readers = AtMost(kFirstStep, rule.most);
      return rule.readers;
    }
    bool server = span.round_trip_reads * 2 >= span.own_reads;
    rule.one_at_a_time = server;
    rule.readers =
        AtMost(server ? kFirstStepOnAServer : kFirstStep, rule.most);
    return rule.readers;
  }
  if (rate < rule.rate_before * kLeastGain) {
    rule.readers = rule.before;
    rule.settled = true;
    return rule.readers;
  }
  if (rule.readers >= rule.most) {
    rule.settled = true;
    return rule.readers;
  }
  rule.before = rule.readers;
  rule.rate_before = rate;
  rule.readers = AtMost(rule.readers * 2, rule.most);
  return rule.readers;
}

void ReaderFailed(ReaderRule& rule) {
  int fewer = rule.readers > 0 ? rule.readers - 1 : 0;
  if (fewer < rule.most) rule.most = fewer;
  rule.readers = fewer;
  if (rule.before > fewer) rule.before = fewer;
}

}  // namespace listing
