// The program's end of the walk: what the walk finds becomes listing lines
// on standard output and notices on standard error.
#ifndef DIRSWEEP_MAIN_LISTING_OUTPUT_H_
#define DIRSWEEP_MAIN_LISTING_OUTPUT_H_

#include "run/settings.h"

namespace program {

// Walks the tree at the settings' base directory and writes one line for
// each file found, and a notice for each directory that cannot be
// searched, in the walk's order.
void WriteListing(const run::ListSettings& settings);

}  // namespace program

#endif  // DIRSWEEP_MAIN_LISTING_OUTPUT_H_
