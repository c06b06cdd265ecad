// The walk with directories read ahead on reader threads: the same sink
// calls in the same order as the walk that reads every directory itself,
// whatever the readers' number and speed, and a reader's failure reaches
// the run.
#include "listing/source/read_ahead.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fake_platform.h"
#include "listing/directory_walk.h"
#include "run/settings.h"
#include "text/byte_text.h"
#include "text/wide_text.h"

namespace {

using Lines = std::vector<std::string>;

class ReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    run::ResetRunState();
    text::InitializeLeadBytes();
    // Deep and wide, with what the walk passes over or reports.
    for (int a = 0; a < 6; ++a) {
      std::string top = "C:\\t\\d" + std::to_string(a);
      fake::AddFile(top + "\\f.txt");
      for (int b = 0; b < 5; ++b) {
        std::string mid = top + "\\e" + std::to_string(b);
        fake::AddFile(mid + "\\g" + std::to_string(b) + ".txt");
        fake::AddFile(mid + "\\deep\\h.txt");
      }
    }
    fake::AddDirectory("C:\\t\\hidden",
                       platform::kAttributeDirectory |
                           platform::kAttributeHidden);
    fake::AddFile("C:\\t\\hidden\\never.txt");
    fake::AddFile("C:\\t\\locked\\x.txt");
    fake::FailSearches("C:\\t\\locked", 5);
    fake::AddFile("C:\\t\\d2\\broken\\a.txt");
    fake::AddFile("C:\\t\\d2\\broken\\b.txt");
    fake::FailReading("C:\\t\\d2\\broken", 3, 59);
    fake::AddLink("C:\\t\\d3\\link", "C:\\t\\d1");
    fake::AddLink("C:\\t\\d4\\up", "C:\\t");
    fake::AddFile("C:\\t\\top.txt");
  }
  Lines Walk(int readers, const platform::WideText& base = u"C:\\t\\") {
    run::ListSettings settings;
    settings.search_pattern_wide = u"*.*";
    settings.reader_threads = readers;
    Lines received;
    listing::WalkSink sink;
    sink.file = [&](const listing::WalkedDirectory& dir,
                    const listing::ListedFile& file) {
      const std::string shown_name = fake::ShownOf(file);
      received.push_back(dir.shown + shown_name);
      EXPECT_EQ(shown_name, text::Shown(fake::NameOf(file)));
    };
    sink.unsearchable = [&](const listing::WalkedDirectory& dir,
                            std::uint32_t error) {
      received.push_back("notice " + dir.shown + " " + std::to_string(error));
    };
    listing::WalkTree(base, settings, sink);
    return received;
  }
};

TEST_F(ReadAheadTest, AnyNumberOfReadersGivesTheSerialWalksOrder) {
  Lines serial = Walk(0);
  // Six subtrees of eleven files, two notices, the file before the
  // broken listing's end, the link's subtree once, the base's own file.
  ASSERT_EQ(serial.size(), 6u * 11 + 2 + 1 + 11 + 1);
  for (int readers : {1, 2, 7, listing::kMostReaders, -1})
    EXPECT_EQ(Walk(readers), serial) << readers << " readers";
}

TEST_F(ReadAheadTest, SlowDirectoriesAreWaitedForInTheirPlace) {
  Lines serial = Walk(0);
  fake::Platform().slow_listings[u"C:\\T\\D0"] = 50;
  fake::Platform().slow_listings[u"C:\\T\\D1\\E3\\DEEP"] = 30;
  for (int readers : {3, -1}) EXPECT_EQ(Walk(readers), serial) << readers;
  // Every directory waiting, as on a file server: readers start, and the
  // order is the serial walk's still.
  for (int a = 0; a < 6; ++a)
    for (int b = 0; b < 5; ++b)
      fake::Platform().slow_listings[u"C:\\T\\D" +
                                     fake::Wide(std::to_string(a)) + u"\\E" +
                                     fake::Wide(std::to_string(b))] = 2;
  EXPECT_EQ(Walk(-1), serial);
  EXPECT_GE(fake::Platform().threads_started, 1);
}

TEST_F(ReadAheadTest, AReaderOutOfMemoryIsTheRunsOutOfMemoryReport) {
  fake::Platform().out_of_memory_in.insert(u"C:\\T\\D5\\E1");
  fake::Platform().environment["DIRSWEEP_READERS"] = "4";
  EXPECT_EQ(fake::RunWithCommandLine("dirsweep C:\\t\\"), 1);
  const std::string& errors = fake::Platform().error_output;
  EXPECT_NE(errors.find("\nEOutOfMemory "), std::string::npos) << errors;
  // What was listed before the failure went out first, in order.
  EXPECT_EQ(fake::OutputLines().front(), "C:\\t\\d0\\e0\\deep\\h.txt");
}

}  // namespace

