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

ListedFile ListedFileOf(const HeldFiles& held, std::size_t index) {
  const HeldFiles::File& file = held.files[index];
  const EntryList::Entry& entry = held.list.entries[file.entry];
  ListedFile listed;
  listed.plain_name = entry.plain_name;
  if (entry.plain_name) {
    listed.shown = held.list.plain.data() + file.shown_offset;
  } else {
    listed.shown = held.shown.data() + file.shown_offset;
    listed.name = held.list.wide.data() + entry.name_offset;
  }
  listed.shown_size = file.shown_size;
  listed.name_size = entry.name_size;
  listed.size = entry.size;
  listed.last_write = entry.last_write;
  listed.attributes = entry.attributes;
  return listed;
}

std::uint32_t StatusErrorOf(const HeldFiles& held, std::size_t index) {
  return held.list.entries[held.files[index].entry].status_error;
}

std::size_t HeldBytes(const HeldFiles& held) {
  return held.list.entries.capacity() * sizeof(EntryList::Entry) +
         held.list.plain.capacity() +
         held.list.wide.capacity() * sizeof(char16_t) +
         held.files.capacity() * sizeof(HeldFiles::File) +
         held.shown.capacity();
}

}  // namespace listing
