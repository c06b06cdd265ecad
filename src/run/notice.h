// Notices: a line on standard error about something the run passed over
// and went on without. Unlike a failure, a notice ends no run; one that
// cannot be written makes the run's exit code 1, since nothing else would
// tell that something is missing.
#ifndef DIRSWEEP_RUN_NOTICE_H_
#define DIRSWEEP_RUN_NOTICE_H_

#include <cstdint>
#include <string>

namespace run {

// Writes the lines listed so far, then the notice that |shown_path| (a
// directory, or any path as shown) could not be searched, with the
// system's |error_code|, so the two streams stay in order on one screen.
// On a Japanese system, and among UTF-8 output (/U), the words are
// Japanese: "<path> を検索できません。I/O エラー (<code>)."; elsewhere
// English, "<path> cannot be searched. I/O error (<code>).", since ASCII
// survives the conversion to the OEM code page that a file or a pipe gets.
void ReportUnsearchableDirectory(const std::string& shown_path,
                                 std::uint32_t error_code);

// Whether a notice of this run could not be written whole (standard error
// closed, full, a pipe whose reader has gone).
bool NoticeLost();

// Back to the state of a new process: no notice lost.
void ResetNotices();

}  // namespace run

#endif  // DIRSWEEP_RUN_NOTICE_H_
