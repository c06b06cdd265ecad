#include "run/failure.h"

#include <cstdio>

#include "platform/platform.h"
#include "run/error_text.h"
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
std::string NameAfterLastBackslash(const std::string& path) {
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

TextParts ReportParts(const Failure& failure,
                      const std::string& module_file_name) {
  char address[9];
  std::snprintf(address, sizeof address, "%08X",
                static_cast<unsigned>(failure.address));
  std::string message = failure.message;
  if (!message.empty() && message.back() != '.') message += '.';
  // The module's name is shown as the parameters are; every other text is
  // the report's own, in 932.
  TextParts parts = {
      {failure.kind + messages::kInModule, platform::kJapaneseCodePage},
      {NameAfterLastBackslash(module_file_name), ShownCodePage()},
      {messages::kAt + std::string(address) + messages::kOccurred + "\r\n" +
           message + "\r\n",
       platform::kJapaneseCodePage}};
  std::size_t room = kReportLimit;
  for (TextPart& part : parts) {
    if (part.text.size() > room) part.text.resize(room);
    room -= part.text.size();
  }
  return parts;
}

std::string ComposeReport(const Failure& failure,
                          const std::string& module_file_name) {
  return JoinedBytes(ReportParts(failure, module_file_name));
}

int FailureReport(const Failure& failure) {
  Failure reported = failure;
  try {
    FlushOutput();
  } catch (const Failure& write_out_failure) {
    reported = write_out_failure;
  }
  // The report is converted to the OEM code page only into a file or a
  // pipe; a console is given its texts decoded by their own pages.
  WriteErrorText(ReportParts(reported, ParameterText(0)), true);
  WriteErrorText({{"\r\n", platform::kJapaneseCodePage}}, true);
  return 1;
}

}  // namespace run
