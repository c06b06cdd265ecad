#include "listing/source/pending_directories.h"

#include <utility>
#include <vector>

namespace listing {

namespace {

// The index of the first subdirectory from |from| on that a reader may
// read (links are the walk's to decide on), or their number.
std::uint32_t FirstReadable(const Subdirectory* subdirectories,
                            std::size_t count, std::size_t from) {
  while (from < count && subdirectories[from].is_link) ++from;
  return static_cast<std::uint32_t>(from);
}

}  // namespace

bool CursorOrder::operator()(const Cursor& left, const Cursor& right) const {
  return BelowComesBefore(left.place, left.next, right.place, right.next);
}

bool AddPending(PendingDirectories& pending, const platform::WideText& system,
                const Place& place, const DirectoryContent& content,
                std::size_t from) {
  const std::vector<Subdirectory>& subdirectories = content.subdirectories;
  std::uint32_t first =
      FirstReadable(subdirectories.data(), subdirectories.size(), from);
  if (first == subdirectories.size()) return false;
  try {
    Cursor cursor;
    cursor.place = place;
    cursor.system = system;
    cursor.subdirectories = subdirectories.data();
    cursor.count = static_cast<std::uint32_t>(subdirectories.size());
    cursor.hold = content.held;
    cursor.next = first;
    return pending.insert(std::move(cursor)).second;
  } catch (...) {
    return false;
  }
}

void PassFirst(PendingDirectories& pending) {
  auto node = pending.extract(pending.begin());
  Cursor& cursor = node.value();
  cursor.next =
      FirstReadable(cursor.subdirectories, cursor.count, cursor.next + 1);
  if (cursor.next < cursor.count) pending.insert(std::move(node));
}

void PassUpTo(PendingDirectories& pending, const Place& place) {
  while (!pending.empty() &&
         !ComesBeforeBelow(place, pending.begin()->place,
                           pending.begin()->next))
    PassFirst(pending);
}

bool DropPendingOf(PendingDirectories& pending, const Place& place) {
  // The walk leaves a directory once past all of it, and everything
  // pending comes after where the walk is: what is left of the directory
  // can only be first.
  bool dropped = false;
  while (!pending.empty() && SamePlace(pending.begin()->place, place)) {
    pending.erase(pending.begin());
    dropped = true;
  }
  return dropped;
}

void DropPendingBelow(PendingDirectories& pending, const Place& place) {
  // Its pending subdirectories follow its place at once, as none of them
  // was read (no cursor of theirs lies between).
  Cursor probe;
  probe.place = place;
  auto found = pending.lower_bound(probe);
  if (found != pending.end() && SamePlace(found->place, place))
    pending.erase(found);
}

void DropHolds(PendingDirectories& pending) {
  for (const Cursor& cursor : pending) cursor.hold.hold.reset();
}

}  // namespace listing
