// The directories the readers may read next: the subdirectories, no links,
// of the directories read so far that neither a reader nor the walk has
// taken, in the walk's order. Kept as one cursor into each read
// directory's own listing, so that a folder of many subdirectories costs
// one entry here, not one for each. The walk's alone, as the rest of the
// window: no reader looks at it, so no call here takes a lock.
#ifndef DIRSWEEP_LISTING_SOURCE_PENDING_DIRECTORIES_H_
#define DIRSWEEP_LISTING_SOURCE_PENDING_DIRECTORIES_H_

#include <cstdint>
#include <set>

#include "listing/directory_read.h"
#include "listing/source/walk_place.h"
#include "platform/platform.h"

namespace listing {

// A read directory's subdirectories from |next| on. They are the
// content's own: a content keeps them where they are as it moves, from a
// read slot to the walk's chain, and must outlive the cursor.
struct Cursor {
  Place place;  // the directory's
  platform::WideText system;
  const Subdirectory* subdirectories = nullptr;
  std::uint32_t count = 0;
  mutable HeldAbove hold;  // what the directory's content held, for them
  std::uint32_t next = 0;
};

// By the places of their next subdirectories.
struct CursorOrder {
  bool operator()(const Cursor& left, const Cursor& right) const;
};

using PendingDirectories = std::set<Cursor, CursorOrder>;

// Adds the subdirectories of |content|, read at |system| and |place|, from
// the |from|th on that are no links; nothing where there are none or no
// memory for them. Whether any was added.
bool AddPending(PendingDirectories& pending, const platform::WideText& system,
                const Place& place, const DirectoryContent& content,
                std::size_t from = 0);

// Moves past the first pending directory (pending must not be empty).
// Takes no memory.
void PassFirst(PendingDirectories& pending);

// Drops every pending directory that the walk reaches no later than
// |place|: the walk takes |place| itself, and has passed the others.
void PassUpTo(PendingDirectories& pending, const Place& place);

// Drops what is left of the directory at |place|, which the walk has
// passed (so that only the first can be of it); whether anything was.
bool DropPendingOf(PendingDirectories& pending, const Place& place);

// Drops what is pending of the directory at |place|, wherever it is: its
// content is about to go, and none of its subdirectories has been read.
void DropPendingBelow(PendingDirectories& pending, const Place& place);

// Gives back the holds of the directories with subdirectories pending.
void DropHolds(PendingDirectories& pending);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_SOURCE_PENDING_DIRECTORIES_H_
