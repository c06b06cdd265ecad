#include "listing/source/walk_place.h"

#include <atomic>
#include <new>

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


// The nodes of places given back, for the next places made: a place is
// made and dropped for every directory, and a node kept costs no
// allocation. A plain array of atomics for each node type, so that no
// thread's end has anything to destroy.
constexpr std::size_t kNodesKept = 64;

template <typename T>
struct KeptNodes {
  static std::atomic<void*> slots[kNodesKept];
};
template <typename T>
std::atomic<void*> KeptNodes<T>::slots[kNodesKept];

// Allocates the nodes of places from those kept, one at a time; any
// thread.
template <typename T>
struct NodeAllocator {
  using value_type = T;
  NodeAllocator() = default;
  template <typename U>
  NodeAllocator(const NodeAllocator<U>&) {}
  T* allocate(std::size_t count) {
    if (count == 1) {
      for (std::atomic<void*>& slot : KeptNodes<T>::slots) {
        if (slot.load(std::memory_order_relaxed) == nullptr) continue;
        if (void* node = slot.exchange(nullptr, std::memory_order_acquire))
          return static_cast<T*>(node);
      }
    }
    return static_cast<T*>(::operator new(count * sizeof(T)));
  }
  void deallocate(T* node, std::size_t count) {
    if (count == 1) {
      for (std::atomic<void*>& slot : KeptNodes<T>::slots) {
        void* empty = nullptr;
        if (slot.compare_exchange_strong(empty, node,
                                         std::memory_order_release))
          return;
      }
    }
    ::operator delete(node);
  }
};
template <typename T, typename U>
bool operator==(const NodeAllocator<T>&, const NodeAllocator<U>&) {
  return true;
}
template <typename T, typename U>
bool operator!=(const NodeAllocator<T>&, const NodeAllocator<U>&) {
  return false;
}

}  // namespace

Place PlaceBelow(const Place& parent, std::size_t index) {
  auto place = std::allocate_shared<WalkPlace>(NodeAllocator<WalkPlace>());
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
