// The room of the contents the walk is done with, kept for the reads to
// come (see KeepContentStorage).
#include "listing/directory_read.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace listing {

namespace {

using platform::EntryList;

// The room of one content, its vectors empty.
struct ContentRoom {
  std::vector<Subdirectory> subdirectories;
  SubdirectoryNames names;
  HeldFiles files;
};

// Room that a content may have to be kept; more is given up.
constexpr std::size_t kRoomKeptBytes = 64u << 10;

// The rooms kept, and the empty holders that a room is put into when it
// is kept: a plain array of atomics each, so that no thread's end has
// anything to destroy, and keeping a room allocates nothing once a
// holder is spare.
constexpr std::size_t kRoomsKept = 16;
std::atomic<ContentRoom*> kept_rooms[kRoomsKept];
std::atomic<ContentRoom*> spare_holders[kRoomsKept];

std::size_t RoomBytes(const DirectoryContent& content) {
  const HeldFiles& files = content.files;
  return content.subdirectories.capacity() * sizeof(Subdirectory) +
         content.subdirectory_names.units.capacity() * sizeof(char16_t) +
         content.subdirectory_names.shown.capacity() +
         files.list.entries.capacity() * sizeof(EntryList::Entry) +
         files.list.plain.capacity() +
         files.list.wide.capacity() * sizeof(char16_t) +
         files.files.capacity() * sizeof(HeldFiles::File) +
         files.shown.capacity();
}

// One of |slots| taken, or null.
ContentRoom* TakeFrom(std::atomic<ContentRoom*> (&slots)[kRoomsKept]) {
  for (std::atomic<ContentRoom*>& slot : slots) {
    if (slot.load(std::memory_order_relaxed) == nullptr) continue;
    if (ContentRoom* room = slot.exchange(nullptr, std::memory_order_acquire))
      return room;
  }
  return nullptr;
}

// Puts |room| into a free one of |slots|; whether there was one.
bool PutInto(std::atomic<ContentRoom*> (&slots)[kRoomsKept],
             ContentRoom* room) {
  for (std::atomic<ContentRoom*>& slot : slots) {
    ContentRoom* empty = nullptr;
    if (slot.compare_exchange_strong(empty, room, std::memory_order_release))
      return true;
  }
  return false;
}

// Moves the room of |from| into |to|, whose room is none: the vectors
// and strings of |from| are left without any.
void MoveRoom(std::vector<Subdirectory>& from_subdirectories,
              SubdirectoryNames& from_names, HeldFiles& from_files,
              std::vector<Subdirectory>& to_subdirectories,
              SubdirectoryNames& to_names, HeldFiles& to_files) {
  to_subdirectories = std::move(from_subdirectories);
  to_names.units = std::move(from_names.units);
  to_names.shown = std::move(from_names.shown);
  to_files.list.entries = std::move(from_files.list.entries);
  to_files.list.plain = std::move(from_files.list.plain);
  to_files.list.wide = std::move(from_files.list.wide);
  to_files.files = std::move(from_files.files);
  to_files.shown = std::move(from_files.shown);
}

}  // namespace

void KeepContentStorage(DirectoryContent&& content) {
  if (RoomBytes(content) > kRoomKeptBytes) return;
  content.subdirectories.clear();
  content.subdirectory_names.units.clear();
  content.subdirectory_names.shown.clear();
  HeldFiles& files = content.files;
  files.list.entries.clear();
  files.list.plain.clear();
  files.list.wide.clear();
  files.files.clear();
  files.shown.clear();
  ContentRoom* room = TakeFrom(spare_holders);
  if (!room) room = new ContentRoom;
  MoveRoom(content.subdirectories, content.subdirectory_names, files,
           room->subdirectories, room->names, room->files);
  if (!PutInto(kept_rooms, room)) delete room;
}

void TakeContentStorage(DirectoryContent& content) {
  ContentRoom* room = TakeFrom(kept_rooms);
  if (!room) return;
  MoveRoom(room->subdirectories, room->names, room->files,
           content.subdirectories, content.subdirectory_names, content.files);
  // The holder's room is none again.
  if (!PutInto(spare_holders, room)) delete room;
}

}  // namespace listing
