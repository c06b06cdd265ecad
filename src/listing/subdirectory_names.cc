/*
 * Copies the names of chosen subdirectories out of a directory's entry list into the two stores of
 * its content, one of 16-bit units and one of shown bytes. The work goes in passes over the same
 * indices: sizes are summed and room reserved, the names are appended with their offsets noted in
 * places, and only then do the offsets become pointers. The Subdirectory entries own no text, so
 * they hold only while the stores stay alive and do not reallocate.
 */
#include "listing/subdirectory_names.h"

#include <string>

#include "text/wide_text.h"

namespace listing {

namespace {

using platform::EntryList;
using platform::WideText;

// Appends the names of the subdirectory |entry| of |list| to |names|,
// telling where they are.
SubdirectoryPlace AppendSubdirectory(const EntryList& list,
                                     const EntryList::Entry& entry,
                                     SubdirectoryNames& names) {
  SubdirectoryPlace place;
  place.is_link = (entry.attributes & platform::kAttributeReparsePoint) != 0;
  place.name_offset = static_cast<std::uint32_t>(names.units.size());
  place.shown_offset = static_cast<std::uint32_t>(names.shown.size());
  // A plain name is stored once per store: name and path share one range of units, so their
  // offsets and sizes are equal.
  if (entry.plain_name) {
    // Its own units, each one byte: shown as its bytes, and its own
    // system name and showable form.
    const char* bytes = list.plain.data() + entry.name_offset;
    names.units.resize(place.name_offset + entry.name_size);
    char16_t* units = names.units.data() + place.name_offset;
    // The cast keeps a byte above 127 from being sign-extended where char is signed: 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (std::size_t at = 0; at < entry.name_size; ++at)
      units[at] = static_cast<unsigned char>(bytes[at]);
    names.shown.insert(names.shown.end(), bytes, bytes + entry.name_size);
    place.name_size = place.path_size = place.shown_size = entry.name_size;
    place.path_offset = place.name_offset;
    return place;
  }
  const char16_t* units = list.wide.data() + entry.name_offset;
  if (entry.system_size > 0) {
    const char16_t* system = list.wide.data() + entry.system_offset;
    names.units.insert(names.units.end(), system, system + entry.system_size);
    place.name_size = entry.system_size;
  } else {
    names.units.insert(names.units.end(), units, units + entry.name_size);
    place.name_size = entry.name_size;
  }
  // Made showable in a copy, after the name itself was stored unchanged, so the two forms may
  // differ.
  WideText path(units, entry.name_size);
  MakeShowable(path);
  place.path_offset = static_cast<std::uint32_t>(names.units.size());
  place.path_size = static_cast<std::uint32_t>(path.size());
  names.units.insert(names.units.end(), path.begin(), path.end());
  std::string shown = text::Shown(path);
  names.shown.insert(names.shown.end(), shown.begin(), shown.end());
  place.shown_size = static_cast<std::uint32_t>(shown.size());
  return place;
}

}  // namespace

void HoldSubdirectories(const EntryList& list,
                        const std::vector<std::uint32_t>& indices,
                        std::vector<SubdirectoryPlace>& places,
                        DirectoryContent& content) {
  // For example, a plain name of 4 and another of 5 with a system name of 3 reserve 4 + 13 units
  // and 4 + 15 shown bytes.
  std::size_t units_needed = 0;
  std::size_t shown_needed = 0;
  for (std::uint32_t index : indices) {
    const EntryList::Entry& entry = list.entries[index];
    // A name that is not plain takes two forms, and its shown bytes are
    // at most three a unit.
    units_needed += entry.plain_name
                        ? entry.name_size
                        : entry.name_size * 2 + entry.system_size;
    shown_needed += entry.plain_name ? entry.name_size : entry.name_size * 3;
  }
  SubdirectoryNames& names = content.subdirectory_names;
  names.units.reserve(units_needed);
  names.shown.reserve(shown_needed);
  places.clear();
  for (std::uint32_t index : indices)
    places.push_back(
        AppendSubdirectory(list, list.entries[index], names));
  // Taken after the last append, since an append that outgrows the reserved room would move the
  // store and leave earlier pointers dangling.
  const char16_t* units = content.subdirectory_names.units.data();
  const char* shown = content.subdirectory_names.shown.data();
  content.subdirectories.resize(places.size());
  for (std::size_t i = 0; i < places.size(); ++i) {
    const SubdirectoryPlace& place = places[i];
    Subdirectory& subdirectory = content.subdirectories[i];
    subdirectory.name = units + place.name_offset;
    subdirectory.name_size = place.name_size;
    subdirectory.path_name = units + place.path_offset;
    subdirectory.path_size = place.path_size;
    subdirectory.shown_name = shown + place.shown_offset;
    subdirectory.shown_size = place.shown_size;
    subdirectory.is_link = place.is_link;
  }
}

}  // namespace listing
