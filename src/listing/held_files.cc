/*
 * Copies a directory's listing and records, for each chosen entry, where its displayable name
 * lies, converting only names that are not plain; the byte count then measures that result.
 */
#include "listing/held_files.h"

#include "text/wide_text.h"

namespace listing {

using platform::EntryList;

void HoldFiles(const EntryList& list, const std::vector<std::uint32_t>& indices,
               HeldFiles& held) {
  held.list = list;
  held.files.clear();
  held.files.reserve(indices.size());
  held.shown.clear();
  for (std::uint32_t index : indices) {
    const EntryList::Entry& entry = list.entries[index];
    HeldFiles::File file;
    file.entry = index;
    if (entry.plain_name) {
      // Its own bytes are its name as shown.
      file.shown_offset = entry.name_offset;
      file.shown_size = entry.name_size;
    } else {
      // An offset, not a pointer, since later appends may move the buffer: with 5 bytes held, a
      // name shown in 3 gets offset 5 and size 3.
      file.shown_offset = static_cast<std::uint32_t>(held.shown.size());
      text::AppendShown(
          platform::WideText(list.wide.data() + entry.name_offset,
                             entry.name_size),
          held.shown);
      file.shown_size =
          static_cast<std::uint32_t>(held.shown.size() - file.shown_offset);
    }
    held.files.push_back(file);
  }
}

std::size_t HeldBytes(const HeldFiles& held) {
  // Entries that were not chosen count too, as the copy keeps them.
  return held.list.entries.size() * sizeof(EntryList::Entry) +
         held.list.plain.size() + held.list.wide.size() * sizeof(char16_t) +
         held.files.size() * sizeof(HeldFiles::File) + held.shown.size();
}

}  // namespace listing
