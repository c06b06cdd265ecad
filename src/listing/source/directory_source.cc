#include "listing/source/directory_source.h"

#include <type_traits>
#include <utility>
#include <vector>

#include "listing/source/read_ahead.h"
#include "listing/source/walk_place.h"
#include "text/wide_text.h"

namespace listing {

namespace {

using platform::WideText;

// A reader's read holds its files within this part of the walk's budget,
// and beyond it within what the readers share, so that all that readers
// hold stays bounded; one with more files than both give is searched
// again for them when the walk gets there.
constexpr std::size_t kReadersShareOfBudget = 8;
// What the readers share: two of them may each hold a directory of the
// walk's whole budget.
constexpr std::size_t kSharedBudgets = 2;

// One directory of the chain, from the base down to where the walk
// stands.
struct Level {
  // Made with its content moved in, not made empty and assigned.
  Level(std::size_t system_length, const char16_t* name,
        std::size_t name_size, Place place, DirectoryContent&& content)
      : system_length(system_length),
        name(name),
        name_size(name_size),
        place(std::move(place)),
        content(std::move(content)) {}

  std::size_t system_length = 0;  // its system path's, a part of the walk's
  // Its own name, in its parent's content, which stays where it is while
  // the chain holds it; none for the base.
  const char16_t* name = nullptr;
  std::size_t name_size = 0;
  Place place;                    // its place in the walk's order
  DirectoryContent content;
  std::size_t next = 0;  // the next subdirectory to give
  HeldFiles found;  // its files searched for again as the walk leaves it
};
// The readers' cursors point into a level's subdirectories: the chain
// moves its levels as it grows, which must keep them where they are.
static_assert(std::is_nothrow_move_constructible<Level>::value,
              "a level moves without copying its subdirectories");

}  // namespace

struct DirectorySource {
  DirectorySource() : ahead(nullptr, nullptr) {}

