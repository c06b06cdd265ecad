// Reading a listing's parameters: what each kind of parameter sets, the
// widths' digits, and the parameters that end the run before anything is
// listed.
#include "main/listing_parameters.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "run/failure.h"
#include "run/settings.h"
#include "text/byte_text.h"

namespace {

class ListingParametersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    fake::Platform().code_page_932 = true;
    text::InitializeLeadBytes();
    fake::AddFile("C:\\work\\a.txt");
    fake::AddFile("C:\\data\\b.txt");
  }
  // Reads |parameters| into the settings: 0, the exit code of a run ended
  // early, or 1 for a failure report.
  int Read(const std::string& parameters) {
    fake::Platform().command_line = "dirsweep.exe " + parameters;
    run::ResetRunState();
    try {
      program::ReadListingParameters();
    } catch (const run::ProgramEnd& end) {
      return end.exit_code;
    } catch (const run::Failure& failure) {
      EXPECT_EQ(failure.kind, "EConvertError") << parameters;
      return 1;
    }
    return 0;
  }
};

TEST_F(ListingParametersTest, EachKindOfParameterSetsItsPart) {
  struct Case {
    std::string parameters;
    const char* columns;
    int size_width, name_width;
  } cases[] = {
      {"", "Z", 9, 12},        // the path and name last
      {"/S12 /T", "STZ", 12, 12},
      {"/T /s0 /S5", "TSZ", 0, 12},       // only the first /S counts
      {"/S /Sx /L", "SZ", 9, 12},         // no digits: the widths stay
      {"/Sx1 /L1x", "SZ", 9, 12},         // digits only, or nothing
      {"/L30 /L007", "Z", 9, 7},          // every /L counts
      {"/S2147483647", "SZ", 2147483647, 12},
      {"C:\\data *.txt", "Z", 9, 12},
      {"*.txt C:\\data", "FD", 9, 12},
      {"C:\\data", "Z", 9, 12},
      {"*.txt", "Z", 9, 12},
      {"..", "Z", 9, 12},                 // full stops alone: a directory
      // 表 (0x95 0x5C) and 0x83 0x7C end in bytes that look like signs.
      {"\x95\x5C.txt", "Z", 9, 12},
      {"\x83\x7C", "Z", 9, 12},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Read(c.parameters), 0) << c.parameters;
    const run::ListSettings& settings = run::Settings();
    EXPECT_EQ(settings.columns, fake::Columns(c.columns)) << c.parameters;
    EXPECT_EQ(settings.size_width, c.size_width) << c.parameters;
    EXPECT_EQ(settings.name_width, c.name_width) << c.parameters;
  }
}

TEST_F(ListingParametersTest, BadParametersEndTheRunBeforeAnyListing) {
  struct Case {
    std::string parameters;
    int exit_code;
  } cases[] = {
      {"a,b", 99}, {"a;b", 99}, {"a|b", 99}, {"a<b", 99},
      {"a>b", 99}, {"a/b", 99},
      {"C:\\missing", 99},                // no such directory
      {"C:\\work\\a.txt", 99},            // a file, not a directory
      {"C:\\missing C:\\work", 99},       // the first base counts
      {"/S2147483648", 1},                // too large for 32 bits
      {"/L99999999999", 1},
      {"/Sx /S2147483648", 0},            // the second /S is never read
  };
  for (const Case& c : cases)
    EXPECT_EQ(Read(c.parameters), c.exit_code) << c.parameters;
}

TEST_F(ListingParametersTest, BaseAndCurrentDirectoriesEndInOneBackslash) {
  ASSERT_EQ(Read("C:\\data\\\\"), 0);
  EXPECT_EQ(run::Settings().base_dir_wide, u"C:\\data\\");
  EXPECT_EQ(run::Settings().current_dir_wide, u"C:\\work\\");
  ASSERT_EQ(Read(""), 0);
  EXPECT_EQ(run::Settings().base_dir_wide, u"C:\\work\\");
  fake::Platform().current_directory = "C:\\gone";
  EXPECT_EQ(Read(""), 99);
}

}  // namespace
