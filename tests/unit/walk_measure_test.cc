// How the walk measures its own reads for the readers' count: the
// thread's processor time, a system call of its own, is read only for the
// first reads and after a read long enough to have waited.
#include "listing/source/walk_measure.h"

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <thread>

#include "fake_platform.h"

namespace {

class WalkMeasureTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  void TearDown() override { fake::Reset(); }

  // One own read of the walk's, taking |pause| of wall time.
  listing::OwnRead Read(listing::WalkMeasure& measure,
                        std::chrono::microseconds pause =
                            std::chrono::microseconds(0)) {
    listing::OwnRead read = listing::BeginOwnRead(measure);
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
    listing::EndOwnRead(measure, read);
    return read;
  }
};

// The processor time of the calling thread, read apart from the fake's.
double OwnProcessorSeconds() {
  struct timespec used;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) + used.tv_nsec * 1e-9;
}

struct Tally {
  int measured = 0;
  int whole = 0;
};

// |count| own reads, each doing |work|, each checked against what the
// measure did with the one before it, however long the machine made the
// reads: a read is measured whole exactly where the measured read before
// it was timed on the wall clock alone and not counted (it may have
// waited) or was whole and waited; only a whole read reads the thread's
// processor time, twice.
template <typename Work>
Tally ReadChecked(listing::WalkMeasure& measure, int count, Work work) {
  Tally tally;
  bool whole_next = false;
  for (int i = 0; i < count; ++i) {
    int readings = fake::Platform().processor_readings;
    std::size_t counted = measure.span.own_reads;
    std::size_t waited = measure.span.waiting_reads;
    listing::OwnRead read = listing::BeginOwnRead(measure);
    work();
    listing::EndOwnRead(measure, read);
    EXPECT_EQ(read.whole, whole_next) << i;
    EXPECT_EQ(fake::Platform().processor_readings - readings,
              read.whole ? 2 : 0)
        << i;
    tally.measured += read.measured;
    tally.whole += read.whole;
    if (read.whole) whole_next = measure.span.waiting_reads > waited;
    else if (read.measured) whole_next = measure.span.own_reads == counted;
  }
  return tally;
}

TEST_F(WalkMeasureTest, TheFirstReadsAreMeasuredWhole) {
  listing::WalkMeasure measure;
  listing::StartMeasure(measure, listing::AdaptingRule(32, 1));
  for (int i = 0; i < 3; ++i) {
    listing::OwnRead read = Read(measure);
    EXPECT_TRUE(read.measured && read.whole) << i;
  }
  EXPECT_EQ(fake::Platform().processor_readings, 6);
  EXPECT_EQ(measure.span.own_reads, 3u);
}

TEST_F(WalkMeasureTest, ReadsThatComputeAskForNoProcessorTimeOnceSampled) {
  listing::WalkMeasure measure;
  listing::StartMeasure(measure, listing::AdaptingRule(32, 1));
  measure.sampling = 2;  // as after the rule decided on computing reads
  Tally tally = ReadChecked(measure, 200, [] {});
  EXPECT_GE(tally.measured, 100);
  EXPECT_LT(tally.whole, tally.measured);
  EXPECT_EQ(fake::Platform().processor_readings, 2 * tally.whole);
}

TEST_F(WalkMeasureTest, AReadLongEnoughToHaveWaitedHasTheNextMeasuredWhole) {
  listing::WalkMeasure measure;
  listing::StartMeasure(measure, listing::AdaptingRule(32, 1));
  measure.sampling = 64;
  measure.unsampled = 63;
  // Sampled, and too long to tell from the wall clock alone: not counted.
  listing::OwnRead long_read = Read(measure, std::chrono::milliseconds(2));
  EXPECT_TRUE(long_read.measured);
  EXPECT_FALSE(long_read.whole);
  EXPECT_EQ(measure.span.own_reads, 0u);
  // The next read is measured whole, out of turn, and counted as waited;
  // so is the one after it, as long as the reads wait.
  listing::OwnRead next = Read(measure, std::chrono::milliseconds(2));
  EXPECT_TRUE(next.measured && next.whole);
  EXPECT_EQ(measure.span.own_reads, 1u);
  EXPECT_EQ(measure.span.waiting_reads, 1u);
  EXPECT_TRUE(Read(measure).whole);
  EXPECT_EQ(measure.span.own_reads, 2u);
}

TEST_F(WalkMeasureTest, LongReadsThatComputeAreSampledAsShortOnesAre) {
  listing::WalkMeasure measure;
  listing::StartMeasure(measure, listing::AdaptingRule(32, 1));
  measure.sampling = 4;
  // A large folder's read: milliseconds of the thread's own work. Each
  // one timed on the wall clock alone has the next measured whole, and a
  // whole one that computed has sampling go on as before.
  Tally tally = ReadChecked(measure, 16, [] {
    double start = OwnProcessorSeconds();
    while (OwnProcessorSeconds() - start < 2e-3) {
    }
  });
  EXPECT_LT(tally.whole, 16);
  EXPECT_EQ(fake::Platform().processor_readings, 2 * tally.whole);
}

}  // namespace
