// A directory's place in the walk's order, so that the readers take the
// directories the walk needs first: depth first, each directory before
// those below it, siblings by their index in their parent's listing.
#ifndef DIRSWEEP_LISTING_SOURCE_WALK_PLACE_H_
#define DIRSWEEP_LISTING_SOURCE_WALK_PLACE_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace listing {

// Its parent's place and its index among the parent's subdirectories,
// shared along the chain so that each level costs one node. Null for the
// base. Places compare by their indices, never by identity: two places
// made apart for one directory are the same place.
struct WalkPlace {
  std::shared_ptr<const WalkPlace> parent;
  std::uint32_t index = 0;
  std::uint32_t depth = 0;  // the base's subdirectories are at depth 1
};
using Place = std::shared_ptr<const WalkPlace>;

// The place of the |index|th subdirectory of the directory at |parent|.
Place PlaceBelow(const Place& parent, std::size_t index);

// Whether the walk reaches |left| before |right|.
bool ComesBefore(const Place& left, const Place& right);
// Whether |left| and |right| are one directory's place.
bool SamePlace(const Place& left, const Place& right);
// Whether the walk reaches the |left_index|th subdirectory of |left| before
// the |right_index|th of |right|, neither made as a place.
bool BelowComesBefore(const Place& left, std::uint32_t left_index,
                      const Place& right, std::uint32_t right_index);
// Whether the walk reaches |place| before the |index|th subdirectory of
// |parent|.
bool ComesBeforeBelow(const Place& place, const Place& parent,
                      std::uint32_t index);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_SOURCE_WALK_PLACE_H_
