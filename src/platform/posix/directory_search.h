// The POSIX backend's directory search: a directory read once with the
// type that getdents tells of each entry, its names matched by the
// backend's own case-blind rules and sorted as Wine lists them, each entry
// put into a list. No state outlives a call, so any thread may search.
#ifndef DIRSWEEP_PLATFORM_POSIX_DIRECTORY_SEARCH_H_
#define DIRSWEEP_PLATFORM_POSIX_DIRECTORY_SEARCH_H_

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/posix/process_state.h"

namespace posix {

// platform::ListEntries for the directory |directory|, a Windows path on
// drive Z:, with names in |names|' charset. A pattern with wildcards is
// matched against every name; a plain name is looked up as spelled, then
// as the first name in listing order equal to it but for letter case. An
// entry whose name cannot stand in a Windows path gets a system_name (see
// SystemNameOf). A read error in the middle is returned with the entries
// read before it listed; a directory that can be read but not
// entered gives "access denied" before any entry. The directory is opened
// from the descriptor |from| (not -1) by the names |name| below it (one
// backslash apart; see OpenFrom), or as |from| itself when |name| is
// empty, and else, or where that fails, by its path, but for a path past
// PATH_MAX and a link met on the way, whose failure is returned. |keep|,
// when not null, gets the directory's descriptor (the caller's to close)
// where the listing reached its end, and -1 else. With |refuse_link|, a
// directory that is a link now gives platform::kErrorBecameLink and is not
// listed. With |admit|, it is listed only where |admit| accepts the
// identity of the descriptor opened (fstat), else
// platform::kErrorNotAdmitted. An entry whose status cannot be read is
// given with its status_error, the others as they are.
std::uint32_t ListEntries(const std::u16string& directory,
                          const std::u16string& pattern, unsigned details,
                          const NameText& names,
                          platform::EntryList& list, int from = -1,
                          const std::u16string& name = std::u16string(),
                          int* keep = nullptr, bool refuse_link = false,
                          const platform::AdmitDirectory* admit = nullptr);

// Whether the search for |pattern| matches each name on its own: a pattern
// with wildcards, in the charset and without separators.
bool PatternMatchesByName(const std::u16string& pattern,
                          const NameText& names);

// Whether |name| matches the wildcards of |pattern|, as ListEntries
// matches them.
bool PatternMatches(const std::u16string& name, const std::u16string& pattern,
                    const NameText& names);

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_DIRECTORY_SEARCH_H_
