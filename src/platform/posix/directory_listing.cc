#include "platform/posix/directory_listing.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace posix {

namespace {

// The 8 bytes at |bytes| as a number whose order is theirs under memcmp.
std::uint64_t BigEndianAt(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

// The 8 bytes at |bytes|, each a-z upper-cased, as BigEndianAt gives them.
// The bytes up to the first past ASCII are upper-cased exactly; what
// follows one is anything (a carry only runs towards later bytes).
std::uint64_t UpperCasedAt(const char* bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // A byte from 'a' on gets its top bit from the first sum, one past 'z'
  // from the second; 0x80 >> 2 is the 0x20 between the two cases.
  std::uint64_t from_a = word + kOnes * (0x80 - 'a');
  std::uint64_t past_z = word + kOnes * (0x80 - 'z' - 1);
  std::uint64_t lower = from_a & ~past_z & (kOnes * 0x80);
  return __builtin_bswap64(word - (lower >> 2));
#else
  unsigned char upper[8];
  for (int i = 0; i < 8; ++i) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    upper[i] = static_cast<unsigned char>(
        byte >= 'a' && byte <= 'z' ? byte - 32 : byte);
  }
  return BigEndianAt(reinterpret_cast<const char*>(upper));
#endif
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

bool IsPlain(const char* name, std::size_t size) {
  bool odd = false;
  for (std::size_t at = 0; at < size; ++at)
    odd |= kNotPlain.is[static_cast<unsigned char>(name[at])];
  return !odd;
}

// The upper-casing of the ASCII bytes that every charset's rules begin
// with (AsciiRules).
struct AsciiUpper {
  unsigned char of[0x80] = {};
  constexpr AsciiUpper() {
    for (int byte = 0; byte < 0x80; ++byte)
      of[byte] = static_cast<unsigned char>(
          byte >= 'a' && byte <= 'z' ? byte - 32 : byte);
  }
};
constexpr AsciiUpper kAsciiUpper;

// Whether |rules| upper-case the ASCII bytes as AsciiRules does, so that
// the key of a name of ASCII bytes alone is those bytes upper-cased:
// rules that do otherwise make every key with AppendSortKey.
bool UpperCasesAsAscii(const TextRules& rules) {
  return std::memcmp(rules.upper, kAsciiUpper.of, sizeof kAsciiUpper.of) == 0;
}

// A name to sort, with its key's first 16 bytes as numbers in their
// memcmp order (padded with zeros, the least byte), so that most
// comparisons read no key; 32 bytes, as the sort moves each many times.
struct Keyed {
  std::uint64_t head[2];
  Listing::Name name;
  // kUpperCasedName where the key is the name's bytes upper-cased (a
  // name of ASCII bytes alone), else the offset in the sort's key pool of
  // the key's size (4 bytes), then its bytes.
  std::uint32_t key;
};
static_assert(sizeof(Keyed) == 32, "a sort moves Keyed whole");
constexpr std::uint32_t kUpperCasedName = ~std::uint32_t{0};

// The bytes that a listing's name pool and the sort's key pool have to
// spare past their last: a name or a key is read 8 or 16 bytes at a time.
constexpr std::size_t kSpareBytes = 16;

// The size a listing's name pool is first made: the names of most
// directories fit.
constexpr std::size_t kFirstPoolBytes = 1024;

// Sets |keyed|'s heads and the plain flag of its name of |size| bytes at
// |name|, followed by kSpareBytes that may be read, where every byte is
// ASCII: its key is its bytes upper-cased. False, with nothing set, where
// a byte is past ASCII.
bool AsciiHeads(const char* name, std::size_t size, Keyed& keyed) {
#if defined(__SSE2__)
  // 16 bytes a step: a name of up to 16, as most are, in one.
  unsigned high = 0;
  unsigned odd = 0;
  for (std::size_t at = 0; at < size; at += 16) {
    __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(name + at));
    unsigned in_name =
        size - at >= 16 ? 0xFFFFu : (1u << (size - at)) - 1;
    high |= static_cast<unsigned>(_mm_movemask_epi8(bytes)) & in_name;
    // Compared as signed: below 0x20 are the controls and all past ASCII.
    __m128i marks = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
    for (char mark : {'\\', '*', '?', '"', '<', '>', '|'})
      marks = _mm_or_si128(marks, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(mark)));
    odd |= static_cast<unsigned>(_mm_movemask_epi8(marks)) & in_name;
    if (at == 0) {
      __m128i lower =
          _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('a' - 1)),
                        _mm_cmplt_epi8(bytes, _mm_set1_epi8('z' + 1)));
      __m128i upper =
          _mm_sub_epi8(bytes, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
      __m128i within = _mm_cmpgt_epi8(
          _mm_set1_epi8(static_cast<char>(size < 16 ? size : 16)),
          _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                        15));
      upper = _mm_and_si128(upper, within);
      alignas(16) char head[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(head), upper);
      keyed.head[0] = BigEndianAt(head);
      keyed.head[1] = BigEndianAt(head + 8);
    }
  }
  if (high != 0) return false;
  if (size == 0) keyed.head[0] = keyed.head[1] = 0;
  keyed.name.plain = odd == 0;
  return true;