  ReadRequest request;
  std::size_t file_budget = 0;
  std::size_t held = 0;  // what the chain's files take of |file_budget|
  std::function<void()> before_sleep;
  std::vector<Level> chain;
  ReadAheadHandle ahead;
  WideText name;  // room for the name of the directory read
};

namespace {

// What the chain has room for: a read of the walk's own holds no more,
// and a directory read ahead keeps its files only within it.
std::size_t Room(const DirectorySource& source) {
  return source.file_budget - source.held;
}

// Leaves |content| its files only where the chain has room for them;
// otherwise they are searched for again when the walk comes back.
void KeepWithinRoom(const DirectorySource& source, DirectoryContent& content) {
  if (content.file_bytes > Room(source)) DropHeldFiles(content);
}

// The directory read again by its path alone, holding nothing, after its
// read found no descriptor left: the read-ahead gives back its
// descriptors and runs no reader from now on, and the chain's
// directories give back their holds.
DirectoryContent ReadAgainByPath(DirectorySource& source,
                                 const WideText& system, const WideText& name,
                                 bool refuse_link,
                                 const platform::AdmitDirectory* admit) {
  GiveBackDescriptors(*source.ahead);
  for (Level& level : source.chain) level.content.held.hold.reset();
  return ReadDirectory(system, name, source.request, Room(source), HeldAbove(),
                       false, refuse_link, admit);
}

// The readers started while the walk stood in the chain's directories,
// read while nothing was made pending: what is left of their
// subdirectories becomes the readers' work too, so that a wide directory
// on a server is read ahead past where the readers started, not only
// below it.
void AnnounceChain(DirectorySource& source, const WideText& system) {
  for (const Level& level : source.chain)
    AnnounceFrom(*source.ahead, system.substr(0, level.system_length),
                 level.place, level.content, level.next);
}

// Makes |content|, read at |system| as the |name_size| units at |name|
// (which stay where they are while it is on the chain) and |place|, the
// chain's last.
void Push(DirectorySource& source, const WideText& system,
          const char16_t* name, std::size_t name_size, Place place,
          DirectoryContent&& content) {
  KeepWithinRoom(source, content);
  source.held += content.file_bytes;
  source.chain.emplace_back(system.size(), name, name_size, std::move(place),
                            std::move(content));
}

void Close(DirectorySource* source) { delete source; }

}  // namespace

SourceHandle OpenSource(const SourceOptions& options) {
  SourceHandle source(new DirectorySource, Close);
  source->request = options.request;
  source->file_budget = options.file_budget;
  source->before_sleep = options.before_sleep;
  ReaderFileBytes files;
  files.share = options.file_budget / kReadersShareOfBudget;
  files.pool = kSharedBudgets * options.file_budget;
  files.most_a_read = options.file_budget;
  source->ahead = StartReadAhead(options.request,
                                 ReaderCount{options.readers}, files);
  return source;
}

void EnterBase(DirectorySource& source, const WideText& system) {
  DirectoryContent content =
      TakeDirectory(*source.ahead, system, WideText(), Place(), {}, false,
                    nullptr, Room(source), source.before_sleep);
  if (content.error == platform::kErrorTooManyOpenFiles)
    content = ReadAgainByPath(source, system, WideText(), false, nullptr);
  Push(source, system, nullptr, 0, Place(), std::move(content));
}

const Subdirectory* NextSubdirectory(DirectorySource& source) {
  Level& top = source.chain.back();
  if (top.next == top.content.subdirectories.size()) return nullptr;
  return &top.content.subdirectories[top.next++];
}

Entered EnterSubdirectory(DirectorySource& source, const WideText& system,
                          const platform::AdmitDirectory& admit_link) {
  Entered entered;
  std::size_t index = source.chain.back().next - 1;
  const Subdirectory& subdirectory =
      source.chain.back().content.subdirectories[index];
  bool is_link = subdirectory.is_link;
  WideText& name = source.name;
  name.assign(subdirectory.name, subdirectory.name_size);
  Place place = PlaceBelow(source.chain.back().place, index);
  bool readers_before = ReaderThreadsStarted(*source.ahead) > 0;
  DirectoryContent content = TakeDirectory(
      *source.ahead, system, name, place, source.chain.back().content.held,
      !is_link, is_link ? &admit_link : nullptr, Room(source),
      source.before_sleep);
  if (!readers_before && ReaderThreadsStarted(*source.ahead) > 0)
    AnnounceChain(source, system);
  if (content.became_link) {
    // Made a link since its parent was listed: the link rules decide,
    // as for any link.
    is_link = true;
    content = TakeDirectory(*source.ahead, system, name, place,
                            source.chain.back().content.held, false,
                            &admit_link, Room(source), source.before_sleep);
  }
  if (content.error == platform::kErrorTooManyOpenFiles)
    content = ReadAgainByPath(source, system, name, !is_link,
                              is_link ? &admit_link : nullptr);
  if (content.passed_over || content.became_link || content.not_admitted)
    return entered;
  entered.entered = true;
  // Its identity is that of the directory opened, not the path's.
  entered.by_identity = content.admitted;
  entered.identity = content.identity;
  Push(source, system, subdirectory.name, subdirectory.name_size,
       std::move(place), std::move(content));
  return entered;
}

const HeldFiles& FilesOfDirectory(DirectorySource& source,
                                  const WideText& system,
                                  std::uint32_t& error) {
  Level& level = source.chain.back();
  DirectoryContent& content = level.content;
  error = content.error;
  if (error != 0) {
    level.found = HeldFiles();
    return level.found;
  }
  if (content.files_read) {
    error = content.broken_off;
    return content.files;
  }
  source.name.assign(level.name, level.name_size);
  std::uint32_t files_error =
      SearchFiles(system, source.name, source.request, content, level.found);
  error = content.broken_off ? content.broken_off : files_error;
  return level.found;
}

void LeaveDirectory(DirectorySource& source) {
  Level& level = source.chain.back();
  DoneWithDirectory(*source.ahead, level.place);
  source.held -= level.content.file_bytes;
  KeepContentStorage(std::move(level.content));
  source.chain.pop_back();
  if (source.chain.empty()) CheckDrained(*source.ahead);
}

}  // namespace listing
