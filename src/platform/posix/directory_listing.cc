#include "platform/posix/directory_listing.h"

#include <algorithm>
#include <cstring>

namespace posix {

namespace {

void AddName(const char* name, std::size_t size, unsigned char type,
             Listing& listing) {
  listing.names.push_back({static_cast<std::uint32_t>(listing.pool.size()),
                           static_cast<std::uint32_t>(size), type});
  listing.pool.append(name, size + 1);
}

// memcmp order, the shorter first when one begins the other.
bool BytesBefore(const char* a, std::size_t a_size, const char* b,
                 std::size_t b_size) {
  int order = std::memcmp(a, b, std::min(a_size, b_size));
  return order != 0 ? order < 0 : a_size < b_size;
}

// The sort key of a name of ASCII bytes alone, whose upper-cased bytes are
// ASCII too, as AppendSortKey would make it: each byte upper-cased, no
// tag. False, with part of it appended, for any other name.
bool AppendAsciiSortKey(const char* name, std::size_t size,
                        const TextRules& rules, std::string& key) {
  for (std::size_t i = 0; i < size; ++i) {
    unsigned char byte = static_cast<unsigned char>(name[i]);
    if (byte >= 0x80 || rules.upper[byte] >= 0x80) return false;
    key += static_cast<char>(rules.upper[byte]);
  }
  return true;
}

// Sorts the names of |listing| from |first| on in Wine's order: by the
// upper-cased characters, names equal so by their bytes. Each name's key
// is made once, so a comparison is two memcmp at most.
void SortNames(Listing& listing, std::size_t first, const TextRules& rules) {
  struct Keyed {
    Listing::Name name;
    std::uint32_t key_offset;
    std::uint32_t key_size;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(listing.names.size() - first);
  std::string keys;
  std::vector<std::uint32_t> folded;
  for (std::size_t i = first; i < listing.names.size(); ++i) {
    const Listing::Name& name = listing.names[i];
    std::size_t key_offset = keys.size();
    if (!AppendAsciiSortKey(listing.NameAt(name), name.size, rules, keys)) {
      keys.resize(key_offset);
      folded.clear();
      AppendFoldedCharacters(listing.NameAt(name), name.size, rules, folded);
      AppendSortKey(folded.data(), folded.size(), keys);
    }
    keyed.push_back({name, static_cast<std::uint32_t>(key_offset),
                     static_cast<std::uint32_t>(keys.size() - key_offset)});
  }
  const char* key_pool = keys.data();
  const char* pool = listing.pool.data();
  std::sort(keyed.begin(), keyed.end(),
            [key_pool, pool](const Keyed& a, const Keyed& b) {
              const char* ka = key_pool + a.key_offset;
              const char* kb = key_pool + b.key_offset;
              if (a.key_size != b.key_size ||
                  std::memcmp(ka, kb, a.key_size) != 0)
                return BytesBefore(ka, a.key_size, kb, b.key_size);
              return BytesBefore(pool + a.name.offset, a.name.size,
                                 pool + b.name.offset, b.name.size);
            });
  for (std::size_t i = 0; i < keyed.size(); ++i)
    listing.names[first + i] = keyed[i].name;
}

}  // namespace

bool IsDotName(const char* name) {
  return name[0] == '.' &&
         (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

int ReadListing(int fd, bool at_root, const TextRules& rules,
                Listing& listing) {
  listing.pool.clear();
  listing.names.clear();
  if (!at_root) {
    AddName(".", 1, DT_DIR, listing);
    AddName("..", 2, DT_DIR, listing);
  }
  std::size_t first_sorted = listing.names.size();
  int error = ForEachEntry(fd, [&](const char* name, unsigned char type) {
    if (!IsDotName(name)) AddName(name, std::strlen(name), type, listing);
  });
  SortNames(listing, first_sorted, rules);
  return error;
}

}  // namespace posix