#else
  unsigned high = 0;
  for (std::size_t at = 0; at < size; ++at)
    high |= static_cast<unsigned char>(name[at]);
  if (high >= 0x80) return false;
  char head[16] = {};
  for (std::size_t at = 0; at < size && at < 16; ++at)
    head[at] = static_cast<char>(
        kAsciiUpper.of[static_cast<unsigned char>(name[at])]);
  keyed.head[0] = BigEndianAt(head);
  keyed.head[1] = BigEndianAt(head + 8);
  keyed.name.plain = IsPlain(name, size);
  return true;
#endif
}

// What the sort keeps of its storage from one directory to the next.
struct SortStorage {
  std::vector<Keyed> keyed;
  std::vector<Keyed> spare;
  std::string keys;
  std::vector<std::uint32_t> folded;
};
constexpr std::size_t kSortStorageKeptBytes = 256 << 10;

// The thread's SortStorage, given back where a large directory made it
// large, so that a directory of a few names asks malloc for nothing.
class TakenSortStorage {
 public:
  TakenSortStorage() = default;
  TakenSortStorage(const TakenSortStorage&) = delete;
  TakenSortStorage& operator=(const TakenSortStorage&) = delete;
  ~TakenSortStorage() {
    if (storage_.keys.capacity() > kSortStorageKeptBytes ||
        (storage_.keyed.capacity() + storage_.spare.capacity()) *
                sizeof(Keyed) >
            kSortStorageKeptBytes)
      storage_ = SortStorage();
  }
  SortStorage& Get() { return storage_; }

 private:
  static thread_local SortStorage storage_;
};
thread_local SortStorage TakenSortStorage::storage_;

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
// directory share most of their bytes), which alone are counted. |spare|
// is any vector.
void SortByHeads(std::vector<Keyed>& keyed, std::vector<Keyed>& spare) {
  std::size_t count = keyed.size();
  std::uint64_t differ[2] = {0, 0};
  for (const Keyed& each : keyed) {
    differ[0] |= each.head[0] ^ keyed[0].head[0];
    differ[1] |= each.head[1] ^ keyed[0].head[1];
  }
  unsigned positions[16];
  unsigned differing = 0;
  for (unsigned position = 0; position < 16; ++position)
    if ((differ[position / 8] >> (56 - 8 * (position % 8))) & 0xFF)
      positions[differing++] = position;
  static_assert(sizeof(std::uint32_t) * 16 * 256 <= 16384, "on the stack");
  std::uint32_t counts[16][256];
  std::memset(counts, 0, sizeof counts[0] * differing);
  for (const Keyed& each : keyed)
    for (unsigned k = 0; k < differing; ++k)
      ++counts[k][HeadByte(each, positions[k])];
  spare.resize(count);
  for (unsigned k = differing; k-- > 0;) {
    std::uint32_t* bucket = counts[k];
    std::uint32_t start = 0;
    for (unsigned byte = 0; byte < 256; ++byte) {
      std::uint32_t size = bucket[byte];
      bucket[byte] = start;
      start += size;
    }
    unsigned position = positions[k];
    for (const Keyed& each : keyed)
      spare[bucket[HeadByte(each, position)]++] = each;
    keyed.swap(spare);
  }
}

