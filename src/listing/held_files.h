// The files of one directory held while the walk is below it, so that
// they are written when it comes back without a second search: places in
// the directory's own listing, which is kept as it was read, so that a
// file costs no copy and no allocation of its own.
#ifndef DIRSWEEP_LISTING_HELD_FILES_H_
#define DIRSWEEP_LISTING_HELD_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "listing/listed_file.h"
#include "platform/platform.h"

namespace listing {

// The files of a directory: its listing, each name in ShowableName's
// form, and the places in it of the files to list, each with its name as
// shown where that is not the plain name's own bytes.
struct HeldFiles {
  struct File {
    std::uint32_t entry = 0;         // its place in |list.entries|
    std::uint32_t shown_offset = 0;  // in |shown|, but for a plain name
    std::uint32_t shown_size = 0;
  };
  platform::EntryList list;
  std::vector<File> files;  // in listing order
  std::string shown;        // the names as shown but the plain ones
};

// Makes |held| the files |indices| (places in |list|, in listing order)
// of |list|, whose names are already in ShowableName's form, each with its
// name as shown: a copy of |list| that takes no more room than it needs.
void HoldFiles(const platform::EntryList& list,
               const std::vector<std::uint32_t>& indices, HeldFiles& held);

// The held file |index| of |held| as the walk hands it on: views into
// |held|, valid while it stays as it is.
inline ListedFile ListedFileOf(const HeldFiles& held, std::size_t index) {
  const HeldFiles::File& file = held.files[index];
  const platform::EntryList::Entry& entry = held.list.entries[file.entry];
  ListedFile listed;
  listed.plain_name = entry.plain_name;
  if (entry.plain_name) {
    listed.shown = held.list.plain.data() + file.shown_offset;
  } else {
    listed.shown = held.shown.data() + file.shown_offset;
    listed.name = held.list.wide.data() + entry.name_offset;
  }
  listed.shown_size = file.shown_size;
  listed.name_size = entry.name_size;
  listed.size = entry.size;
  listed.last_write = entry.last_write;
  listed.attributes = entry.attributes;
  return listed;
}

// The status error of the held file |index| (see FindEntry::status_error).
inline std::uint32_t StatusErrorOf(const HeldFiles& held, std::size_t index) {
  return held.list.entries[held.files[index].entry].status_error;
}

// What |held| takes in memory: its listing whole, and its files, by what
// they hold, so that room kept from a directory before counts for nothing.
std::size_t HeldBytes(const HeldFiles& held);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_HELD_FILES_H_
