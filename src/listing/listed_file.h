// One file as the walk hands it on to be listed: views into the storage of
// its directory's listing, valid for the call they are handed to.
#ifndef DIRSWEEP_LISTING_LISTED_FILE_H_
#define DIRSWEEP_LISTING_LISTED_FILE_H_

#include <cstddef>
#include <cstdint>

namespace listing {

struct ListedFile {
  // The name as shown: in ShowableName's form, in the code page the
  // listing shows names in.
  const char* shown = nullptr;
  std::size_t shown_size = 0;
  // The name in ShowableName's form. For a plain name (see
  // platform::FindEntry::plain_name) its units are the bytes of |shown|,
  // and |name| may be null.
  const char16_t* name = nullptr;
  std::size_t name_size = 0;
  bool plain_name = false;
  std::uint64_t size = 0;        // the full 64-bit size
  std::uint64_t last_write = 0;  // 100 ns units since 1601-01-01, UTC
  std::uint32_t attributes = 0;
};

}  // namespace listing

#endif  // DIRSWEEP_LISTING_LISTED_FILE_H_
