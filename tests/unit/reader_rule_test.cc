// The readers' count from made-up measurements: readers start where the
// walk's own reads wait, or are tried where they compute and processors
// are there for them; a step is kept only where the walk then takes
// entries faster, and a failure or a platform whose listings take turns
// keeps the count down.
#include "listing/source/reader_rule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using listing::WalkSpan;

// A span of the walk alone: |own| reads, |waiting| of which waited, and
// |round_trips| of those a server's round trip, at |rate| entries a second.
WalkSpan Alone(std::size_t own, std::size_t waiting, double rate,
               std::size_t round_trips = 0) {
  WalkSpan span;
  span.seconds = 0.05;
  span.directories = own;
  span.entries = static_cast<std::size_t>(rate * span.seconds);
  span.own_reads = own;
  span.waiting_reads = waiting;
  span.round_trip_reads = round_trips;
  return span;
}

// The walk's first |own| reads alone, |waiting| of which waited, at
// |rate| entries a second over half a millisecond: too short a span to
// compare a step with.
WalkSpan First(std::size_t own, std::size_t waiting, double rate) {
  WalkSpan span = Alone(own, waiting, rate);
  span.seconds = 0.0005;
  span.entries = static_cast<std::size_t>(rate * span.seconds);
  return span;
}

// A span with readers, at |rate| entries a second over 320 directories.
WalkSpan Stepped(double rate) {
  WalkSpan span;
  span.seconds = 0.05;
  span.directories = 320;
  span.entries = static_cast<std::size_t>(rate * span.seconds);
  return span;
}

