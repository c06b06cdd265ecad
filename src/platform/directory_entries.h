// The entries of a directory as a search gives them: one entry on its own,
// and a whole listing in one batch, its names in pools.
#ifndef DIRSWEEP_PLATFORM_DIRECTORY_ENTRIES_H_
#define DIRSWEEP_PLATFORM_DIRECTORY_ENTRIES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Text as the system's wide functions take it: UTF-16. Names and paths are
// kept in this form for the file system, and converted only to be shown.
using WideText = std::u16string;

// One entry of a directory search, with the data the search itself
// returned: no further query of the file is ever needed.
struct FindEntry {
  WideText name;                    // the long name, never empty
  // The name by which the system reaches the entry again, when it differs
  // from |name|: a POSIX name whose bytes |name| cannot give back.
  WideText system_name;
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;           // the full 64-bit size
  std::uint64_t last_write = 0;     // 100 ns units since 1601-01-01, UTC
  // The system's error code where the entry's status, which the search
  // was to give, could not be read (POSIX: a stat that failed for another
  // reason than the entry being gone); its other fields are then empty.
  std::uint32_t status_error = 0;
  // Set where the backend knows |name| to be plain: ASCII alone, with no
  // control and none of \ * ? " < > |, so that it is its own system name
  // and shows as its own units in every code page. A shortcut for the
  // walk's checks of each unit; false says nothing.
  bool plain_name = false;
};

// The entries of one listing, in the order the system gives them, with no
// filtering by attributes: each entry's fixed fields in one vector and the
// names in two pools, so that a listing costs a few allocations however
// many entries it has. A plain name (FindEntry::plain_name) is kept as its
// bytes, one a unit, in |plain|; the others, and the system names, as
// UTF-16 in |wide|.
struct EntryList {
  struct Entry {
    std::uint64_t size = 0;        // see FindEntry
    std::uint64_t last_write = 0;  // see FindEntry
    std::uint32_t attributes = 0;
    std::uint32_t status_error = 0;  // see FindEntry::status_error
    std::uint32_t name_offset = 0;   // in |plain| or |wide|, as plain_name
    std::uint32_t name_size = 0;     // bytes or units, never 0
    // The system name in |wide|, where it differs (system_size > 0).
    std::uint32_t system_offset = 0;
    std::uint32_t system_size = 0;
    bool plain_name = false;  // see FindEntry::plain_name
  };
  std::vector<Entry> entries;
  std::string plain;
  WideText wide;
};

// Whether |name| is plain (see FindEntry::plain_name).
inline bool IsPlainName(const char16_t* name, std::size_t size) {
  for (std::size_t at = 0; at < size; ++at) {
    char16_t unit = name[at];
    if (unit < 0x20 || unit >= 0x7F) return false;
    switch (unit) {
      case u'\\': case u'*': case u'?': case u'"': case u'<': case u'>':
      case u'|':
        return false;
      default:
        break;
    }
  }
  return true;
}

// Empties |list|, keeping its storage.
inline void ClearEntries(EntryList& list) {
  list.entries.clear();
  list.plain.clear();
  list.wide.clear();
}

// Appends |entry| to |list|: its name into |plain| where it is plain (as
// the entry says, or as IsPlainName finds a name without a system name).
inline void AppendEntry(EntryList& list, const FindEntry& entry) {
  EntryList::Entry added;
  added.size = entry.size;
  added.last_write = entry.last_write;
  added.attributes = entry.attributes;
  added.status_error = entry.status_error;
  added.name_size = static_cast<std::uint32_t>(entry.name.size());
  added.plain_name =
      entry.plain_name ||
      (entry.system_name.empty() &&
       IsPlainName(entry.name.data(), entry.name.size()));
  if (added.plain_name) {
    added.name_offset = static_cast<std::uint32_t>(list.plain.size());
    for (char16_t unit : entry.name)
      list.plain.push_back(static_cast<char>(unit));
  } else {
    added.name_offset = static_cast<std::uint32_t>(list.wide.size());
    list.wide += entry.name;
    if (!entry.system_name.empty()) {
      added.system_offset = static_cast<std::uint32_t>(list.wide.size());
      added.system_size = static_cast<std::uint32_t>(entry.system_name.size());
      list.wide += entry.system_name;
    }
  }
  list.entries.push_back(added);
}

// The name of |entry| of |list| as UTF-16 into |name|, reusing its
// storage: widened where it is plain.
inline void AssignName(const EntryList& list, const EntryList::Entry& entry,
                       WideText& name) {
  if (!entry.plain_name) {
    name.assign(list.wide.data() + entry.name_offset, entry.name_size);
    return;
  }
  name.resize(entry.name_size);
  for (std::size_t at = 0; at < entry.name_size; ++at)
    name[at] = static_cast<unsigned char>(list.plain[entry.name_offset + at]);
}

// The name of |entry| of |list| as UTF-16, widened where it is plain.
inline WideText NameOf(const EntryList& list, const EntryList::Entry& entry) {
  if (!entry.plain_name)
    return WideText(list.wide.data() + entry.name_offset, entry.name_size);
  WideText name(entry.name_size, u'\0');
  for (std::size_t at = 0; at < entry.name_size; ++at)
    name[at] = static_cast<unsigned char>(list.plain[entry.name_offset + at]);
  return name;
}

// The first unit of the name of |entry| of |list|.
inline char16_t FirstUnitOf(const EntryList& list,
                            const EntryList::Entry& entry) {
  return entry.plain_name
             ? static_cast<unsigned char>(list.plain[entry.name_offset])
             : list.wide[entry.name_offset];
}

// The entry |index| of |list| as a FindEntry of its own.
inline FindEntry EntryAt(const EntryList& list, std::size_t index) {
  const EntryList::Entry& entry = list.entries[index];
  FindEntry found;
  found.name = NameOf(list, entry);
  if (entry.system_size > 0)
    found.system_name.assign(list.wide.data() + entry.system_offset,
                             entry.system_size);
  found.attributes = entry.attributes;
  found.size = entry.size;
  found.last_write = entry.last_write;
  found.status_error = entry.status_error;
  found.plain_name = entry.plain_name;
  return found;
}

}  // namespace platform

#endif  // DIRSWEEP_PLATFORM_DIRECTORY_ENTRIES_H_
