// The walk of a directory tree: each directory's subdirectories first, each
// subtree as its directory is met, then the directory's own files.
#ifndef DIRSWEEP_LISTING_DIRECTORY_WALK_H_
#define DIRSWEEP_LISTING_DIRECTORY_WALK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "listing/listed_file.h"
#include "listing/walked_directory.h"
#include "platform/platform.h"
#include "run/settings.h"

namespace listing {

// Where the walk may stand a while, for the sink to write out what it has
// gathered meanwhile.
enum class WalkPause {
  kWaitingForReader,  // about to sleep until a reader answers
  kNextDirectory,     // about to take the next directory, perhaps to read it
};

// Where the walk hands what it finds, in the listing's order. The walk
// itself writes nothing.
struct WalkSink {
  // A file that matches the search pattern, found in |dir|, with the data
  // its directory's search returned; its name in ShowableName's form, and
  // as shown (worked out on a reader thread where it could be).
  std::function<void(const WalkedDirectory& dir, const ListedFile& file)>
      file;
  // A directory that exists but could not be searched, or whose listing
  // broke off after the files already given, with the system's error.
  std::function<void(const WalkedDirectory& dir, std::uint32_t error)>
      unsearchable;
  // A file of |dir| that matches the search pattern but whose status
  // could not be read, with the system's error; the other files are
  // handed on as ever.
  std::function<void(const WalkedDirectory& dir, const std::string& shown_name,
                     std::uint32_t error)>
      unreadable_file;
  // The walk pauses (optional): the sink writes out what it has gathered,
  // so that it is not held while the walk waits for a reader, nor for
  // long while it reads; a failure it raises ends the walk.
  std::function<void(WalkPause pause)> write_out;
};

// The most that the files held for the directories of the walk's chain
// may take, while their subdirectories are walked.
constexpr std::size_t kHeldFilesBudget = 4u << 20;

// Walks |base| (absolute, ending in one backslash) and hands each file
// that matches the settings' search pattern to |sink|. Hidden and system
// directories, and names beginning with a full stop, are passed over; a
// link is entered by the link rules (link_rules.h). Each directory is read
// once where one listing gives its subdirectories and files alike, its
// files held within |held_files_budget| bytes for the whole chain. No search is open
// while the walk descends, and its levels are on the heap, so only the
// system's path limit bounds its depth.
void WalkTree(const platform::WideText& base,
              const run::ListSettings& settings, const WalkSink& sink,
              std::size_t held_files_budget = kHeldFilesBudget);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_DIRECTORY_WALK_H_
