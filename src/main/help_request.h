// Whether the command line asks for help, and at which level.
#ifndef DIRSWEEP_MAIN_HELP_REQUEST_H_
#define DIRSWEEP_MAIN_HELP_REQUEST_H_

namespace program {

// What ClassifyHelpRequest finds. Only the help requests lead to the help;
// the others lead to a listing. The numbers are the codes by which the
// help's rules have always been told.
enum class HelpRequest {
  kNoHelpRequest = 0,        // no parameter matched
  kHelpWord = 1,             // /help, -help, +help in any case: brief help
  kQuestionMark = 2,         // /?, -?, +?: brief help
  kDetailedHelp = 3,         // a parameter beginning /??, -??, +??
  kBareHelp = 6,             // help in any case: a listing
  kBareQuestionMark = 7,     // ?: a listing
  kBareDoubleQuestion = 8,   // a parameter beginning ??: a listing
  kNoParameters = 9,         // a listing
};

// Scans the parameters in order; the first that passes any test decides.
HelpRequest ClassifyHelpRequest();

// Whether |request| leads to the help rather than to a listing.
bool IsHelpPath(HelpRequest request);

}  // namespace program

#endif  // DIRSWEEP_MAIN_HELP_REQUEST_H_
