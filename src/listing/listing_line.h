// The listing line of one file: its columns in the order the command line
// asked for them, joined by single blanks.
#ifndef DIRSWEEP_LISTING_LISTING_LINE_H_
#define DIRSWEEP_LISTING_LISTING_LINE_H_

#include <string>

#include "listing/line_buffer.h"
#include "listing/listed_file.h"
#include "listing/relative_path.h"
#include "listing/walked_directory.h"
#include "platform/platform.h"
#include "run/settings.h"

namespace listing {

// The path forms of the directory whose files are being listed. They
// depend on the directory alone, so they are worked out once for all of
// its files.
struct DirectoryForms {
  bool valid = false;
  platform::WideText dir;
  std::string relative;  // relative to the base or the current directory
  SameDirectories known;  // what the relative forms learnt of directories
};

// What composing lines keeps from one line to the next.
struct LineComposer {
  DirectoryForms forms;
  LineBuffer line;
};

// Builds the line of |file| in directory |dir| into |composer.line| and
// trims it.
void ComposeListingLine(const run::ListSettings& settings,
                        const WalkedDirectory& dir, const ListedFile& file,
                        LineComposer& composer);

// Composes the line of |file| in directory |dir| as ComposeListingLine
// would and writes it, with CR LF, to standard output as one write
// operation: straight into the output writer's buffer where it has room.
void WriteListingLine(const run::ListSettings& settings,
                      const WalkedDirectory& dir, const ListedFile& file,
                      LineComposer& composer);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_LISTING_LINE_H_
