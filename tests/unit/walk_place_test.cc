#include "listing/source/walk_place.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using listing::Place;
using Indices = std::vector<std::uint32_t>;

// The place of |indices| from the base down, each level made anew.
Place MadeApart(const Indices& indices) {
  Place place;
  for (std::uint32_t index : indices) place = listing::PlaceBelow(place, index);
  return place;
}

// The place of |indices|, its levels shared with |shared| as far as the
// two agree, as the walk and the readers make them.
Place MadeOn(const Place& shared, const Indices& shared_indices,
             const Indices& indices) {
  std::size_t common = 0;
  while (common < shared_indices.size() && common < indices.size() &&
         shared_indices[common] == indices[common])
    ++common;
  Place place = shared;
  for (std::size_t level = shared_indices.size(); level > common; --level)
    place = place->parent;
  for (std::size_t level = common; level < indices.size(); ++level)
    place = listing::PlaceBelow(place, indices[level]);
  return place;
}

TEST(WalkPlaceTest, PlacesOrderDepthFirstHoweverTheyWereMade) {
  // In the walk's order: each directory before those below it.
  const std::vector<Indices> in_order = {
      {},        {0},       {0, 0},    {0, 0, 0}, {0, 0, 5}, {0, 1},
      {0, 1, 0}, {0, 1, 0, 0}, {0, 2}, {1},       {1, 0, 0}, {3, 0},
  };
  for (std::size_t i = 0; i < in_order.size(); ++i) {
    for (std::size_t j = 0; j < in_order.size(); ++j) {
      Place left_apart = MadeApart(in_order[i]);
      Place right_apart = MadeApart(in_order[j]);
      Place right_shared = MadeOn(left_apart, in_order[i], in_order[j]);
      for (const Place& right : {right_apart, right_shared}) {
        EXPECT_EQ(listing::ComesBefore(left_apart, right), i < j)
            << i << " " << j;
        EXPECT_EQ(listing::SamePlace(left_apart, right), i == j)
            << i << " " << j;
      }
    }
  }
}

}  // namespace
