#include "run/notice.h"

#include "run/error_text.h"
#include "run/messages.h"
#include "run/output_writer.h"
#include "text/wide_text.h"

namespace run {

namespace {

bool notice_lost = false;

// The notice's words after the path and after the code, and their code
// page.
struct NoticeWords {
  std::string text;
  platform::CodePage code_page;
};

// Japanese in 932 where the system is Japanese, in UTF-8 among UTF-8
// output; English elsewhere. The Japanese words in 932 would reach a file
// on a Western system through the ANSI-to-OEM conversion, which leaves
// them readable in no code page.
NoticeWords SearchNoticeWords(std::uint32_t error_code) {
  const std::string code = std::to_string(error_code);
  if (text::ShowsUtf8())
    return {std::string(messages::kCannotSearchUtf8) +
                messages::kInOutErrorOpenUtf8 + code +
                messages::kInOutErrorClose + ".\r\n",
            platform::kUtf8CodePage};
  if (platform::SystemIsJapanese())
    return {std::string(messages::kCannotSearch) + messages::kInOutErrorOpen +
                code + messages::kInOutErrorClose + ".\r\n",
            platform::kJapaneseCodePage};
  return {std::string(messages::kCannotSearchEnglish) +
              messages::kInOutErrorOpenEnglish + code +
              messages::kInOutErrorClose + ".\r\n",
          platform::kAnsiCodePage};
}

// The path in the code page it is shown in, then the words.
TextParts SearchNoticeParts(const std::string& shown_path,
                            std::uint32_t error_code) {
  NoticeWords words = SearchNoticeWords(error_code);
  return {{shown_path, ShownCodePage()}, {words.text, words.code_page}};
}

}  // namespace

void ReportUnsearchableDirectory(const std::string& shown_path,
                                 std::uint32_t error_code) {
  FlushOutput();
  // UTF-8 text (/U) has no OEM form; code-page text gets one, as the
  // failure report does.
  if (!WriteErrorText(SearchNoticeParts(shown_path, error_code),
                      !text::ShowsUtf8()))
    notice_lost = true;
}

bool NoticeLost() { return notice_lost; }

void ResetNotices() { notice_lost = false; }

}  // namespace run
