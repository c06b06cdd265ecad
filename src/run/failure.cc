#include "run/failure.h"

#include <cstdio>

#include "platform/platform.h"
#include "run/messages.h"
#include "run/output_writer.h"
#include "run/parameters.h"
#include "text/byte_text.h"

namespace run {

namespace {

constexpr std::size_t kReportLimit = 1024;

std::uint32_t CallerOffset(const void* return_address) {
  return platform::ImageOffset(return_address);
}

// The part of |path| after its last backslash that is not a trail byte.
std::string FileNamePart(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (path[i - 1] == '\\' && !text::IsTrailByte(path, i - 1))
      return path.substr(i);
  }
  return path;
}

}  // namespace

// Each raising function reports where it was called from, which is a fixed
// place in the image for every kind of failure.
__attribute__((noinline)) void RaiseInOutError(std::uint32_t error_code) {
  throw Failure{"EInOutError", InOutMessage(error_code),
                CallerOffset(__builtin_return_address(0))};
}

__attribute__((noinline)) void RaiseConvertError(const std::string& digits) {
  throw Failure{"EConvertError", "'" + digits + messages::kNotAnInteger,
                CallerOffset(__builtin_return_address(0))};
}

__attribute__((noinline)) void RaiseFailure(const std::string& kind,
                                            const std::string& message) {
  throw Failure{kind, message, CallerOffset(__builtin_return_address(0))};
}

void EndProgram(int exit_code) { throw ProgramEnd{exit_code}; }

std::string InOutMessage(std::uint32_t error_code) {
  switch (error_code) {
    case 2: return messages::kFileNotFound;
    case 3: return messages::kPathNotFound;
    case 4: return messages::kTooManyOpenFiles;
    case 5: return messages::kAccessDenied;
    case 100: return messages::kReadPastEnd;
    case 101: return messages::kDiskFull;
    case 106: return messages::kInvalidNumericInput;
    default:
      return messages::kInOutErrorOpen + std::to_string(error_code) +
             messages::kInOutErrorClose;
  }
}

std::string ComposeReport(const Failure& failure,
                          const std::string& module_file_name) {
  char address[9];
  std::snprintf(address, sizeof address, "%08X",
                static_cast<unsigned>(failure.address));
  std::string report = failure.kind + messages::kInModule +
                       FileNamePart(module_file_name) + messages::kAt +
                       address + messages::kOccurred + "\r\n" +
                       failure.message;
  if (!failure.message.empty() && failure.message.back() != '.')
    report += '.';
  report += "\r\n";
  if (report.size() > kReportLimit) report.resize(kReportLimit);
  return report;
}

int FailureReport(const Failure& failure) {
  Failure reported = failure;
  try {
    FlushOutput();
  } catch (const Failure& write_out_failure) {
    reported = write_out_failure;
  }
  std::string report =
      platform::ConvertToOem(ComposeReport(reported, ParameterText(0)));
  platform::WriteStandardError(report.data(), report.size());
  platform::WriteStandardError("\r\n", 2);
  return 1;
}

}  // namespace run
