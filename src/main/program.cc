#include "main/program.h"

#include <new>

#include "listing/file_fields.h"
#include "main/help_request.h"
#include "main/help_text.h"
#include "main/listing_output.h"
#include "main/listing_parameters.h"
#include "platform/platform.h"
#include "run/failure.h"
#include "run/messages.h"
#include "run/notice.h"
#include "run/output_writer.h"
#include "run/settings.h"
#include "text/byte_text.h"
#include "text/wide_text.h"

namespace program {

namespace {

int RunListing() {
  ReadListingParameters();
  WriteListing(run::Settings());
  return 0;
}

// Runs the chosen path and writes the last output; a failure leaves here.
int RunAndWriteOut() {
  int exit_code = 0;
  try {
    HelpRequest request = ClassifyHelpRequest();
    if (IsHelpPath(request)) WriteHelp(request);
    exit_code = RunListing();
  } catch (const run::ProgramEnd& end) {
    exit_code = end.exit_code;
  }
  // A failure of the last write-out is a failure like any other: output
  // lost into a closed pipe or onto a full disk is never reported as
  // success; nor is a listing whose notice was lost.
  run::FlushOutput();
  if (exit_code == 0 && run::NoticeLost()) exit_code = 1;
  return exit_code;
}

__attribute__((noinline)) void RaiseOutOfMemory() {
  run::RaiseFailure("EOutOfMemory", run::messages::kOutOfMemory);
}

}  // namespace

void StartUp() {
  platform::StartProcess();
  text::SetShownEncoding(text::ShownEncoding::kAnsi);
  // A console is given UTF-16, whatever the code page: names are shown
  // there as in UTF-8 output.
  text::SetShownOnConsole(run::OutputIsConsole());
  listing::InitializeDigitGroupSymbol();
}

int RunProgram() {
  try {
    try {
      return RunAndWriteOut();
    } catch (const std::bad_alloc&) {
      RaiseOutOfMemory();
    }
  } catch (const run::Failure& failure) {
    return run::FailureReport(failure);
  }
  return 1;  // not reached: RaiseOutOfMemory never returns
}

}  // namespace program
