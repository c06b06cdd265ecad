#include "listing/held_files.h"

#include "text/wide_text.h"

namespace listing {

using platform::FindEntry;

std::size_t HeldBytes(const FindEntry& entry) {
  // The name as shown takes about as many bytes as it has units.
  return sizeof(HeldFiles::File) + sizeof(std::uint32_t) +
         entry.name.size() * (sizeof(char16_t) + 1);
}

void Hold(const FindEntry& entry, HeldFiles& held) {
  if (held.files.empty()) {
    // Room for the few files most directories have at once, rather than
    // four storages growing from nothing.
    held.files.reserve(8);
    held.shown_ends.reserve(8);
    held.shown.reserve(128);
  }
  HeldFiles::File file;
  file.name_offset = static_cast<std::uint32_t>(held.names.size());
  file.name_size = static_cast<std::uint32_t>(entry.name.size());
  file.attributes = entry.attributes;
  file.size = entry.size;
  file.last_write = entry.last_write;
  file.status_error = entry.status_error;
  if (entry.plain_name) {
    // Its own units, each one byte: the shown name gives the name back.
    std::size_t start = held.shown.size();
    held.shown.resize(start + entry.name.size());
    char* out = &held.shown[start];
    for (std::size_t at = 0; at < entry.name.size(); ++at)
      out[at] = static_cast<char>(entry.name[at]);
  } else {
    held.names += entry.name;
    text::AppendShown(entry.name, held.shown);
  }
  file.plain_name = entry.plain_name;
  held.shown_ends.push_back(static_cast<std::uint32_t>(held.shown.size()));
  held.files.push_back(file);
}

void Unhold(const HeldFiles& held, std::size_t index, FindEntry& entry,
            std::string& shown_name) {
  const HeldFiles::File& file = held.files[index];
  std::uint32_t start = index == 0 ? 0 : held.shown_ends[index - 1];
  shown_name.assign(held.shown, start, held.shown_ends[index] - start);
  if (file.plain_name) {
    entry.name.resize(file.name_size);
    for (std::size_t at = 0; at < file.name_size; ++at)
      entry.name[at] = static_cast<unsigned char>(shown_name[at]);
  } else {
    entry.name.assign(held.names, file.name_offset, file.name_size);
  }
  entry.system_name.clear();
  entry.attributes = file.attributes;
  entry.size = file.size;
  entry.last_write = file.last_write;
  entry.status_error = file.status_error;
  entry.plain_name = file.plain_name;
}

}  // namespace listing
