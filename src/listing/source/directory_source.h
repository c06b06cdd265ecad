// The source of the walk's directories: it owns the chain of directories
// read from the base down to where the walk stands (their contents, their
// places in the walk's order, the next subdirectory of each, what each
// holds open, the bytes their files hold), decides the file budget once
// for the walk's own reads and the readers' alike, holds directories open
// by its depth rule, recovers when descriptors run out, and reads ahead on
// reader threads where it runs any. The walk only pulls: the base, the
// next subdirectory of the directory it stands in, entering it, leaving a
// directory with its files. Serial or with readers, one code path.
#ifndef DIRSWEEP_LISTING_SOURCE_DIRECTORY_SOURCE_H_
#define DIRSWEEP_LISTING_SOURCE_DIRECTORY_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "listing/directory_read.h"
#include "platform/platform.h"

namespace listing {

struct DirectorySource;

// What a source reads, and how.
struct SourceOptions {
  ReadRequest request;
  // Reader threads: >= 0 that many (0: every directory is read on the
  // walk's thread), -1 as many as the reader rule decides, from none up.
  int readers = -1;
  // The most that the files held for the chain's directories take.
  std::size_t file_budget = 0;
  // Called, if set, each time the walk is about to sleep until a reader
  // answers; what it throws leaves the call that was waiting.
  std::function<void()> before_sleep;
};

// A source; its readers stop when it goes, however the walk ends, and
// none is waited for.
using SourceHandle =
    std::unique_ptr<DirectorySource, void (*)(DirectorySource*)>;

// A source that reads by |options|, its chain empty.
SourceHandle OpenSource(const SourceOptions& options);

// Reads the base |system| (as SystemPath gives it), the first directory
// of the chain, which the walk then stands in.
void EnterBase(DirectorySource& source, const platform::WideText& system);

// The next subdirectory of the directory the walk stands in, the chain's
// last, which EnterSubdirectory then enters; null once each was given,
// and the walk leaves the directory. Valid until the next call here.
const Subdirectory* NextSubdirectory(DirectorySource& source);

// What entering a subdirectory gave.
struct Entered {
  // Whether the walk stands in it now: false where it was passed over
  // (hidden or system by its own listing) or a link not entered.
  bool entered = false;
  // Where a link led to it: the identity of the directory opened, which
  // the link rules decided on.
  bool by_identity = false;
  platform::FileIdentity identity;
};

// Enters the subdirectory NextSubdirectory gave last, at |system| (its
// system path): as a directory where it was listed as none and still is
// none, otherwise as a link, decided on by |admit_link| with the identity
// of the directory opened. Entered, it becomes the chain's last.
Entered EnterSubdirectory(DirectorySource& source,
                          const platform::WideText& system,
                          const platform::AdmitDirectory& admit_link);

// The files of the directory the walk stands in, at |system|, that match
// the request: those held since it was read, or else searched for again.
// |error| gets the code of the notice the directory has earned, or 0: the
// error that made it unsearchable, or the one that broke its listing off.
// Valid until LeaveDirectory.
const HeldFiles& FilesOfDirectory(DirectorySource& source,
                                  const platform::WideText& system,
                                  std::uint32_t& error);

// Leaves the directory the walk stands in: the chain's last goes. Where
// the chain is then empty, checks (where checks are compiled in) that
// nothing is left read ahead.
void LeaveDirectory(DirectorySource& source);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_SOURCE_DIRECTORY_SOURCE_H_
