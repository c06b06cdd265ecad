// The failure report: its two lines, its messages, and the pending output
// written before it.
#include "run/failure.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "run/messages.h"
#include "run/output_writer.h"
#include "run/settings.h"

namespace {

using run::Failure;

class FailureReportTest : public ::testing::Test {
 protected:
  // fake::Reset replaces the whole state, the code page flag included, so the page is chosen after
  // it. The expected bytes further down are code page 932.
  void SetUp() override {
    fake::Reset();
    fake::Platform().code_page_932 = true;
    run::ResetRunState();
  }
};

TEST_F(FailureReportTest, ReportHasKindModuleAddressAndMessage) {
  // The module's path is cut to its file name, 0x1A2B is padded to eight upper-case hexadecimal
  // digits, and the message gets its full stop.
  std::string report = run::ComposeReport(
      Failure{"EInOutError", "I/O error (233)", 0x1A2B}, "C:\\tools\\ds.exe");
  EXPECT_EQ(report, std::string("EInOutError") + run::messages::kInModule +
                        "ds.exe" + run::messages::kAt + "00001A2B" +
                        run::messages::kOccurred +
                        "\r\nI/O error (233).\r\n");
}

TEST_F(FailureReportTest, FullStopIsAddedOnlyWhenMissing) {
  struct Case {
    std::string message;
    std::string second_line;
  } cases[] = {
      {"done.", "done.\r\n"},
      {"done", "done.\r\n"},
      {"", "\r\n"},
  };
  for (const Case& c : cases) {
    std::string report =
        run::ComposeReport(Failure{"E", c.message, 0}, "x.exe");
    // The second line starts two bytes after the first line end. An empty message stays empty and
    // gets no full stop.
    EXPECT_EQ(report.substr(report.find("\r\n") + 2), c.second_line);
  }
}

TEST_F(FailureReportTest, LongReportIsCutAt1024Bytes) {
  std::string report = run::ComposeReport(
      Failure{"EConvertError", std::string(2000, '9'), 0}, "ds.exe");
  // The cut falls within the 2000 nines, so the added full stop and the line end are lost too and
  // the last byte is a '9'.
  EXPECT_EQ(report.size(), 1024u);
  EXPECT_EQ(report.back(), '9');
}

TEST_F(FailureReportTest, InOutMessagesByCode) {
  using namespace run::messages;
  EXPECT_EQ(run::InOutMessage(2), kFileNotFound);
  EXPECT_EQ(run::InOutMessage(3), kPathNotFound);
  EXPECT_EQ(run::InOutMessage(4), kTooManyOpenFiles);
  EXPECT_EQ(run::InOutMessage(5), kAccessDenied);
  EXPECT_EQ(run::InOutMessage(100), kReadPastEnd);
  EXPECT_EQ(run::InOutMessage(101), kDiskFull);
  EXPECT_EQ(run::InOutMessage(106), kInvalidNumericInput);
  // "I/O エラー (233)" in code page 932.
  EXPECT_EQ(run::InOutMessage(233), "I/O \x83\x47\x83\x89\x81\x5B (233)");
  EXPECT_EQ(run::InOutMessage(105), "I/O \x83\x47\x83\x89\x81\x5B (105)");
}

TEST_F(FailureReportTest, PendingOutputGoesOutFirstThenTwoWritesToStandardError) {
  run::WriteLine("pending line");
  EXPECT_EQ(run::FailureReport(Failure{"EConvertError", "bad", 0x10}), 1);
  EXPECT_EQ(fake::Platform().output, "pending line\r\n");
  EXPECT_EQ(fake::Platform().error_writes, 2);
  const std::string& error = fake::Platform().error_output;
  EXPECT_EQ(error.substr(0, 13), "EConvertError");
  // Two line ends close the text, one more than ComposeReport gives, as its own tests show.
  EXPECT_EQ(error.substr(error.size() - 8), "bad.\r\n\r\n");
}

TEST_F(FailureReportTest, FailedWriteOutIsReportedInsteadOfTheFirstFailure) {
  run::WriteLine("pending line");
  // Writes are counted from 1, so the very first one fails, and that is the write of the pending
  // line. 0 would mean that no write fails.
  fake::Platform().fail_writes_from = 1;
  run::FailureReport(Failure{"EConvertError", "bad", 0x10});
  const std::string& error = fake::Platform().error_output;
  EXPECT_EQ(error.substr(0, 11), "EInOutError");
  EXPECT_NE(error.find("(233)."), std::string::npos);
  EXPECT_EQ(error.find("bad"), std::string::npos);
}

}  // namespace
