#include "listing/directory_walk.h"

#include <cstdint>
#include <string>
#include <vector>

#include "listing/link_rules.h"
#include "listing/source/directory_source.h"

namespace listing {

namespace {

using platform::WideText;

// One directory on the chain from the base down to where the walk stands,
// as the walk knows it: its spellings are the first |*_length| units of
// the walk's current directory, so a deep chain holds each name once, not
// once per level; its identity is for the link rules.
struct Level {
  std::size_t path_length = 0;
  std::size_t shown_length = 0;
  std::size_t system_length = 0;
  ChainIdentity identity;  // the base's is not asked
};

ReadRequest RequestOf(const run::ListSettings& settings) {
  ReadRequest request;
  request.pattern = settings.search_pattern_wide;
  request.file_details = settings.show_size || settings.show_time
                             ? platform::kSizesAndTimes
                             : platform::kNamesAndKinds;
  request.files_with_subdirectories =
      platform::PatternMatchesByName(request.pattern);
  request.own_attributes = platform::AttributesCostARequestEach();
  request.every_name = request.pattern == u"*" || request.pattern == u"*.*";
  return request;
}

// Makes |dir| the directory |level| stands for again, after a descent.
void ReturnTo(WalkedDirectory& dir, const Level& level) {
  dir.path.resize(level.path_length);
  dir.shown.resize(level.shown_length);
  dir.system.resize(level.system_length);
}

void Descend(WalkedDirectory& dir, const Subdirectory& subdirectory) {
  dir.path.append(subdirectory.path_name, subdirectory.path_size)
      .push_back(u'\\');
  dir.shown.append(subdirectory.shown_name, subdirectory.shown_size)
      .push_back('\\');
  dir.system.append(subdirectory.name, subdirectory.name_size)
      .push_back(u'\\');
}

Level LevelOf(const WalkedDirectory& dir) {
  Level level;
  level.path_length = dir.path.size();
  level.shown_length = dir.shown.size();
  level.system_length = dir.system.size();
  level.identity.system_length = dir.system.size();
  return level;
}

// Whether the walk enters |opened|, the directory that the link at
// |system| below the chain led to: it is neither the base nor above it,
// nor a directory of the chain, nor a link's entered before.
bool AdmitsLink(LinkRules& links, std::vector<Level>& chain,
                const WideText& system, const platform::FileIdentity& opened) {
  if (!TargetAllowed(links, opened)) return false;
  for (std::size_t level = 1; level < chain.size(); ++level)
    if (IsChainDirectory(chain[level].identity, system, opened)) return false;
  return EnterTarget(links, opened);
}

// Hands the files of the directory the walk stands in to the sink, each
// as a line, or where its status could not be read, as a notice of its
// own; then leaves the directory, with a notice where it earned one.
void HandFiles(DirectorySource& source, const WalkedDirectory& dir,
               const WalkSink& sink) {
  std::uint32_t error = 0;
  const HeldFiles& files = FilesOfDirectory(source, dir.system, error);
  for (std::size_t i = 0; i < files.files.size(); ++i) {
    ListedFile file = ListedFileOf(files, i);
    if (std::uint32_t status_error = StatusErrorOf(files, i))
      sink.unreadable_file(dir, std::string(file.shown, file.shown_size),
                           status_error);
    else
      sink.file(dir, file);
  }
  LeaveDirectory(source);
  if (error != 0) sink.unsearchable(dir, error);
}

}  // namespace

void WalkTree(const WideText& base, const run::ListSettings& settings,
              const WalkSink& sink, std::size_t held_files_budget) {
  SourceOptions options;
  options.request = RequestOf(settings);
  options.readers = settings.reader_threads;
  options.file_budget = held_files_budget;
  // The sink is told where the walk pauses, before it sleeps for a reader
  // and as it takes each directory, to write out what it has gathered: a
  // closed pipe is then found while a reader hangs, and a pipe's reader
  // does not wait for a slow share's reads to fill a piece.
  if (sink.write_out)
    options.before_sleep = [&sink] {
      sink.write_out(WalkPause::kWaitingForReader);
    };
  // Stopped however the walk ends, a failed write too, without waiting
  // for a reader.
  SourceHandle source = OpenSource(options);
  WalkedDirectory dir = MakeWalkedDirectory(base);
  LinkRules links;
  links.base_system = dir.system;
  std::vector<Level> chain;
  // A link is decided on by the directory it led to, once opened.
  const platform::AdmitDirectory admit_link =
      [&](const platform::FileIdentity& opened) {
        return AdmitsLink(links, chain, dir.system, opened);
      };
  EnterBase(*source, dir.system);
  chain.push_back(LevelOf(dir));
  while (!chain.empty()) {
    ReturnTo(dir, chain.back());
    const Subdirectory* subdirectory = NextSubdirectory(*source);
    if (!subdirectory) {
      HandFiles(*source, dir, sink);
      chain.pop_back();
      continue;
    }
    Descend(dir, *subdirectory);
    if (sink.write_out) sink.write_out(WalkPause::kNextDirectory);
    Entered entered = EnterSubdirectory(*source, dir.system, admit_link);
    if (!entered.entered) continue;
    chain.push_back(LevelOf(dir));
    if (entered.by_identity) {
      // Its identity is that of the directory opened, not the path's.
      ChainIdentity& identity = chain.back().identity;
      identity.asked = identity.known = true;
      identity.identity = entered.identity;
    }
  }
}

}  // namespace listing
