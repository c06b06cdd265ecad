#include "run/notice.h"

#include "platform/platform.h"
#include "run/messages.h"
#include "run/output_writer.h"

namespace run {

std::string SearchNotice(const std::string& shown_path,
                         std::uint32_t error_code) {
  return shown_path + messages::kCannotSearch + messages::kInOutErrorOpen +
         std::to_string(error_code) + messages::kInOutErrorClose + ".\r\n";
}

void ReportUnsearchableDirectory(const std::string& shown_path,
                                 std::uint32_t error_code) {
  FlushOutput();
  std::string notice =
      platform::ConvertToOem(SearchNotice(shown_path, error_code));
  platform::WriteStandardError(notice.data(), notice.size());
}

}  // namespace run
