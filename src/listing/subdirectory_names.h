// The names of a directory's subdirectories as its read keeps them: in
// one store, made room for once, that its Subdirectory entries point into.
#ifndef DIRSWEEP_LISTING_SUBDIRECTORY_NAMES_H_
#define DIRSWEEP_LISTING_SUBDIRECTORY_NAMES_H_

#include <cstdint>
#include <vector>

#include "listing/directory_read.h"
#include "platform/platform.h"

namespace listing {

// Where a subdirectory's names are in its directory's SubdirectoryNames,
// before the store is whole and they can be pointed at.
struct SubdirectoryPlace {
  std::uint32_t name_offset;
  std::uint32_t name_size;
  std::uint32_t path_offset;
  std::uint32_t path_size;
  std::uint32_t shown_offset;
  std::uint32_t shown_size;
  bool is_link;
};

// Puts the names of the subdirectories |indices| of |list| into
// |content|, its storage made room for once, and points its subdirectories
// at them; |places| is room for where they are meanwhile.
void HoldSubdirectories(const platform::EntryList& list,
                        const std::vector<std::uint32_t>& indices,
                        std::vector<SubdirectoryPlace>& places,
                        DirectoryContent& content);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_SUBDIRECTORY_NAMES_H_
