// The listing line of one file: its columns in the order the command line
// asked for them, joined by single blanks.
#ifndef DIRSWEEP_LISTING_LISTING_LINE_H_
#define DIRSWEEP_LISTING_LISTING_LINE_H_

#include <string>

#include "listing/line_buffer.h"

namespace listing {

// The quote text of /W: one double quote, or nothing.
std::string QuoteMark();

// Builds the line of file |name| in directory |dir| (absolute, ending in
// one backslash) into |line| and trims it.
void ComposeListingLine(const std::string& dir, const std::string& name,
                        LineBuffer& line);

// Composes the line and writes it, with CR LF, to standard output.
void WriteListingLine(const std::string& dir, const std::string& name);

// Forgets the path forms worked out for the last directory.
void ResetListingLine();

}  // namespace listing

#endif  // DIRSWEEP_LISTING_LISTING_LINE_H_
