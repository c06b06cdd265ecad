#include "listing/directory_walk.h"

#include <cstdint>

#include "listing/listing_line.h"
#include "platform/platform.h"
#include "run/settings.h"
#include "text/path_text.h"

namespace listing {

namespace {

// The four attribute bits by which a search passes an entry over unless
// they are asked for.
constexpr std::uint32_t kFilteredBits =
    platform::kAttributeHidden | platform::kAttributeSystem |
    platform::kAttributeVolumeLabel | platform::kAttributeDirectory;
constexpr std::uint32_t kDirectoriesOnly = platform::kAttributeDirectory;
constexpr std::uint32_t kEveryAttribute = 0x3F;

// A directory search that only ever shows entries without the bits that
// were not asked for.
struct Search {
  platform::SearchHandle handle = platform::kNoSearch;
  std::uint32_t excluded = 0;
  platform::FindEntry entry;
};

bool SkipExcluded(Search& search) {
  while (search.entry.attributes & search.excluded) {
    if (!platform::FindNext(search.handle, search.entry)) return false;
  }
  return true;
}

// Starts |search|; false, with nothing left open, when no entry is found.
bool StartSearch(Search& search, const std::string& pattern,
                 std::uint32_t requested) {
  search.excluded = kFilteredBits & ~requested;
  search.handle = platform::FindFirst(pattern, search.entry);
  if (search.handle == platform::kNoSearch) return false;
  if (SkipExcluded(search)) return true;
  platform::FindClose(search.handle);
  return false;
}

// Steps to the next entry; closes the search and gives false at the end.
bool NextEntry(Search& search) {
  if (platform::FindNext(search.handle, search.entry) && SkipExcluded(search))
    return true;
  platform::FindClose(search.handle);
  return false;
}

// |dir| followed by |name|, built in |path| so that its storage serves every
// entry of the directory.
const std::string& EntryPath(std::string& path, const std::string& dir,
                             const std::string& name) {
  path.assign(dir);
  path.append(name);
  return path;
}

}  // namespace

void ListDirectory(const std::string& dir) {
  std::string path;
  Search subdirectories;
  for (bool found = StartSearch(subdirectories, EntryPath(path, dir, "*"),
                                kDirectoriesOnly);
       found; found = NextEntry(subdirectories)) {
    const std::string& name = subdirectories.entry.name;
    std::uint32_t attributes =
        platform::FileAttributes(EntryPath(path, dir, name));
    if (attributes & platform::kAttributeVolumeLabel) continue;
    if (name.empty() || name[0] == '.') continue;
    // A plain file would only cost two searches that find nothing.
    if (!(attributes & platform::kAttributeDirectory)) continue;
    ListDirectory(text::WithTrailingBackslash(path));
  }

  const std::string& pattern = run::Settings().search_pattern;
  Search files;
  for (bool found =
           StartSearch(files, EntryPath(path, dir, pattern), kEveryAttribute);
       found; found = NextEntry(files)) {
    const std::string& name = files.entry.name;
    EntryPath(path, dir, name);
    if (platform::FileAttributes(path) & platform::kAttributeVolumeLabel)
      continue;
    if (platform::FileAttributes(path) & platform::kAttributeDirectory)
      continue;
    if (name.empty() || name[0] == '.') continue;
    WriteListingLine(dir, name);
  }
}

}  // namespace listing