namespace {

// A reader's failure is its own: where only a reader runs out of memory
// or of descriptors, the walk reads the directory itself and the listing
// is the serial walk's, with no report and no notice.
TEST_F(ReadAheadTest, AReadersFailureCostsNothing) {
  Lines serial = Walk(0);
  fake::Platform().out_of_memory_on_readers.insert(u"C:\\T\\D2\\E3");
  fake::Platform().out_of_memory_on_readers.insert(u"C:\\T\\D4");
  fake::Platform().too_many_open_once.insert(u"C:\\T\\D5\\E0");
  fake::Platform().too_many_open_once.insert(u"C:\\T\\D1");
  EXPECT_EQ(Walk(6), serial);
  // The walk's own read that finds no descriptor gives back the holds and
  // reads again by the path.
  fake::Platform().too_many_open_once.insert(u"C:\\T\\D3");
  EXPECT_EQ(Walk(0), serial);
}

// A reader stuck in a read (a server that never answers) holds up no way
// out: a failed write ends the run with its report at once.
TEST_F(ReadAheadTest, AFailedWriteEndsTheRunWhileAReaderHangs) {
  fake::Platform().hung_listings.insert(u"C:\\T\\D1\\E3");
  fake::Platform().slow_listings[u"C:\\T\\D0\\E0\\DEEP"] = 100;
  fake::Platform().environment["DIRSWEEP_READERS"] = "4";
  fake::Platform().fail_writes_from = 1;
  fake::Platform().failing_write_waits_for_a_hang = true;
  EXPECT_EQ(fake::RunWithCommandLine("dirsweep C:\\t\\"), 1);
  EXPECT_TRUE(fake::AListingHangs());
  EXPECT_NE(fake::Platform().error_output.find("EInOutError"),
            std::string::npos)
      << fake::Platform().error_output;
}

// Lets the hung listings go once |seconds| have passed, unless the walk
// under test is done before: a walk left waiting fails its test rather
// than hanging it.
class HungListingsReleased {
 public:
  explicit HungListingsReleased(int seconds)
      : release_([this, seconds] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::seconds(seconds),
                              [&] { return walked_; }))
            fake::ReleaseHungListings();
        }) {}
  ~HungListingsReleased() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      walked_ = true;
    }
    done_.notify_all();
    release_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool walked_ = false;
  std::thread release_;
};

struct Stop {};

// Walks |base| with one reader, the file sink's calls given to |file|.
void WalkWithOneReader(
    const platform::WideText& base,
    const std::function<void(const listing::WalkedDirectory&)>& file) {
  listing::WalkSink sink;
  sink.file = [&](const listing::WalkedDirectory& dir,
                  const listing::ListedFile&) {
    file(dir);
  };
  run::ListSettings settings;
  settings.search_pattern_wide = u"*.*";
  settings.reader_threads = 1;
  HungListingsReleased released(5);
  EXPECT_THROW(listing::WalkTree(base, settings, sink), Stop);
}

// What a reader has read is the walk's at once, whatever the reader reads
// next: here its next read never ends. The walk stays long enough in the
// first directory for the reader to read the second and go on to the
// third, which hangs; the walk then takes the second while the third
// still hangs. (Were it left to wait for the reader, it would get the
// second only once the hung listings are let go.)
TEST_F(ReadAheadTest, WhatAReaderReadReachesTheWalkWhileItsNextReadHangs) {
  for (const char* directory : {"a0", "a1", "a2"})
    fake::AddFile(std::string("C:\\h\\") + directory + "\\f.txt");
  fake::Platform().hung_listings.insert(u"C:\\H\\A2");
  bool hung_at_second = false;
  WalkWithOneReader(u"C:\\h\\", [&](const listing::WalkedDirectory& dir) {
    if (dir.shown == "C:\\h\\a0\\") {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return;
    }
    hung_at_second = fake::AListingHangsNow();
    throw Stop();
  });
  EXPECT_TRUE(hung_at_second);
}

