#include "listing/source/walk_place.h"

namespace listing {

namespace {

// A position in the walk's order: the |index|th subdirectory of the
// directory |parent| (null: of nothing, the base itself), |depth| deep.
struct Position {
  const WalkPlace* parent = nullptr;
  std::uint32_t index = 0;
  std::uint32_t depth = 0;
};

Position PositionOf(const Place& place) {
  if (!place) return Position();
  return {place->parent.get(), place->index, place->depth};
}

// The position of the directory that |position| lies in.
Position Up(const Position& position) {
  if (!position.parent) return Position();
  return {position.parent->parent.get(), position.parent->index,
          position.parent->depth};
}

// Depth first: by the indices from the base down, a directory before
// those below it. Compared by value, so two places made apart for one
// directory are the same place.
bool Before(Position a, Position b) {
  bool b_deeper = b.depth > a.depth;
  while (a.depth > b.depth) a = Up(a);
  while (b.depth > a.depth) b = Up(b);
  int order = 0;  // the difference nearest the base decides
  while (a.depth > 0) {
    if (a.index != b.index) order = a.index < b.index ? -1 : 1;
    // Below one node the two paths to the base are one: no difference
    // nearer the base. Places share their parents' nodes mostly, so that
    // a comparison seldom climbs far.
    if (a.parent == b.parent) break;
    a = Up(a);
    b = Up(b);
  }
  return order != 0 ? order < 0 : b_deeper;
}

// The position of the |index|th subdirectory of |parent|.
Position Below(const Place& parent, std::uint32_t index) {
  return {parent.get(), index, parent ? parent->depth + 1 : 1};
}

}  // namespace

Place PlaceBelow(const Place& parent, std::size_t index) {
  auto place = std::make_shared<WalkPlace>();
  place->parent = parent;
  place->index = static_cast<std::uint32_t>(index);
  place->depth = parent ? parent->depth + 1 : 1;
  return place;
}

bool ComesBefore(const Place& left, const Place& right) {
  return Before(PositionOf(left), PositionOf(right));
}

bool SamePlace(const Place& left, const Place& right) {
  return !ComesBefore(left, right) && !ComesBefore(right, left);
}

bool BelowComesBefore(const Place& left, std::uint32_t left_index,
                      const Place& right, std::uint32_t right_index) {
  return Before(Below(left, left_index), Below(right, right_index));
}

bool ComesBeforeBelow(const Place& place, const Place& parent,
                      std::uint32_t index) {
  return Before(PositionOf(place), Below(parent, index));
}

}  // namespace listing
