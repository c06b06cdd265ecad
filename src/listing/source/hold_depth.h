// Which directories of the walk are held open for their subdirectories:
// the source's depth rule, which decides the walk's own reads and the
// readers' alike.
#ifndef DIRSWEEP_LISTING_SOURCE_HOLD_DEPTH_H_
#define DIRSWEEP_LISTING_SOURCE_HOLD_DEPTH_H_

#include <cstdint>

#include "listing/source/walk_place.h"

namespace listing {

// Directories this deep or deeper are not held open for their
// subdirectories (platform::HeldDirectory), so that the descriptors held
// stay bounded whatever the tree's depth: the walk's chain holds fewer
// than this many besides the directories links led to (held whatever
// their depth, so that no link lies on the way down from a held one), the
// directories read ahead one each at the most. Those below are reached
// from the deepest directory held above them, by the names on the way
// (HeldAbove), never by their whole paths.
constexpr std::uint32_t kMostHeldDepth = 32;

// Whether the directory at |place| is held open for its subdirectories;
// |entered_as_link|: a link led to it, which holds it whatever its depth.
inline bool HoldsOpen(const Place& place, bool entered_as_link = false) {
  return entered_as_link || !place || place->depth < kMostHeldDepth;
}

}  // namespace listing

#endif  // DIRSWEEP_LISTING_SOURCE_HOLD_DEPTH_H_
