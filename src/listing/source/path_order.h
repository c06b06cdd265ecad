// An order of the walk's system paths for finding what is kept by path.
#ifndef DIRSWEEP_LISTING_SOURCE_PATH_ORDER_H_
#define DIRSWEEP_LISTING_SOURCE_PATH_ORDER_H_

#include <cstddef>

#include "platform/platform.h"

namespace listing {

// By length, then from the last unit back. The walk's paths share all but
// their last names, so two of them mostly differ in their last few units;
// compared from the front, each step of a search read the whole shared
// part.
struct PathOrder {
  bool operator()(const platform::WideText& left,
                  const platform::WideText& right) const {
    if (left.size() != right.size()) return left.size() < right.size();
    for (std::size_t at = left.size(); at-- > 0;)
      if (left[at] != right[at]) return left[at] < right[at];
    return false;
  }
};

}  // namespace listing

#endif  // DIRSWEEP_LISTING_SOURCE_PATH_ORDER_H_
