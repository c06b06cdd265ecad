// Which links to directories the walk enters: each linked directory at
// most once a run, and never one the walk is already inside or above.
#ifndef DIRSWEEP_LISTING_LINK_RULES_H_
#define DIRSWEEP_LISTING_LINK_RULES_H_

#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace listing {

// The identities the rules compare with, asked for only once a link is
// met, so a tree without links costs no identity query.
struct LinkRules {
  platform::WideText base_system;  // the base, as SystemPath gives it
  bool above_asked = false;
  // The base and each of its ancestors whose identity is known.
  std::vector<platform::FileIdentity> above;
  // The targets of the links entered so far.
  std::set<std::pair<std::uint64_t, std::uint64_t>> entered;
};

// One directory on the walk's chain below the base, its identity asked
// for the first time it is needed.
struct ChainIdentity {
  std::size_t system_length = 0;  // its system path's length
  bool asked = false;
  bool known = false;
  platform::FileIdentity identity;
};

// The walk enters the directory |target| that the link at |system| led
// to (its identity taken from the directory opened) when TargetAllowed,
// no directory of the walk's chain below the base (the directories from
// the base's first subdirectory down to the link's parent, their paths
// the leading parts of |system|) IsChainDirectory, and EnterTarget takes
// it.

// Whether a link that led to |target| may be entered: false where the
// identity tells nothing (0 or 1, as Wine gives for its pseudo file
// systems, Z:\proc and Z:\sys, behind which a link could lead anywhere, a
// loop among them) or is that of the base or an ancestor of the base.
bool TargetAllowed(LinkRules& rules, const platform::FileIdentity& target);
// Whether |target| is the chain's directory |level| on the way to
// |system|, its identity asked for the first time it is needed.
bool IsChainDirectory(ChainIdentity& level, const platform::WideText& system,
                      const platform::FileIdentity& target);
// Records |target| as entered; false when a link to it was entered before.
bool EnterTarget(LinkRules& rules, const platform::FileIdentity& target);

}  // namespace listing

#endif  // DIRSWEEP_LISTING_LINK_RULES_H_
