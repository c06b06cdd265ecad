#include "platform/posix/directory_listing.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace posix {

namespace {

// |plain|: see Listing::Name::plain; SortNames tells it for the names it
// sorts.
void AddName(const char* name, std::size_t size, unsigned char type,
             bool plain, Listing& listing) {
  listing.names.push_back({static_cast<std::uint32_t>(listing.pool.size()),
                           static_cast<std::uint32_t>(size), type, plain});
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
  // Made on the stack where it fits (every name of a Linux file system
  // does) and appended in one copy, rather than the room filled first.
  char on_stack[256];
  std::size_t start = key.size();
  char* out = on_stack;
  if (size > sizeof on_stack) {
    key.resize(start + size);
    out = &key[start];
  }
  unsigned high = 0;  // whether a byte or its upper case is past ASCII
  bool odd = false;
  for (std::size_t i = 0; i < size; ++i) {
    unsigned char byte = static_cast<unsigned char>(name[i]);
    unsigned char upper = static_cast<unsigned char>(rules.upper[byte]);
    high |= byte | upper;
    odd |= kNotPlain.is[byte];
    out[i] = static_cast<char>(upper);
  }
  if (out == on_stack) key.append(on_stack, size);
  plain = !odd;
  return high < 0x80;
}

// A name to sort, with its key's first 16 bytes as numbers in their
// memcmp order (padded with zeros, the least byte), so that most
// comparisons read no key from the pool; 24 bytes, as the sort moves
// each many times. |index| counts from the first name sorted.
struct Keyed {
  std::uint64_t head[2];
  std::uint32_t index;
  std::uint32_t key_size;
};

// What SortNames keeps of its storage from one directory to the next.
struct SortStorage {
  std::vector<Keyed> keyed;
  std::vector<std::uint32_t> key_offsets;  // by Keyed::index
  std::string keys;
  std::vector<std::uint32_t> folded;
  std::vector<Listing::Name> unsorted;
  std::vector<Keyed> spare;
};
constexpr std::size_t kSortStorageKeptBytes = 256 << 10;

// Directories of more names than this are sorted by a radix sort of the
// heads first: a comparison sort of thousands of names mispredicts about
// every other comparison, and was a third of the time a photo folder took.
constexpr std::size_t kRadixSortAbove = 64;

// The byte |position| (0 the most significant of head[0], 15 the least of
// head[1]) of |keyed|'s heads.
unsigned HeadByte(const Keyed& keyed, unsigned position) {
  return static_cast<unsigned>(keyed.head[position / 8] >>
                               (56 - 8 * (position % 8))) &
         0xFF;
}

// Sorts |keyed| by their heads, stably: a pass a byte, least significant
// first, only for the bytes that differ between names (names of a
// directory share most of their bytes). |spare| is any vector.
void SortByHeads(std::vector<Keyed>& keyed, std::vector<Keyed>& spare) {
  std::size_t count = keyed.size();
  static_assert(sizeof(std::uint32_t) * 16 * 256 <= 16384, "on the stack");
  std::uint32_t counts[16][256] = {};
  for (const Keyed& each : keyed)
    for (unsigned position = 0; position < 16; ++position)
      ++counts[position][HeadByte(each, position)];
  spare.resize(count);
  for (unsigned position = 16; position-- > 0;) {
    std::uint32_t* bucket = counts[position];
    if (bucket[HeadByte(keyed[0], position)] == count) continue;
    std::uint32_t start = 0;
    for (unsigned byte = 0; byte < 256; ++byte) {
      std::uint32_t size = bucket[byte];
      bucket[byte] = start;
      start += size;
    }
    for (const Keyed& each : keyed) spare[bucket[HeadByte(each, position)]++] = each;
    keyed.swap(spare);
  }
}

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
          (storage.keyed.capacity() + storage.spare.capacity()) *
                  sizeof(Keyed) >
              kSortStorageKeptBytes)
        storage = SortStorage();
    }
  } give_back{storage};
  std::size_t count = listing.names.size() - first;
  std::vector<Keyed>& keyed = storage.keyed;
  keyed.resize(count);
  std::vector<std::uint32_t>& key_offsets = storage.key_offsets;
  key_offsets.resize(count);
  std::string& keys = storage.keys;
  keys.clear();
  keys.reserve(listing.pool.size() + 8);  // an ASCII name's key is its size
  std::vector<std::uint32_t>& folded = storage.folded;
  for (std::size_t i = 0; i < count; ++i) {
    Listing::Name& name = listing.names[first + i];
    std::size_t key_offset = keys.size();
    if (!AppendAsciiSortKey(listing.NameAt(name), name.size, rules, keys,
                            name.plain)) {
      name.plain = false;
      keys.resize(key_offset);
      folded.clear();
      AppendFoldedCharacters(listing.NameAt(name), name.size, rules, folded);
      AppendSortKey(folded.data(), folded.size(), keys);
    }
    key_offsets[i] = static_cast<std::uint32_t>(key_offset);
    keyed[i].index = static_cast<std::uint32_t>(i);
    keyed[i].key_size = static_cast<std::uint32_t>(keys.size() - key_offset);
  }
  // For KeyOrder's last word, and for the heads' two words read whole.
  keys.append(16, '\0');
  const char* key_pool = keys.data();
  for (Keyed& each : keyed) {
    // The first 16 bytes, those past the key (another key's or the spare
    // ones) shifted out as zeros.
    const char* key = key_pool + key_offsets[each.index];
    std::uint64_t first = BigEndianAt(key);
    std::uint64_t second = BigEndianAt(key + 8);
    std::uint32_t size = each.key_size;
    if (size < 16) second = size <= 8 ? 0 : second & ~(~0ULL >> (8 * (size - 8)));
    if (size < 8) first = size == 0 ? 0 : first & ~(~0ULL >> (8 * size));
    each.head[0] = first;
    each.head[1] = second;
  }
  std::vector<Listing::Name>& unsorted = storage.unsorted;
  unsorted.assign(listing.names.begin() + first, listing.names.end());
  const char* pool = listing.pool.data();
  const std::uint32_t* offsets = key_offsets.data();
  const Listing::Name* names = unsorted.data();
  auto before = [key_pool, offsets, pool, names](const Keyed& a,
                                                  const Keyed& b) {
    // Heads that differ order their keys as the whole keys do: a key that
    // ends inside its head has zeros where the other has bytes, which are
    // no less.
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    const char* ka = key_pool + offsets[a.index];
    const char* kb = key_pool + offsets[b.index];
    if (int order = KeyOrder(ka, a.key_size, kb, b.key_size))
      return order < 0;
    const Listing::Name& na = names[a.index];
    const Listing::Name& nb = names[b.index];
    return BytesBefore(pool + na.offset, na.size, pool + nb.offset, nb.size);
  };
  if (count <= kRadixSortAbove) {
    std::sort(keyed.begin(), keyed.end(), before);
  } else {
    // In the order of their heads, then each run of equal heads in full.
    SortByHeads(keyed, storage.spare);
    for (std::size_t run = 0; run < count;) {
      std::size_t end = run + 1;
      while (end < count && keyed[end].head[0] == keyed[run].head[0] &&
             keyed[end].head[1] == keyed[run].head[1])
        ++end;
      if (end - run > 1) std::sort(keyed.begin() + run, keyed.begin() + end, before);
      run = end;
    }
  }
  for (std::size_t i = 0; i < count; ++i)
    listing.names[first + i] = names[keyed[i].index];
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
    AddName(".", 1, DT_DIR, true, listing);
    AddName("..", 2, DT_DIR, true, listing);
  }
  std::size_t first_sorted = listing.names.size();
  int error = ForEachEntry(fd, [&](const char* name, unsigned char type) {
    if (!IsDotName(name))
      AddName(name, std::strlen(name), type, false, listing);
  });
  SortNames(listing, first_sorted, rules);
  return error;
}

}  // namespace posix
