// The files of one directory held while the walk is below it, so that
// they are written when it comes back without a second search: stored
// to cost no allocation a file.
#ifndef DIRSWEEP_LISTING_HELD_FILES_H_
#define DIRSWEEP_LISTING_HELD_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace listing {

// The files of a directory held while its subdirectories are walked:
// their names one after another in one text, the rest beside, so that a
// file costs no allocation of its own.
struct HeldFiles {
  struct File {
    std::uint64_t size = 0;
    std::uint64_t last_write = 0;
    std::uint32_t name_offset = 0;  // in |names|, but for a plain name
    std::uint32_t name_size = 0;
    std::uint32_t shown_offset = 0;  // the name as shown, in |shown|
    std::uint32_t shown_size = 0;
    std::uint32_t attributes = 0;
    std::uint32_t status_error = 0;  // see FindEntry::status_error
    bool plain_name = false;         // see FindEntry::plain_name
  };
  platform::WideText names;  // the names but the plain ones
  std::string shown;  // each name as shown, one after another
  std::vector<File> files;
  // The most units of a held name and bytes of a name as shown, so that
  // giving the files back makes room for them once.
  std::uint32_t longest_name = 0;
  std::uint32_t longest_shown = 0;
};

// Appends |entry| to |held|, with its name as shown.
void Hold(const platform::FindEntry& entry, HeldFiles& held);
// The held file |index| of |held| into |entry| and |shown_name|, reusing
// their storage.
void Unhold(const HeldFiles& held, std::size_t index,
            platform::FindEntry& entry, std::string& shown_name);

// What an entry of |files| costs the budget.
std::size_t HeldBytes(const platform::FindEntry& entry);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_HELD_FILES_H_
