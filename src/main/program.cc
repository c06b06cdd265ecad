#include "main/program.h"

#include <new>

#include "listing/directory_walk.h"
#include "listing/file_fields.h"
#include "listing/listing_line.h"
#include "main/failure.h"
#include "main/help_request.h"
#include "main/help_text.h"
#include "main/listing_parameters.h"
#include "main/messages.h"
#include "main/output_writer.h"
#include "main/settings.h"
#include "text/byte_text.h"

namespace program {

namespace {

int RunListing() {
  ReadListingParameters();
  listing::ListDirectory(Settings().base_dir);
  return 0;
}

// Runs the chosen path and writes the last output; a failure leaves here.
int RunAndWriteOut() {
  int exit_code = 0;
  try {
    int request = ClassifyHelpRequest();
    if (IsHelpPath(request)) WriteHelp(request);
    exit_code = RunListing();
  } catch (const ProgramEnd& end) {
    exit_code = end.exit_code;
  }
  // A failure of the last write-out is a failure like any other: output
  // lost into a closed pipe or onto a full disk is never reported as
  // success.
  FlushOutput();
  return exit_code;
}

__attribute__((noinline)) void RaiseOutOfMemory() {
  RaiseFailure("EOutOfMemory", messages::kOutOfMemory);
}

}  // namespace

void StartUp() {
  text::InitializeLeadBytes();
  listing::InitializeDigitGroupSymbol();
}

int RunProgram() {
  listing::ResetListingLine();
  try {
    try {
      return RunAndWriteOut();
    } catch (const std::bad_alloc&) {
      RaiseOutOfMemory();
    }
  } catch (const Failure& failure) {
    return FailureReport(failure);
  }
  return 1;  // not reached: RaiseOutOfMemory never returns
}

}  // namespace program
