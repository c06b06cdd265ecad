#include "listing/held_files.h"

#include "text/wide_text.h"

namespace listing {

using platform::FindEntry;

namespace {

// The longest plain name narrowed on the stack; a longer one (no file
// system this program reads holds one) goes a unit at a time.
constexpr std::size_t kNarrowedOnStack = 256;

// Appends the units of the plain name |name| to |shown|, each one byte:
// one append of bytes, with no filling of the room first.
void AppendPlain(const platform::WideText& name, std::string& shown) {
  std::size_t size = name.size();
  if (size > kNarrowedOnStack) {
    for (char16_t unit : name) shown.push_back(static_cast<char>(unit));
    return;
  }
  char narrowed[kNarrowedOnStack];
  const char16_t* units = name.data();
  for (std::size_t at = 0; at < size; ++at)
    narrowed[at] = static_cast<char>(units[at]);
  shown.append(narrowed, size);
}

}  // namespace

std::size_t HeldBytes(const FindEntry& entry) {
  // The name as shown takes about as many bytes as it has units.
  return sizeof(HeldFiles::File) + entry.name.size() * (sizeof(char16_t) + 1);
}

void Hold(const FindEntry& entry, HeldFiles& held) {
  if (held.files.empty()) {
    // Room for the files most directories have at once, rather than
    // storages growing from nothing.
    held.files.reserve(16);
    held.shown.reserve(128);
  }
  HeldFiles::File file;
  file.name_offset = static_cast<std::uint32_t>(held.names.size());
  file.name_size = static_cast<std::uint32_t>(entry.name.size());
  file.shown_offset = static_cast<std::uint32_t>(held.shown.size());
  file.attributes = entry.attributes;
  file.size = entry.size;
  file.last_write = entry.last_write;
  file.status_error = entry.status_error;
  if (entry.plain_name) {
    // Its own units, each one byte: the shown name gives the name back.
    AppendPlain(entry.name, held.shown);
  } else {
    held.names += entry.name;
    text::AppendShown(entry.name, held.shown);
  }
  file.shown_size =
      static_cast<std::uint32_t>(held.shown.size() - file.shown_offset);
  file.plain_name = entry.plain_name;
  if (file.name_size > held.longest_name) held.longest_name = file.name_size;
  if (file.shown_size > held.longest_shown)
    held.longest_shown = file.shown_size;
  held.files.push_back(file);
}

void Unhold(const HeldFiles& held, std::size_t index, FindEntry& entry,
            std::string& shown_name) {
  const HeldFiles::File& file = held.files[index];
  if (index == 0) {
    entry.name.reserve(held.longest_name);
    shown_name.reserve(held.longest_shown);
  }
  const char* shown = held.shown.data() + file.shown_offset;
  shown_name.assign(shown, file.shown_size);
  if (file.plain_name) {
    entry.name.resize(file.shown_size);
    for (std::size_t at = 0; at < file.shown_size; ++at)
      entry.name[at] = static_cast<unsigned char>(shown[at]);
  } else {
    entry.name.assign(held.names.data() + file.name_offset, file.name_size);
  }
  entry.system_name.clear();
  entry.attributes = file.attributes;
  entry.size = file.size;
  entry.last_write = file.last_write;
  entry.status_error = file.status_error;
  entry.plain_name = file.plain_name;
}

}  // namespace listing
