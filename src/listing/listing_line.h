// The listing line of one file: its columns in the order the command line
// asked for them, joined by single blanks.
#ifndef DIRSWEEP_LISTING_LISTING_LINE_H_
#define DIRSWEEP_LISTING_LISTING_LINE_H_

#include <string>

#include "listing/line_buffer.h"
#include "listing/walked_directory.h"
#include "platform/platform.h"

namespace listing {

// The quote text of /W: one double quote, or nothing.
std::string QuoteMark();

// Builds the line of the file that the search found as |entry| in
// directory |dir| into |line| and trims it; |name| is the entry's name as
// shown.
void ComposeListingLine(const WalkedDirectory& dir, const std::string& name,
                        const platform::FindEntry& entry, LineBuffer& line);

// Composes the line and writes it, with CR LF, to standard output.
void WriteListingLine(const WalkedDirectory& dir, const std::string& name,
                      const platform::FindEntry& entry);

// Forgets the path forms worked out for the last directory.
void ResetListingLine();

}  // namespace listing

#endif  // DIRSWEEP_LISTING_LISTING_LINE_H_
