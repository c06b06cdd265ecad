#include "listing/directory_walk.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "listing/listing_line.h"
#include "listing/walked_directory.h"
#include "run/notice.h"
#include "run/settings.h"
#include "text/wide_text.h"

namespace listing {

namespace {

using platform::FindEntry;
using platform::WideText;

// Entries of the first pass with any of these bits are never entered.
constexpr std::uint32_t kNotEntered = platform::kAttributeHidden |
                                      platform::kAttributeSystem |
                                      platform::kAttributeVolumeLabel;
// Entries of the second pass with any of these bits are no files.
constexpr std::uint32_t kNoFile =
    platform::kAttributeVolumeLabel | platform::kAttributeDirectory;

struct Subdirectory {
  WideText name;
  std::string shown_name;
  bool is_link = false;
};

// One directory on the chain from the base down to where the walk stands.
// Its spellings are the first |*_length| units of the walk's current
// directory, so a deep chain holds each name once, not once per level.
struct Level {
  std::size_t path_length = 0;
  std::size_t shown_length = 0;
  std::size_t system_length = 0;
  std::vector<Subdirectory> subdirectories;  // read before any descent
  std::size_t next = 0;                      // the next one to enter
  bool searchable = true;
  // Asked only when a link is met below this level.
  bool identity_asked = false;
  bool identity_known = false;
  platform::FileIdentity identity;
};

bool SkippedName(const WideText& name) {
  return name.empty() || name[0] == u'.';
}

// Whether a failed search start means more than "nothing matches": a
// directory gone since its parent was read is passed over in silence, as
// a pattern that matches nothing is.
bool IsSearchFailure(const WalkedDirectory& dir, std::uint32_t error) {
  if (error == platform::kErrorFileNotFound ||
      error == platform::kErrorNoMoreFiles)
    return false;
  // Wine says "path not found", or "invalid name" while a directory on the
  // way is being renamed.
  if (error == platform::kErrorPathNotFound ||
      error == platform::kErrorInvalidName)
    return platform::FileAttributes(dir.system) != platform::kInvalidAttributes;
  return true;
}

void ReadSubdirectories(const WalkedDirectory& dir, Level& level) {
  FindEntry entry;
  std::uint32_t error = 0;
  platform::SearchHandle search = platform::FindFirst(
      dir.system, u"*", platform::kDirectoryAttributes, entry, error);
  if (search == platform::kNoSearch) {
    if (IsSearchFailure(dir, error)) {
      level.searchable = false;
      run::ReportUnsearchableDirectory(dir.shown, error);
    }
    return;
  }
  do {
    if (entry.attributes & kNotEntered) continue;
    if (!(entry.attributes & platform::kAttributeDirectory)) continue;
    if (SkippedName(entry.name)) continue;
    Subdirectory subdirectory;
    subdirectory.shown_name = text::Shown(entry.name);
    subdirectory.name = std::move(entry.name);
    subdirectory.is_link =
        (entry.attributes & platform::kAttributeReparsePoint) != 0;
    level.subdirectories.push_back(std::move(subdirectory));
  } while (platform::FindNext(search, entry));
  platform::FindClose(search);
}

void ListFiles(const WalkedDirectory& dir, const Level& level) {
  if (!level.searchable) return;
  const run::ListSettings& settings = run::Settings();
  unsigned details =
      settings.show_size || settings.show_time ? platform::kSizesAndTimes
                                               : platform::kNamesAndKinds;
  FindEntry entry;
  std::uint32_t error = 0;
  platform::SearchHandle search = platform::FindFirst(
      dir.system, settings.search_pattern_wide, details, entry, error);
  if (search == platform::kNoSearch) {
    if (IsSearchFailure(dir, error))
      run::ReportUnsearchableDirectory(dir.shown, error);
    return;
  }
  std::string shown_name;
  do {
    if (entry.attributes & kNoFile) continue;
    if (SkippedName(entry.name)) continue;
    shown_name = text::Shown(entry.name);
    WriteListingLine(dir, shown_name, entry);
  } while (platform::FindNext(search, entry));
  platform::FindClose(search);
}

// Whether the directory at |system|, the chain's last, is one that the
// walk is already inside: the chain's levels are the leading parts of it.
// Asked only for links, so a tree without links costs no identity query.
bool LeadsBackIntoChain(std::vector<Level>& chain, const WideText& system) {
  platform::FileIdentity target;
  if (!platform::DirectoryIdentity(system, target)) return false;
  for (Level& level : chain) {
    if (!level.identity_asked) {
      level.identity_asked = true;
      level.identity_known = platform::DirectoryIdentity(
          system.substr(0, level.system_length), level.identity);
    }
    if (level.identity_known && level.identity.volume == target.volume &&
        level.identity.file == target.file)
      return true;
  }
  return false;
}

// Makes |dir| the directory |level| stands for again, after a descent.
void ReturnTo(WalkedDirectory& dir, const Level& level) {
  dir.path.resize(level.path_length);
  dir.shown.resize(level.shown_length);
  dir.system.resize(level.system_length);
}

void Descend(WalkedDirectory& dir, const Subdirectory& subdirectory) {
  dir.path.append(subdirectory.name).push_back(u'\\');
  dir.shown.append(subdirectory.shown_name).push_back('\\');
  dir.system.append(subdirectory.name).push_back(u'\\');
}

Level LevelOf(const WalkedDirectory& dir) {
  Level level;
  level.path_length = dir.path.size();
  level.shown_length = dir.shown.size();
  level.system_length = dir.system.size();
  return level;
}

}  // namespace

void ListDirectory(const WideText& base) {
  WalkedDirectory dir = MakeWalkedDirectory(base);
  std::vector<Level> chain;
  chain.push_back(LevelOf(dir));
  ReadSubdirectories(dir, chain.back());
  while (!chain.empty()) {
    Level& top = chain.back();
    if (top.next == top.subdirectories.size()) {
      ReturnTo(dir, top);
      ListFiles(dir, top);
      chain.pop_back();
      continue;
    }
    const Subdirectory& subdirectory = top.subdirectories[top.next++];
    ReturnTo(dir, top);
    Descend(dir, subdirectory);
    if (subdirectory.is_link && LeadsBackIntoChain(chain, dir.system))
      continue;
    chain.push_back(LevelOf(dir));  // |top| is not used past here
    ReadSubdirectories(dir, chain.back());
  }
}

}  // namespace listing
