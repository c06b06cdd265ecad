// The storage a read of a directory reads into, kept from one read to the
// next so that a read grows nothing a read before it grew: any thread.
#ifndef DIRSWEEP_LISTING_READ_STORAGE_H_
#define DIRSWEEP_LISTING_READ_STORAGE_H_

#include <cstdint>
#include <vector>

#include "listing/subdirectory_names.h"
#include "platform/platform.h"

namespace listing {

// What a read reads its directory into (the files held take a copy of
// their own size).
struct ReadStorage {
  platform::EntryList list;
  std::vector<std::uint32_t> files;  // the places of the files in |list|
  std::vector<std::uint32_t> subdirectories;  // their places in |list|
  std::vector<SubdirectoryPlace> places;
  platform::WideText name;  // a name matched against the pattern
  platform::WideText start_name;  // room for ListingStart::name
};

// A storage given back before, or a new one; safe on any thread.
ReadStorage* TakeReadStorage();
// Gives |storage| back for the next read, its room given up where a large
// directory made it large; safe on any thread.
void GiveBackReadStorage(ReadStorage* storage);

// A storage taken for the length of one read.
class TakenReadStorage {
 public:
  TakenReadStorage() : storage_(TakeReadStorage()) {}
  ~TakenReadStorage() { GiveBackReadStorage(storage_); }
  TakenReadStorage(const TakenReadStorage&) = delete;
  TakenReadStorage& operator=(const TakenReadStorage&) = delete;
  ReadStorage& Get() { return *storage_; }

 private:
  ReadStorage* storage_;
};

}  // namespace listing

#endif  // DIRSWEEP_LISTING_READ_STORAGE_H_
