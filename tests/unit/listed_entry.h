// A listing::ListedFile for a search's entry and its shown name, as the
// walk hands files to the sink.
#ifndef DIRSWEEP_TESTS_UNIT_LISTED_ENTRY_H_
#define DIRSWEEP_TESTS_UNIT_LISTED_ENTRY_H_

#include <string>

#include "listing/listed_file.h"
#include "platform/platform.h"

namespace fake {

// Views into |entry| and |shown|, which must outlive the result.
inline listing::ListedFile ListedEntry(const platform::FindEntry& entry,
                                       const std::string& shown) {
  listing::ListedFile file;
  file.shown = shown.data();
  file.shown_size = shown.size();
  file.name = entry.name.data();
  file.name_size = entry.name.size();
  file.plain_name = entry.plain_name;
  file.size = entry.size;
  file.last_write = entry.last_write;
  file.attributes = entry.attributes;
  return file;
}

}  // namespace fake

#endif  // DIRSWEEP_TESTS_UNIT_LISTED_ENTRY_H_
