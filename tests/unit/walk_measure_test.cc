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
  int measured = 0;
  for (int i = 0; i < 200; ++i) measured += Read(measure).measured;
  EXPECT_EQ(measured, 100);
  // Each read here is two clock readings apart; one put off its processor
  // for long enough to have waited has only the next read measured whole.
  EXPECT_LE(fake::Platform().processor_readings, 10);
  EXPECT_GE(measure.span.own_reads, 90u);
  EXPECT_EQ(measure.span.waiting_reads, 0u);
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

// The processor time of the calling thread, read apart from the fake's.
double OwnProcessorSeconds() {
  struct timespec used;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) + used.tv_nsec * 1e-9;
}

TEST_F(WalkMeasureTest, LongReadsThatComputeAreSampledAsShortOnesAre) {
  listing::WalkMeasure measure;
  listing::StartMeasure(measure, listing::AdaptingRule(32, 1));
  measure.sampling = 4;
  int whole = 0;
  for (int i = 0; i < 16; ++i) {
    listing::OwnRead read = listing::BeginOwnRead(measure);
    // A large folder's read: milliseconds of the thread's own work.
    double start = OwnProcessorSeconds();
    while (OwnProcessorSeconds() - start < 2e-3) {
    }
    listing::EndOwnRead(measure, read);
    whole += read.whole;
  }
  // The fourth read timed on the wall clock, the next one measured whole
  // and counted, and sampling on from there: the 4th, 9th and 14th timed,
  // the 5th, 10th and 15th whole.
  EXPECT_EQ(whole, 3);
  EXPECT_EQ(measure.span.own_reads, 3u);
  EXPECT_EQ(measure.span.waiting_reads, 0u);
}

}  // namespace
