#include "run/notice.h"

#include "run/error_text.h"
#include "run/messages.h"
#include "run/output_writer.h"
#include "text/wide_text.h"

namespace run {

namespace {

// The path in the code page it is shown in, then the Japanese text: in
// 932, or in UTF-8 among UTF-8 output (/U).
TextParts SearchNoticeParts(const std::string& shown_path,
                            std::uint32_t error_code) {
  bool utf8 = text::ShowsUtf8();
  std::string message =
      std::string(utf8 ? messages::kCannotSearchUtf8 : messages::kCannotSearch) +
      (utf8 ? messages::kInOutErrorOpenUtf8 : messages::kInOutErrorOpen) +
      std::to_string(error_code) + messages::kInOutErrorClose + ".\r\n";
  return {{shown_path, ShownCodePage()},
          {message, utf8 ? platform::kUtf8CodePage
                         : platform::kJapaneseCodePage}};
}

}  // namespace

std::string SearchNotice(const std::string& shown_path,
                         std::uint32_t error_code) {
  return JoinedBytes(SearchNoticeParts(shown_path, error_code));
}

void ReportUnsearchableDirectory(const std::string& shown_path,
                                 std::uint32_t error_code) {
  FlushOutput();
  // UTF-8 text (/U) has no OEM form; code-page text gets one, as the
  // failure report does.
  WriteErrorText(SearchNoticeParts(shown_path, error_code),
                 !text::ShowsUtf8());
}

}  // namespace run
