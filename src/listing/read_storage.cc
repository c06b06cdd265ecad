#include "listing/read_storage.h"

#include <atomic>
#include <cstddef>

namespace listing {

namespace {

using platform::EntryList;

// Room that a storage keeps once given back; more is given up.
constexpr std::size_t kStorageKeptBytes = 256u << 10;

// The storages given back, for the next reads to take: more than the
// threads that read at once, so that each finds one kept. A plain array
// of atomics, so that no thread's end has anything to destroy.
constexpr std::size_t kStoragesKept = 24;
std::atomic<ReadStorage*> kept_storages[kStoragesKept];

}  // namespace

ReadStorage* TakeReadStorage() {
  for (std::atomic<ReadStorage*>& kept : kept_storages) {
    if (kept.load(std::memory_order_relaxed) == nullptr) continue;
    if (ReadStorage* storage =
            kept.exchange(nullptr, std::memory_order_acquire))
      return storage;
  }
  return new ReadStorage;
}

void GiveBackReadStorage(ReadStorage* storage) {
  const EntryList& list = storage->list;
  if (list.entries.capacity() * sizeof(EntryList::Entry) +
          list.plain.capacity() + list.wide.capacity() * sizeof(char16_t) +
          storage->files.capacity() * sizeof(std::uint32_t) +
          storage->subdirectories.capacity() * sizeof(std::uint32_t) +
          storage->places.capacity() * sizeof(SubdirectoryPlace) +
          storage->start_name.capacity() * sizeof(char16_t) >
      kStorageKeptBytes)
    *storage = ReadStorage();
  for (std::atomic<ReadStorage*>& kept : kept_storages) {
    ReadStorage* empty = nullptr;
    if (kept.compare_exchange_strong(empty, storage,
                                     std::memory_order_release))
      return;
  }
  delete storage;
}

}  // namespace listing
