#include "platform/posix/directory_listing.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace posix {

namespace {

void AddName(const char* name, std::size_t size, unsigned char type,
             Listing& listing) {
  listing.names.push_back({static_cast<std::uint32_t>(listing.pool.size()),
                           static_cast<std::uint32_t>(size), type, false});
  listing.pool.append(name, size + 1);
}

// memcmp order, the shorter first when one begins the other.
bool BytesBefore(const char* a, std::size_t a_size, const char* b,
                 std::size_t b_size) {
  int order = std::memcmp(a, b, std::min(a_size, b_size));
  return order != 0 ? order < 0 : a_size < b_size;
}

// The 8 bytes at |bytes| as a number whose order is theirs under memcmp.
std::uint64_t BigEndianAt(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

// The memcmp order of two keys that lie in a pool with 8 bytes to spare
// after the last, the shorter first when one begins the other: below 0,
// 0 or above. Eight bytes a step, with no call (most keys of a directory
// share their first bytes, so a comparison reads several words).
int KeyOrder(const char* a, std::size_t a_size, const char* b,
             std::size_t b_size) {
  std::size_t common = std::min(a_size, b_size);
  std::size_t at = 0;
  for (; at + 8 <= common; at += 8) {
    std::uint64_t x = BigEndianAt(a + at);
    std::uint64_t y = BigEndianAt(b + at);
    if (x != y) return x < y ? -1 : 1;
  }
  if (at < common) {
    // The bytes past the common part are another key's or the spare ones:
    // shifted out.
    unsigned shift = static_cast<unsigned>(8 * (8 - (common - at)));
    std::uint64_t x = BigEndianAt(a + at) >> shift;
    std::uint64_t y = BigEndianAt(b + at) >> shift;
    if (x != y) return x < y ? -1 : 1;
  }
  return a_size < b_size ? -1 : a_size > b_size ? 1 : 0;
}

// Bytes that keep a name from being plain (Listing::Name::plain): the
// controls, \ * ? " < > | and all past ASCII.
struct NotPlainBytes {
  bool is[256] = {};
  constexpr NotPlainBytes() {
    for (int byte = 0; byte < 0x20; ++byte) is[byte] = true;
    for (int byte = 0x80; byte < 0x100; ++byte) is[byte] = true;
    for (char mark : {'\\', '*', '?', '"', '<', '>', '|'})
      is[static_cast<unsigned char>(mark)] = true;
  }
};
constexpr NotPlainBytes kNotPlain;

// The sort key of a name of ASCII bytes alone, whose upper-cased bytes are
// ASCII too, as AppendSortKey would make it: each byte upper-cased, no
// tag. False, with part of it appended, for any other name. |plain| tells
// whether the name is plain, in the same pass.
bool AppendAsciiSortKey(const char* name, std::size_t size,
                        const TextRules& rules, std::string& key,
                        bool& plain) {
  std::size_t start = key.size();
  key.resize(start + size);
  char* out = &key[start];
  unsigned high = 0;  // whether a byte or its upper case is past ASCII
  bool odd = false;
  for (std::size_t i = 0; i < size; ++i) {
    unsigned char byte = static_cast<unsigned char>(name[i]);
    unsigned char upper = static_cast<unsigned char>(rules.upper[byte]);
    high |= byte | upper;
    odd |= kNotPlain.is[byte];
    out[i] = static_cast<char>(upper);
  }
  plain = !odd;
  return high < 0x80;
}

// A name to sort, with its key's first 16 bytes as numbers in their
// memcmp order (padded with zeros, the least byte), so that most
// comparisons read no key from the pool.
struct Keyed {
  std::uint64_t head[2];
  Listing::Name name;
  std::uint32_t key_offset;
  std::uint32_t key_size;
};

// What SortNames keeps of its storage from one directory to the next.
struct SortStorage {
  std::vector<Keyed> keyed;
  std::string keys;
  std::vector<std::uint32_t> folded;
};
constexpr std::size_t kSortStorageKeptBytes = 1 << 20;

// Sorts the names of |listing| from |first| on in Wine's order: by the
// upper-cased characters, names equal so by their bytes. Each name's key
// is made once, so a comparison reads two keys and, where they are the
// same, two names.
void SortNames(Listing& listing, std::size_t first, const TextRules& rules) {
  // Kept from one directory to the next on each thread (a directory of a
  // few names then asks malloc for nothing), given back where a large
  // directory made it large.
  thread_local SortStorage storage;
  struct GiveBackLarge {
    SortStorage& storage;
    ~GiveBackLarge() {
      if (storage.keys.capacity() > kSortStorageKeptBytes ||
          storage.keyed.capacity() * sizeof(Keyed) > kSortStorageKeptBytes)
        storage = SortStorage();
    }
  } give_back{storage};
  std::vector<Keyed>& keyed = storage.keyed;
  keyed.clear();
  keyed.reserve(listing.names.size() - first);
  std::string& keys = storage.keys;
  keys.clear();
  keys.reserve(listing.pool.size() + 8);  // an ASCII name's key is its size
  std::vector<std::uint32_t>& folded = storage.folded;
  for (std::size_t i = first; i < listing.names.size(); ++i) {
    Listing::Name& name = listing.names[i];
    std::size_t key_offset = keys.size();
    if (!AppendAsciiSortKey(listing.NameAt(name), name.size, rules, keys,
                            name.plain)) {
      name.plain = false;
      keys.resize(key_offset);
      folded.clear();
      AppendFoldedCharacters(listing.NameAt(name), name.size, rules, folded);
      AppendSortKey(folded.data(), folded.size(), keys);
    }
    keyed.push_back({{0, 0}, name, static_cast<std::uint32_t>(key_offset),
                     static_cast<std::uint32_t>(keys.size() - key_offset)});
  }
  keys.append(8, '\0');  // for KeyOrder's last word
  const char* key_pool = keys.data();
  for (Keyed& each : keyed) {
    char head[16] = {};
    std::memcpy(head, key_pool + each.key_offset,
                std::min<std::size_t>(each.key_size, sizeof head));
    each.head[0] = BigEndianAt(head);
    each.head[1] = BigEndianAt(head + 8);
  }
  const char* pool = listing.pool.data();
  std::sort(keyed.begin(), keyed.end(),
            [key_pool, pool](const Keyed& a, const Keyed& b) {
              // Heads that differ order their keys as the whole keys do: a
              // key that ends inside its head has zeros where the other
              // has bytes, which are no less.
              if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
              if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
              const char* ka = key_pool + a.key_offset;
              const char* kb = key_pool + b.key_offset;
              if (int order = KeyOrder(ka, a.key_size, kb, b.key_size))
                return order < 0;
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
    for (Listing::Name& name : listing.names) name.plain = true;
  }
  std::size_t first_sorted = listing.names.size();
  int error = ForEachEntry(fd, [&](const char* name, unsigned char type) {
    if (!IsDotName(name)) AddName(name, std::strlen(name), type, listing);
  });
  SortNames(listing, first_sorted, rules);
  return error;
}

}  // namespace posix