// The order of two names whose heads are the same: by their keys past the
// heads, the shorter first when one begins the other, then by their bytes.
// |pool| is the names', |keys| the key pool, each with kSpareBytes past
// its last. Below 0 where |a| comes first.
__attribute__((noinline)) int OrderPastHeads(const Keyed& a, const Keyed& b,
                                             const char* pool,
                                             const char* keys) {
  auto key_size = [keys](const Keyed& keyed) -> std::size_t {
    if (keyed.key == kUpperCasedName) return keyed.name.size;
    std::uint32_t size;
    std::memcpy(&size, keys + keyed.key, sizeof size);
    return size;
  };
  // The key's bytes from |at| on as BigEndianAt gives them; past its end
  // anything.
  auto word = [pool, keys](const Keyed& keyed, std::size_t at) {
    if (keyed.key == kUpperCasedName)
      return UpperCasedAt(pool + keyed.name.offset + at);
    return BigEndianAt(keys + keyed.key + sizeof(std::uint32_t) + at);
  };
  std::size_t a_size = key_size(a);
  std::size_t b_size = key_size(b);
  // Equal heads: the first 16 bytes, or all of the shorter key, are equal.
  std::size_t common = std::min(a_size, b_size);
  for (std::size_t at = 16; at < common; at += 8) {
    std::uint64_t x = word(a, at);
    std::uint64_t y = word(b, at);
    if (common - at < 8) {
      // The bytes past the common part are shifted out.
      unsigned shift = static_cast<unsigned>(8 * (8 - (common - at)));
      x >>= shift;
      y >>= shift;
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (a_size != b_size) return a_size < b_size ? -1 : 1;
  const char* a_name = pool + a.name.offset;
  const char* b_name = pool + b.name.offset;
  int order = std::memcmp(a_name, b_name, std::min(a.name.size, b.name.size));
  if (order != 0) return order;
  return a.name.size < b.name.size ? -1 : a.name.size > b.name.size ? 1 : 0;
}

// Sets the heads, plain flag and key of each of |keyed|, whose names lie
// in |listing|'s pool, making a key with AppendSortKey only for a name
// past ASCII (or for every name, under rules that upper-case ASCII
// otherwise).
void MakeKeys(const Listing& listing, const TextRules& rules,
              SortStorage& storage) {
  bool ascii_keys = UpperCasesAsAscii(rules);
  std::string& keys = storage.keys;
  keys.clear();
  for (Keyed& each : storage.keyed) {
    const char* name = listing.NameAt(each.name);
    if (ascii_keys && AsciiHeads(name, each.name.size, each)) continue;
    std::vector<std::uint32_t>& folded = storage.folded;
    folded.clear();
    AppendFoldedCharacters(name, each.name.size, rules, folded);
    std::size_t offset = keys.size();
    keys.append(sizeof(std::uint32_t), '\0');
    AppendSortKey(folded.data(), folded.size(), keys);
    std::uint32_t size = static_cast<std::uint32_t>(
        keys.size() - offset - sizeof(std::uint32_t));
    std::memcpy(&keys[offset], &size, sizeof size);
    char head[16] = {};
    std::memcpy(head, keys.data() + offset + sizeof size,
                std::min<std::size_t>(size, 16));
    each.head[0] = BigEndianAt(head);
    each.head[1] = BigEndianAt(head + 8);
    each.key = static_cast<std::uint32_t>(offset);
    each.name.plain = ascii_keys ? false : IsPlain(name, each.name.size);
  }
  // Only a name past ASCII has a key of its own, and most directories
  // have none.
  if (!keys.empty()) keys.append(kSpareBytes, '\0');
}

// Sorts |storage|'s keyed names of |listing| in Wine's order: by the
// upper-cased characters, names equal so by their bytes, and appends them
// to |listing|'s names in that order.
void SortNames(Listing& listing, const TextRules& rules,
               SortStorage& storage) {
  MakeKeys(listing, rules, storage);
  std::vector<Keyed>& keyed = storage.keyed;
  std::size_t count = keyed.size();
  const char* pool = listing.pool.data();
  const char* keys = storage.keys.data();
  auto before = [pool, keys](const Keyed& a, const Keyed& b) {
    // Heads that differ order their keys as the whole keys do: a key that
    // ends inside its head has zeros where the other has bytes, which are
    // no less.
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    return OrderPastHeads(a, b, pool, keys) < 0;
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
  listing.names.reserve(listing.names.size() + count);
  for (const Keyed& each : keyed) listing.names.push_back(each.name);
}

}  // namespace

int ReadListing(int fd, bool at_root, const TextRules& rules,
                Listing& listing) {
  // The pool is made larger than its names ahead and kept so from one
  // directory to the next, so that a name is copied into it with no call
  // of the string library; its bytes past the names are what the names
  // need to spare.
  std::string& pool = listing.pool;
  if (pool.size() < kFirstPoolBytes) pool.resize(kFirstPoolBytes);
  std::size_t used = 0;
  listing.names.clear();
  if (!at_root) {
    // "." and "..", plain as they are.
    std::memcpy(&pool[0], ".\0..", 5);
    used = 5;
    listing.names.push_back({0, 1, DT_DIR, true});
    listing.names.push_back({2, 2, DT_DIR, true});
  }
  // The names to sort go into the sort's own entries alone, and into the
  // listing's names once, sorted.
  TakenSortStorage storage;
  std::vector<Keyed>& keyed = storage.Get().keyed;
  keyed.clear();
  int error = ForEachEntry(fd, [&](const char* name, unsigned char type) {
    if (IsDotName(name)) return;
    std::size_t size = std::strlen(name);
    if (pool.size() - used < size + 1 + kSpareBytes)
      pool.resize(std::max(2 * pool.size(), used + size + 1 + kSpareBytes));
    std::memcpy(&pool[used], name, size + 1);
    Keyed each;
    each.name = {static_cast<std::uint32_t>(used),
                 static_cast<std::uint32_t>(size), type, false};
    each.key = kUpperCasedName;
    keyed.push_back(each);
    used += size + 1;
  });
  SortNames(listing, rules, storage.Get());
  return error;
}

}  // namespace posix
