// Which command lines ask for help, at which level, and which lead to a
// listing: the first parameter that passes any test decides.
#include "main/help_request.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_platform.h"
#include "run/settings.h"

namespace {

int Classify(const std::string& parameters) {
  fake::Reset();
  fake::Platform().command_line = "dirsweep.exe " + parameters;
  run::ResetRunState();
  return static_cast<int>(program::ClassifyHelpRequest());
}

TEST(HelpRequestTest, TheFirstMatchingParameterGivesTheCode) {
  struct Case {
    const char* parameters;
    int code;
  } cases[] = {
      {"", 9},
      // The detailed help: a three-byte prefix.
      {"/??", 3}, {"-??", 3}, {"+??", 3}, {"/???", 3}, {"/??x", 3},
      {"/???x", 3},
      // The brief help: whole parameters only.
      {"/?", 2}, {"-?", 2}, {"+?", 2}, {"/?x", 0}, {"/", 0},
      {"/help", 1}, {"-help", 1}, {"+help", 1},
      {"/HELP", 1}, {"/Help", 1}, {"-hElP", 1}, {"+HeLp", 1},
      {"/help2", 0}, {"--help", 0}, {"/hel", 0},
      // Lookalikes that lead to a listing.
      {"?", 7}, {"??", 8}, {"???", 8}, {"??x", 8},
      {"help", 6}, {"HELP", 6}, {"Help", 6}, {"helpx", 0},
      // A help request counts wherever it stands...
      {"*.txt /?", 2}, {"/S5 /L30 /??", 3}, {"C:\\data /T -help", 1},
      // ...but the scan stops at the first parameter that matches a test.
      {"help /?", 6}, {"? /??", 7}, {"??x /help", 8}, {"/? /??", 2},
      {"/?? /?", 3},
      // / followed by ? are two parameters: the lone / matches nothing.
      {"/ ?", 7},
      // Quotes never reach a parameter.
      {"\"/?\"", 2},
      {"*.txt C:\\data /T", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Classify(c.parameters), c.code) << "parameters: " << c.parameters;
}

TEST(HelpRequestTest, OnlyTheHelpCodesLeadToTheHelp) {
  using program::HelpRequest;
  for (int code : {0, 6, 7, 8, 9})
    EXPECT_FALSE(program::IsHelpPath(static_cast<HelpRequest>(code)));
  for (int code : {1, 2, 3})
    EXPECT_TRUE(program::IsHelpPath(static_cast<HelpRequest>(code)));
}

// help, ? and ?? are search-file parameters of a listing.
TEST(HelpRequestTest, TheListingCodesListFiles) {
  struct Case {
    const char* parameter;
    const char* line;
  } cases[] = {
      {"help", "C:\\work\\help\r\n"},
      {"?", "C:\\work\\x\r\n"},
      {"??", "C:\\work\\xy\r\n"},
  };
  for (const Case& c : cases) {
    fake::Reset();
    fake::AddDirectory("C:\\work");
    fake::AddFile("C:\\work\\help");
    fake::AddFile("C:\\work\\x");
    fake::AddFile("C:\\work\\xy");
    EXPECT_EQ(fake::RunWithCommandLine(std::string("dirsweep.exe ") +
                                       c.parameter),
              0);
    EXPECT_EQ(fake::Platform().output, c.line) << "parameter " << c.parameter;
  }
}

}  // namespace