// The walk about to sleep until a reader answers lets the sink write out
// what it has gathered, so that nothing waits with it: here the one reader
// hangs in the second directory, which the walk reaches while the file of
// the first holds it long enough for the reader to be there. What the
// sink raises then ends the walk while the reader still hangs.
TEST_F(ReadAheadTest, TheSinkWritesOutBeforeTheWalkSleepsForAReader) {
  for (const char* directory : {"a0", "a1"})
    fake::AddFile(std::string("C:\\w\\") + directory + "\\f.txt");
  fake::Platform().hung_listings.insert(u"C:\\W\\A1");
  Lines files;
  bool hung_when_asked = false;
  listing::WalkSink sink;
  sink.file = [&](const listing::WalkedDirectory& dir,
                  const listing::ListedFile& file) {
    const std::string name = fake::ShownOf(file);
    files.push_back(dir.shown + name);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  sink.write_out = [&](listing::WalkPause pause) {
    // Before a0 the walk may wait for the reader's read of it.
    if (pause != listing::WalkPause::kWaitingForReader || files.empty())
      return;
    hung_when_asked = fake::AListingHangs();
    throw Stop();
  };
  run::ListSettings settings;
  settings.search_pattern_wide = u"*.*";
  settings.reader_threads = 1;
  HungListingsReleased released(5);
  EXPECT_THROW(listing::WalkTree(u"C:\\w\\", settings, sink), Stop);
  EXPECT_TRUE(hung_when_asked);
  EXPECT_EQ(files, Lines{"C:\\w\\a0\\f.txt"});
}

// A directory asked of the readers that none has taken yet is the walk's
// own read when the walk reaches it: it waits behind no other read. Here
// the one reader hangs in the last of three directories, and the first's
// subdirectory, made pending after those three were asked, waits in the
// queue behind them; the walk reads it itself while the reader hangs.
TEST_F(ReadAheadTest, AReadNoReaderTookIsTheWalksOwnWhenItGetsThere) {
  fake::AddFile("C:\\q\\a0\\b\\f.txt");
  for (const char* directory : {"a1", "a2"})
    fake::AddFile(std::string("C:\\q\\") + directory + "\\f.txt");
  fake::Platform().hung_listings.insert(u"C:\\Q\\A2");
  fake::Platform().slow_listings[u"C:\\Q\\A0"] = 20;
  bool reached_while_hung = false;
  WalkWithOneReader(u"C:\\q\\", [&](const listing::WalkedDirectory& dir) {
    EXPECT_EQ(dir.shown, "C:\\q\\a0\\b\\");
    // The reader may still be on its way to the hung one.
    for (int wait = 0; wait < 200 && !fake::AListingHangsNow(); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    reached_while_hung = fake::AListingHangsNow();
    throw Stop();
  });
  EXPECT_TRUE(reached_while_hung);
}

// Where listings take turns (Wine) no reader starts unless asked for; where
// descriptors are few, few do.
TEST_F(ReadAheadTest, ReadersStartOnlyWhereListingsOverlap) {
  fake::Platform().listings_overlap = false;
  for (int a = 0; a < 6; ++a)
    fake::Platform().slow_listings[u"C:\\T\\D" +
                                   fake::Wide(std::to_string(a))] = 2;
  Lines serial = Walk(0);
  EXPECT_EQ(Walk(-1), serial);
  EXPECT_EQ(fake::Platform().threads_started, 0);
  fake::Platform().listings_overlap = true;
  fake::Platform().descriptors_to_spare = 5;
  EXPECT_EQ(Walk(-1), serial);
  EXPECT_LE(fake::Platform().threads_started, 1);
}

}  // namespace

namespace {

// On a server (each read a round trip): a directory of many subdirectories,
// in which the readers start, then a slower chain, then more directories
// than the window holds. What is left of the first is the readers' work
// too, though it was read before they ran. They fill the window with the
// last while each of the chain's levels is read, and the farthest of them
// make way (and are read again) for the chain's next level. The order
// stays the serial walk's, and nothing is left read ahead at the end
// (checked where checks are compiled in).
TEST_F(ReadAheadTest, AFullWindowMakesWayForWhatTheWalkReachesFirst) {
  std::vector<std::pair<std::string, int>> slow;  // directories, their ms
  auto add = [&](const std::string& directory, int milliseconds) {
    fake::AddFile(directory + "\\f.txt");
    slow.emplace_back(directory, milliseconds);
  };
  add("C:\\w", 2);
  add("C:\\w\\a", 2);
  for (int index = 100; index < 300; ++index)
    add("C:\\w\\a\\a" + std::to_string(index), 2);
  std::string chain = "C:\\w\\b";
  for (int level = 0; level < 6; ++level)
    add(chain += "\\c" + std::to_string(level), 10);
  add("C:\\w\\z", 2);
  for (std::size_t index = 0; index < 3 * listing::kReadAheadDirectories;
       ++index)
    add("C:\\w\\z\\z" + std::to_string(1000 + index), 2);
  Lines serial = Walk(0, u"C:\\w\\");
  ASSERT_EQ(serial.size(), slow.size());
  for (auto& directory : slow) {
    for (char& c : directory.first)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fake::Platform().slow_listings[fake::Wide(directory.first)] =
        directory.second;
  }
  EXPECT_EQ(Walk(-1, u"C:\\w\\"), serial);
  EXPECT_GE(fake::Platform().threads_started, 8);
  std::size_t firsts_on_readers = 0;
  for (int index = 100; index < 300; ++index)
    firsts_on_readers += fake::Platform().listed_on_readers.count(
        u"C:\\W\\A\\A" + fake::Wide(std::to_string(index)));
  EXPECT_GT(firsts_on_readers, 0u);
}

// Each directory below the base is reached from its parent held open, so a
// file server is not asked for every name on its path again; what is held
// is given back, and a deep chain holds no more than kMostHeldDepth.
TEST_F(ReadAheadTest, DirectoriesAreReachedFromTheirParentsHeld) {
  Lines serial = Walk(0);
  for (int readers : {0, 4}) {
    fake::Platform().listing_starts.clear();
    EXPECT_EQ(Walk(readers), serial) << readers;
    // Six top directories, thirty below them and thirty below those.
    EXPECT_GE(fake::Platform().listing_starts.size(), 66u) << readers;
    for (const auto& start : fake::Platform().listing_starts)
      EXPECT_EQ(start.second, start.first) << readers;
    EXPECT_EQ(fake::Platform().holds, 0) << readers;
  }
  std::string chain = "C:\\t\\chain";
  for (int level = 0; level < 40; ++level) {
    chain += "\\c" + std::to_string(level);
    fake::AddFile(chain + "\\f.txt");
  }
  fake::Platform().most_holds = 0;
  Lines deep = Walk(0);
  EXPECT_EQ(deep.size(), serial.size() + 40);
  EXPECT_LE(fake::Platform().most_holds,
            static_cast<int>(listing::kMostHeldDepth));
  EXPECT_GE(fake::Platform().most_holds, 30);
  EXPECT_EQ(fake::Platform().holds, 0);
}

}  // namespace

namespace {

// Room for every descriptor the walk may hold is made before its first
// reader starts (a table grown later, with threads running, stalls them
// all): the held chain, and with readers the window and one read each.
TEST_F(ReadAheadTest, RoomForDescriptorsIsMadeBeforeTheFirstReader) {
  Lines serial = Walk(0);
  int chain = static_cast<int>(listing::kMostHeldDepth) + 1 +
              listing::kStandardStreams;
  EXPECT_GE(fake::Platform().descriptor_room, chain);
  for (int readers : {4, listing::kMostReaders}) {
    int before = fake::Platform().threads_started;
    fake::Platform().descriptor_room = -1;
    EXPECT_EQ(Walk(readers), serial) << readers;
    EXPECT_GT(fake::Platform().threads_started, before) << readers;
    EXPECT_EQ(fake::Platform().threads_before_room, before) << readers;
    EXPECT_GE(fake::Platform().descriptor_room,
              chain + static_cast<int>(listing::kReadAheadDirectories) +
                  readers)
        << readers;
  }
}

}  // namespace

namespace {

// A folder whose files exceed a reader's share of the file budget (but
// not the walk's budget) is listed by one search, whoever reads it: the
// reader holds its files whole from what the readers share, rather than
// leave them to a search of their own when the walk gets there. Here a
// reader reads it while the walk waits for a slow first directory.
TEST_F(ReadAheadTest, AFolderOfMoreFilesThanAReadersShareIsListedOnce) {
  constexpr std::size_t kBudget = 64u << 10;  // a reader's share: 8 KiB
  fake::AddFile("C:\\p\\a0\\f.txt");
  for (int index = 0; index < 400; ++index)  // about 34 KB held
    fake::AddFile("C:\\p\\big\\photo" + std::to_string(10000 + index) +
                  ".jpg");
  fake::Platform().slow_listings[u"C:\\P\\A0"] = 50;
  auto walk = [&](int readers) {
    run::ListSettings settings;
    settings.search_pattern_wide = u"*.*";
    settings.reader_threads = readers;
    Lines received;
    listing::WalkSink sink;
    sink.file = [&](const listing::WalkedDirectory& dir,
                    const listing::ListedFile& file) {
      const std::string shown_name = fake::ShownOf(file);
      received.push_back(dir.shown + shown_name);
    };
    fake::Platform().find_patterns.clear();
    listing::WalkTree(u"C:\\p\\", settings, sink, kBudget);
    return received;
  };
  auto listings_of_big = [] {
    std::size_t count = 0;
    const std::string big = "\\\\?\\C:\\p\\big\\";
    for (const std::string& search : fake::Platform().find_patterns)
      if (search.compare(0, big.size(), big) == 0 &&
          search.find('\\', big.size()) == std::string::npos)
        ++count;
    return count;
  };
  Lines serial = walk(0);
  ASSERT_EQ(serial.size(), 401u);
  EXPECT_EQ(listings_of_big(), 1u);
  EXPECT_EQ(walk(2), serial);
  EXPECT_EQ(fake::Platform().listed_on_readers.count(u"C:\\P\\BIG"), 1u);
  EXPECT_EQ(listings_of_big(), 1u);
}

}  // namespace
