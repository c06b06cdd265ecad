// Failures end the run: they travel as exceptions to the top of the program,
// where the failure report is written. Nothing else catches them.
#ifndef DIRSWEEP_RUN_FAILURE_H_
#define DIRSWEEP_RUN_FAILURE_H_

#include <cstdint>
#include <string>

#include "run/error_text.h"

namespace run {

struct Failure {
  std::string kind;       // such as "EInOutError"
  std::string message;    // code-page-932 bytes
  std::uint32_t address;  // the failing location's offset in the image
};

// Thrown by EndProgram: unwinds to the top, which ends the run with |code|.
struct ProgramEnd {
  int exit_code;
};

// Raise a failure: an I/O failure by its system error code, a number that
// does not fit a 32-bit width, or a failure of any kind. The failure
// address is the caller's location.
[[noreturn]] void RaiseInOutError(std::uint32_t error_code);
[[noreturn]] void RaiseConvertError(const std::string& digits);
[[noreturn]] void RaiseFailure(const std::string& kind,
                               const std::string& message);

// Ends the run with |exit_code|; the pending output is still written out.
[[noreturn]] void EndProgram(int exit_code);

// The message of an I/O failure with the given system error code.
std::string InOutMessage(std::uint32_t error_code);

// The report's text: the two lines, cut to 1024 bytes; as parts in their
// code pages, and as bytes.
TextParts ReportParts(const Failure& failure,
                      const std::string& module_file_name);
std::string ComposeReport(const Failure& failure,
                          const std::string& module_file_name);

// Writes the pending output, then the report of |failure| (or of the I/O
// failure of that write-out) to standard error, as far as it can be
// written. Returns the exit code, 1, either way.
int FailureReport(const Failure& failure);

}  // namespace run

#endif  // DIRSWEEP_RUN_FAILURE_H_