TEST(ReaderRuleTest, ReadsWaitWhenTheirWallTimeIsMostlyNotTheirProcessors) {
  struct Case {
    const char* what;
    double wall;
    double processor;
    bool waited;
  } cases[] = {
      {"a warm local read, all computing", 20e-6, 19e-6, false},
      {"a large local read", 3e-3, 2.9e-3, false},
      {"a round trip to a server", 1.2e-3, 40e-6, true},
      {"a cold disk's seek", 300e-6, 30e-6, true},
      {"a short pause, half of a short read", 60e-6, 30e-6, false},
      {"waiting, but less than half of the read", 4e-3, 2.5e-3, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(listing::ReadWaited(c.wall, c.processor), c.waited) << c.what;
}

TEST(ReaderRuleTest, AReadTooShortToHaveWaitedNeedsNoProcessorTime) {
  // Whatever its processor time, a read shorter than the least wait
  // computed; a longer one may have waited.
  for (double wall : {1e-6, 20e-6, 49e-6}) {
    EXPECT_FALSE(listing::MayHaveWaited(wall)) << wall;
    EXPECT_FALSE(listing::ReadWaited(wall, 0)) << wall;
  }
  for (double wall : {60e-6, 1e-3}) {
    EXPECT_TRUE(listing::MayHaveWaited(wall)) << wall;
    EXPECT_TRUE(listing::ReadWaited(wall, 0)) << wall;
  }
}

TEST(ReaderRuleTest, ARoundTripIsCountedReadByRead) {
  WalkSpan span;
  listing::CountOwnRead(span, 20e-6, 19e-6);     // computes
  listing::CountOwnRead(span, 300e-6, 30e-6);    // waits, less than a trip
  listing::CountOwnRead(span, 1.2e-3, 40e-6);    // a round trip
  listing::CountOwnRead(span, 12e-3, 11.5e-3);   // long, but computing
  EXPECT_EQ(span.own_reads, 4u);
  EXPECT_EQ(span.waiting_reads, 2u);
  EXPECT_EQ(span.round_trip_reads, 1u);
}

// Each row: the spans the walk measured one after another, and the counts
// the rule chose after each.
TEST(ReaderRuleTest, CountsFollowWhatTheWalkGains) {
  struct Case {
    const char* what;
    int most;
    int processors;
    std::vector<WalkSpan> spans;
    std::vector<int> counts;
    bool settled;
    bool one_at_a_time = false;
  } cases[] = {
      {"reads that compute on one processor: the walk reads alone, and "
       "keeps looking",
       31,
       1,
       {Alone(8, 0, 1e6), Alone(8, 1, 1e6), Alone(16, 3, 1e6)},
       {0, 0, 0},
       false},
      {"reads that compute on two: no reader takes the walk's processor",
       31,
       2,
       {Alone(16, 0, 1e6)},
       {0},
       false},
      {"reads that compute on many: two readers tried, kept while each "
       "step gains, never more than the processors beside the walk's",
       31,
       4,
       {Alone(16, 3, 1e6), Stepped(2e6), Stepped(3e6), Stepped(9e6)},
       {2, 3, 3, 3},
       true},
      {"the first two reads computed: two readers tried at once, kept "
       "though slower than the walk's first reads, the next step judged "
       "against them",
       31,
       15,
       {First(2, 0, 1e6), Stepped(0.5e6), Stepped(0.55e6)},
       {2, 4, 2},
       true},
      {"the first reads of a few large folders computed: two readers",
       31,
       4,
       {First(2, 0, 1e3)},
       {2},
       false},
      {"one of the first two reads waited: the walk looks on, alone",
       31,
       15,
       {First(2, 1, 1e6)},
       {0},
       false},
      {"the first two reads computed on two processors: alone",
       31,
       2,
       {First(2, 0, 1e6)},
       {0},
       false},
      {"reads that compute, readers that do not help: back alone for good",
       31,
       15,
       {Alone(16, 0, 1e6), Stepped(1.1e6), Stepped(9e6)},
       {2, 0, 0},
       true},
      {"a step from two that does not help goes back to two",
       31,
       15,
       {Alone(16, 0, 1e6), Stepped(2.3e6), Stepped(2.0e6)},
       {2, 4, 2},
       true},
      {"reads that wait, each step faster, up to the most",
       32,
       15,
       {Alone(8, 8, 1e3), Stepped(2e3), Stepped(4e3), Stepped(8e3),
        Stepped(15e3), Stepped(28e3), Stepped(30e3)},
       {2, 4, 8, 16, 32, 32, 32},
       true},
      {"reads that wait a millisecond each, as a server's: the most at "
       "once",
       32,
       15,
       {Alone(8, 8, 1e3, 8), Stepped(2e3), Stepped(4e3)},
       {32, 32, 32},
       true,
       true},
      {"a server where descriptors allow twelve readers: twelve at once",
       12,
       15,
       {Alone(2, 2, 1e3, 2), Stepped(2e3)},
       {12, 12},
       true,
       true},
      {"two reads that each waited a round trip decide at once",
       32,
       15,
       {Alone(2, 2, 1e3, 2)},
       {32},
       false,
       true},
      {"one long stall among short waits is no server: two, not the most",
       32,
       15,
       {Alone(8, 8, 1e3, 1)},
       {2},
       false},
      {"most reads a round trip are a server's, whatever the others",
       32,
       15,
       {Alone(8, 5, 1e3, 4)},
       {32},
       false,
       true},
      {"reads that take turns: the first step gains nothing, back alone",
       32,
       15,
       {Alone(8, 8, 1e3), Stepped(1.05e3), Stepped(9e9)},
       {2, 0, 0},
       true},
      {"a step that stops paying goes back to the count before it",
       32,
       15,
       {Alone(8, 7, 1e3), Stepped(2e3), Stepped(3.5e3), Stepped(3.9e3)},
       {2, 4, 8, 4},
       true},
      {"few descriptors cap the count",
       3,
       15,
       {Alone(8, 8, 1e3), Stepped(2e3), Stepped(4e3)},
       {2, 3, 3},
       true},
      {"listings that take turns allow none at all",
       0,
       15,
       {Alone(8, 8, 1e3)},
       {0},
       true},
  };
  for (const Case& c : cases) {
    listing::ReaderRule rule = listing::AdaptingRule(c.most, c.processors);
    std::vector<int> counts;
    for (const WalkSpan& span : c.spans)
      counts.push_back(listing::NextReaderCount(rule, span));
    EXPECT_EQ(counts, c.counts) << c.what;
    EXPECT_EQ(rule.settled, c.settled) << c.what;
    EXPECT_EQ(rule.one_at_a_time, c.one_at_a_time) << c.what;
  }
}

TEST(ReaderRuleTest, ASpanTooShortDecidesNothing) {
  listing::ReaderRule rule = listing::AdaptingRule(32, 15);
  EXPECT_EQ(listing::NextReaderCount(rule, Alone(7, 7, 1e3)), 0);
  // Reads that compute decide from the second on, not on the first.
  EXPECT_FALSE(listing::SpanMayDecide(rule, First(1, 0, 1e6)));
  EXPECT_EQ(listing::NextReaderCount(rule, First(1, 0, 1e6)), 0);
  EXPECT_TRUE(listing::SpanMayDecide(rule, First(2, 0, 1e6)));
  // Seven reads of which four waited are too few to decide on waiting.
  EXPECT_EQ(listing::NextReaderCount(rule, First(7, 4, 1e6)), 0);
  // Two round trips decide, but not one, nor four reads of which one was
  // quicker.
  EXPECT_EQ(listing::NextReaderCount(rule, Alone(1, 1, 1e3, 1)), 0);
  EXPECT_EQ(listing::NextReaderCount(rule, Alone(4, 4, 1e3, 3)), 0);
  rule.readers = 8;
  rule.rate_before = 1e3;
  WalkSpan few = Stepped(1);  // would go back, were it long enough
  few.directories = 15;
  EXPECT_EQ(listing::NextReaderCount(rule, few), 8);
  few.directories = 40;
  few.seconds = 0.015;
  EXPECT_EQ(listing::NextReaderCount(rule, few), 8);
  EXPECT_FALSE(rule.settled);
}

// The walk reads the clock for a span of its reads alone only where the
// span may decide: wherever it would not, the reading is wasted, and on
// one processor it came once a directory.
TEST(ReaderRuleTest, TheWalkAloneReadsTheClockOnlyForASpanThatDecides) {
  for (int processors : {1, 2, 3, 15}) {
    listing::ReaderRule rule = listing::AdaptingRule(32, processors);
    for (std::size_t own = 0; own <= 10; ++own) {
      for (std::size_t waiting = 0; waiting <= own; ++waiting) {
        for (std::size_t trips : {std::size_t{0}, waiting}) {
          WalkSpan span = First(own, waiting, 1e6);
          span.round_trip_reads = trips;
          EXPECT_EQ(listing::SpanMayDecide(rule, span),
                    listing::SpanDecides(rule, span))
              << processors << " processors, " << own << " reads, "
              << waiting << " waited, " << trips << " round trips";
        }
      }
    }
  }
}

TEST(ReaderRuleTest, AFailedReaderLowersTheCountForGood) {
  listing::ReaderRule rule = listing::AdaptingRule(32, 15);
  listing::NextReaderCount(rule, Alone(8, 8, 1e3));
  listing::NextReaderCount(rule, Stepped(2e3));
  ASSERT_EQ(rule.readers, 4);
  listing::ReaderFailed(rule);
  EXPECT_EQ(rule.readers, 3);
  EXPECT_EQ(rule.most, 3);
  EXPECT_EQ(listing::NextReaderCount(rule, Stepped(9e3)), 3);
}

TEST(ReaderRuleTest, AFixedCountNeverChanges) {
  for (int fixed : {0, 1, 7, 32, 40}) {
    listing::ReaderRule rule = listing::FixedRule(fixed);
    int expected = fixed > listing::kMostReaders ? listing::kMostReaders : fixed;
    EXPECT_EQ(rule.readers, expected);
    EXPECT_EQ(listing::NextReaderCount(rule, Alone(8, 8, 1)), expected);
    EXPECT_EQ(listing::NextReaderCount(rule, Stepped(1)), expected);
  }
}

}  // namespace
