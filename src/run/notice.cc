#include "run/notice.h"

#include "platform/platform.h"
#include "run/messages.h"
#include "run/output_writer.h"
#include "text/wide_text.h"

namespace run {

std::string SearchNotice(const std::string& shown_path,
                         std::uint32_t error_code) {
  bool utf8 = text::ShowsUtf8();
  return shown_path +
         (utf8 ? messages::kCannotSearchUtf8 : messages::kCannotSearch) +
         (utf8 ? messages::kInOutErrorOpenUtf8 : messages::kInOutErrorOpen) +
         std::to_string(error_code) + messages::kInOutErrorClose + ".\r\n";
}

void ReportUnsearchableDirectory(const std::string& shown_path,
                                 std::uint32_t error_code) {
  FlushOutput();
  // UTF-8 text (/U) has no OEM form; code-page text gets one, as the
  // failure report does.
  std::string notice = SearchNotice(shown_path, error_code);
  if (!text::ShowsUtf8()) notice = platform::ConvertToOem(notice);
  platform::WriteStandardError(notice.data(), notice.size());
}

}  // namespace run
