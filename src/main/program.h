// The whole run: start-up, the choice between help and listing, and the
// end with its exit code.
#ifndef DIRSWEEP_MAIN_PROGRAM_H_
#define DIRSWEEP_MAIN_PROGRAM_H_

namespace program {

// Reads the locale's lead bytes and digit-grouping symbol.
void StartUp();

// Runs the program on the platform's command line and returns the exit
// code: 0 after a listing or the help, 99 for a bad parameter, 1 after a
// failure (whose report is then on standard error) or after a listing
// whose notice could not be written. All output is written out by the
// time it returns, a failure of that last write-out included.
int RunProgram();

}  // namespace program

#endif  // DIRSWEEP_MAIN_PROGRAM_H_
