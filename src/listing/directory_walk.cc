#include "listing/directory_walk.h"

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "listing/directory_read.h"
#include "listing/link_rules.h"
#include "listing/read_ahead.h"
#include "text/wide_text.h"

namespace listing {

namespace {

using platform::FindEntry;
using platform::WideText;

// One directory on the chain from the base down to where the walk stands.
// Its spellings are the first |*_length| units of the walk's current
// directory, so a deep chain holds each name once, not once per level.
struct Level {
  std::size_t path_length = 0;
  std::size_t shown_length = 0;
  std::size_t system_length = 0;
  WideText name;  // its own name as the system has it; empty for the base
  Place place;    // its place in the walk's order, for the readers
  DirectoryContent content;
  std::size_t next = 0;  // the next subdirectory to enter
  ChainIdentity identity;  // for the link rules; the base's is not asked
};
// The readers' cursors point into a level's subdirectories: the chain
// moves its levels as it grows, which must keep them where they are.
static_assert(std::is_nothrow_move_constructible<Level>::value,
              "a level moves without copying its subdirectories");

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
  dir.path.append(subdirectory.path_name).push_back(u'\\');
  dir.shown.append(subdirectory.shown_name).push_back('\\');
  dir.system.append(subdirectory.name).push_back(u'\\');
}

Level LevelOf(const WalkedDirectory& dir, const WideText& name) {
  Level level;
  level.path_length = dir.path.size();
  level.shown_length = dir.shown.size();
  level.system_length = dir.system.size();
  level.name = name;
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

// Hands a file to the sink: as a line, or where its status could not be
// read, as a notice of its own.
void HandFile(const WalkedDirectory& dir, const FindEntry& entry,
              const std::string& shown_name, const WalkSink& sink) {
  if (entry.status_error != 0)
    sink.unreadable_file(dir, shown_name, entry.status_error);
  else
    sink.file(dir, entry, shown_name);
}

// Hands the files of the directory |level| stands for to the sink, then
// the notice it has earned, if any: one a directory at most.
void FinishDirectory(const WalkedDirectory& dir, Level& level,
                     const ReadRequest& request, const WalkSink& sink) {
  std::uint32_t error = level.content.error;
  if (error == 0) {
    std::uint32_t files_error = 0;
    if (level.content.files_read) {
      const HeldFiles& held = level.content.files;
      FindEntry entry;
      std::string shown_name;
      for (std::size_t i = 0; i < held.files.size(); ++i) {
        Unhold(held, i, entry, shown_name);
        HandFile(dir, entry, shown_name, sink);
      }
    } else {
      files_error =
          SearchFiles(dir.system, level.name, request,
                      [&](FindEntry& entry) {
                        HandFile(dir, entry, text::Shown(entry.name), sink);
                      },
                      level.content);
    }
    error = level.content.broken_off ? level.content.broken_off : files_error;
  }
  if (error != 0) sink.unsearchable(dir, error);
}

// Leaves |content| its files only where the chain's budget has room for
// them; otherwise they are searched for again when the walk comes back.
void KeepWithinBudget(DirectoryContent& content, std::size_t room) {
  if (content.file_bytes > room) DropHeldFiles(content);
}

// The directory read again by its path alone, holding nothing, after its
// read found no descriptor left: the read-ahead and the chain have given
// theirs back.
DirectoryContent ReadAgainByPath(ReadAhead& ahead, std::vector<Level>& chain,
                                 const WideText& system, const WideText& name,
                                 const ReadRequest& request,
                                 std::size_t file_budget, bool refuse_link,
                                 const platform::AdmitDirectory* admit) {
  GiveBackDescriptors(ahead);
  for (Level& level : chain) level.content.held.hold.reset();
  return ReadDirectory(system, name, request, file_budget, HeldAbove(), false,
                       refuse_link, admit);
}

// The readers started while the walk stood in the chain's directories,
// read while nothing was made pending: what is left of their
// subdirectories becomes the readers' work too, so that a wide directory
// on a server is read ahead past where the readers started, not only
// below it.
void AnnounceChain(ReadAhead& ahead, const std::vector<Level>& chain,
                   const WideText& system) {
  for (const Level& level : chain)
    AnnounceFrom(ahead, system.substr(0, level.system_length), level.place,
                 level.content, level.next);
}

}  // namespace

void WalkTree(const WideText& base, const run::ListSettings& settings,
              const WalkSink& sink, std::size_t held_files_budget) {
  ReadRequest request = RequestOf(settings);
  // Stopped however the walk ends, a failed write too, without waiting
  // for a reader.
  ReadAheadHandle ahead = StartReadAhead(
      request, ReaderCount{settings.reader_threads}, held_files_budget);
  // The sink is told where the walk pauses, before it sleeps for a reader
  // and as it takes each directory, to write out what it has gathered: a
  // closed pipe is then found while a reader hangs, and a pipe's reader
  // does not wait for a slow share's reads to fill a piece.
  std::function<void()> before_sleep;
  if (sink.write_out)
    before_sleep = [&sink] { sink.write_out(WalkPause::kWaitingForReader); };
  WalkedDirectory dir = MakeWalkedDirectory(base);
  LinkRules links;
  links.base_system = dir.system;
  std::size_t held = 0;                   // what the chain's files take
  std::vector<Level> chain;
  chain.push_back(LevelOf(dir, WideText()));
  // A link is decided on by the directory it led to, once opened.
  const platform::AdmitDirectory admit_link =
      [&](const platform::FileIdentity& opened) {
        return AdmitsLink(links, chain, dir.system, opened);
      };
  chain.back().content = TakeDirectory(*ahead, dir.system, WideText(),
                                       Place(), {}, false, nullptr,
                                       before_sleep);
  if (chain.back().content.error == platform::kErrorTooManyOpenFiles)
    chain.back().content =
        ReadAgainByPath(*ahead, chain, dir.system, WideText(), request,
                        held_files_budget, false, nullptr);
  KeepWithinBudget(chain.back().content, held_files_budget);
  held += chain.back().content.file_bytes;
  while (!chain.empty()) {
    Level& top = chain.back();
    if (top.next == top.content.subdirectories.size()) {
      ReturnTo(dir, top);
      FinishDirectory(dir, top, request, sink);
      LeaveDirectory(*ahead, top.place);
      held -= top.content.file_bytes;
      chain.pop_back();
      continue;
    }
    std::size_t index = top.next++;
    const Subdirectory& subdirectory = top.content.subdirectories[index];
    Place place = PlaceBelow(top.place, index);
    ReturnTo(dir, top);
    Descend(dir, subdirectory);
    bool is_link = subdirectory.is_link;
    WideText name = subdirectory.name;
    if (sink.write_out) sink.write_out(WalkPause::kNextDirectory);
    bool readers_before = ReadersStarted(*ahead) > 0;
    DirectoryContent content =
        TakeDirectory(*ahead, dir.system, name, place, top.content.held,
                      !is_link, is_link ? &admit_link : nullptr,
                      before_sleep);
    if (!readers_before && ReadersStarted(*ahead) > 0)
      AnnounceChain(*ahead, chain, dir.system);
    if (content.became_link) {
      // Made a link since its parent was listed: the link rules decide,
      // as for any link.
      is_link = true;
      content = TakeDirectory(*ahead, dir.system, name, place,
                              chain.back().content.held, false, &admit_link,
                              before_sleep);
    }
    if (content.error == platform::kErrorTooManyOpenFiles)
      content = ReadAgainByPath(*ahead, chain, dir.system, name, request,
                                held_files_budget - held, !is_link,
                                is_link ? &admit_link : nullptr);
    if (content.passed_over || content.became_link || content.not_admitted)
      continue;
    chain.push_back(LevelOf(dir, name));  // |top| is not used past here
    chain.back().place = std::move(place);
    chain.back().content = std::move(content);
    if (chain.back().content.admitted) {
      // Its identity is that of the directory opened, not the path's.
      ChainIdentity& identity = chain.back().identity;
      identity.asked = identity.known = true;
      identity.identity = chain.back().content.identity;
    }
    KeepWithinBudget(chain.back().content, held_files_budget - held);
    held += chain.back().content.file_bytes;
  }
  CheckDrained(*ahead);
}

}  // namespace listing
