// Notices: a line on standard error about something the run passed over
// and went on without. Unlike a failure, a notice changes no exit code.
#ifndef DIRSWEEP_RUN_NOTICE_H_
#define DIRSWEEP_RUN_NOTICE_H_

#include <cstdint>
#include <string>

namespace run {

// The notice for the directory |shown_path| whose search failed with the
// system's |error_code|: "<path> を検索できません。I/O エラー (<code>)."
std::string SearchNotice(const std::string& shown_path,
                         std::uint32_t error_code);

// Writes the lines listed so far, then the notice of SearchNotice, so the
// two streams stay in order on one screen.
void ReportUnsearchableDirectory(const std::string& shown_path,
                                 std::uint32_t error_code);

}  // namespace run

#endif  // DIRSWEEP_RUN_NOTICE_H_
