// The output writer: 128-byte pieces into files and pipes, every write on
// the console, and every failed write ending the run.
#include "run/output_writer.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "run/failure.h"
#include "run/settings.h"

namespace {

using platform::OutputKind;

class OutputWriterTest : public ::testing::Test {
 protected:
  // The run state is reset along with the platform, so that no held bytes or earlier failure reach
  // the next test. Tests that don't choose an output kind expect buffered pieces.
  void SetUp() override {
    fake::Reset();
    run::ResetRunState();
  }
};

TEST_F(OutputWriterTest, FileOutputTravelsIn128BytePieces) {
  std::string line(50, 'x');
  for (int i = 0; i < 5; ++i) run::WriteLine(line);  // 5 x 52 bytes
  // The five lines make 260 bytes. The third line fills the first piece and the fifth fills the
  // second, which leaves 4 bytes for the flush.
  EXPECT_EQ(fake::Platform().writes, (std::vector<std::size_t>{128, 128}));
  run::FlushOutput();
  EXPECT_EQ(fake::Platform().writes,
            (std::vector<std::size_t>{128, 128, 4}));
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += line + "\r\n";
  EXPECT_EQ(fake::Platform().output, expected);
}

TEST_F(OutputWriterTest, ExactlyFullBufferIsWrittenAtOnce) {
  run::WriteText(std::string(128, 'a'));
  EXPECT_EQ(fake::Platform().writes, (std::vector<std::size_t>{128}));
  run::FlushOutput();
  // The buffer is empty by now, so the flush makes no write, not even one of zero bytes.
  EXPECT_EQ(fake::Platform().writes.size(), 1u);
}

TEST_F(OutputWriterTest, ConsoleGetsEveryWriteOperationAtItsEnd) {
  fake::Platform().output_kind = OutputKind::kCharacter;
  run::WriteText("ab");
  run::WriteLine("cd");
  run::WriteLine("");
  // One write for each call: "ab", then "cd" with its line end, then the line end alone.
  EXPECT_EQ(fake::Platform().writes, (std::vector<std::size_t>{2, 4, 2}));
  EXPECT_EQ(fake::Platform().output, "abcd\r\n\r\n");
}

TEST_F(OutputWriterTest, BytesGoOutAsHeld) {
  // The length is given because the bytes include a NUL, which would otherwise end the string
  // early.
  std::string bytes("\x95\x5C\r\n\n\x00\xFF", 7);
  run::WriteText(bytes);
  run::FlushOutput();
  EXPECT_EQ(fake::Platform().output, bytes);
}

TEST_F(OutputWriterTest, BlankRunsNeedNoMemoryOfTheirOwn) {
  run::AppendBlanks(300);
  run::AppendText("x", 1);
  // The two appends form a single write operation, which ends here. Its 301 bytes leave as 128,
  // 128 and 45.
  run::EndWrite();
  run::FlushOutput();
  EXPECT_EQ(fake::Platform().output, std::string(300, ' ') + "x");
  EXPECT_EQ(fake::Platform().writes, (std::vector<std::size_t>{128, 128, 45}));
}

TEST_F(OutputWriterTest, FailedWriteRaisesWithTheSystemCodeAndDropsTheRest) {
  fake::Platform().fail_writes_from = 2;
  fake::Platform().write_error = 233;
  // These 100 bytes are only held. The next call adds 28 to fill the first piece, fails on the
  // second piece of 128 and drops the remaining 144.
  run::WriteText(std::string(100, 'a'));
  try {
    run::WriteText(std::string(300, 'b'));  // fills and fails once
    FAIL() << "no failure raised";
  } catch (const run::Failure& failure) {
    EXPECT_EQ(failure.kind, "EInOutError");
    EXPECT_EQ(failure.message, run::InOutMessage(233));
  }
  // The first piece went out; the failed piece and the rest are gone.
  EXPECT_EQ(fake::Platform().output, std::string(100, 'a') + std::string(28, 'b'));
  // The failed attempt is counted among the writes, though its bytes never reach the output.
  EXPECT_EQ(fake::Platform().writes.size(), 2u);
  run::FlushOutput();  // nothing left to fail
}

TEST_F(OutputWriterTest, FailedLastWriteOutIsReported) {
  fake::Platform().fail_writes_from = 1;
  run::WriteLine("short");
  // The 7 bytes fit in the buffer, so the failure can't show before the flush.
  EXPECT_TRUE(fake::Platform().writes.empty());
  EXPECT_THROW(run::FlushOutput(), run::Failure);
  EXPECT_NO_THROW(run::FlushOutput());  // reported once, never twice
}

TEST_F(OutputWriterTest, UnusableStandardOutputFailsWith105) {
  for (bool available : {false, true}) {
    // The first round leaves a failed output behind, so the second needs a fresh state. The rounds
    // cover an output that is not available and one of unknown kind.
    SetUp();
    fake::Platform().output_available = available;
    fake::Platform().output_kind = OutputKind::kUnknown;
    try {
      run::WriteLine("x");
      FAIL() << "no failure raised";
    } catch (const run::Failure& failure) {
      EXPECT_EQ(failure.message, run::InOutMessage(105));
    }
  }
}

// A flush with nothing held must succeed even when there is no standard output.
TEST_F(OutputWriterTest, NothingWrittenNeverOpensOrFails) {
  fake::Platform().output_available = false;
  EXPECT_NO_THROW(run::FlushOutput());
}

}  // namespace
