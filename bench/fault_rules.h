// The rules by which latencyfs fails a request, never answers it, or shows
// a directory as a link, so that tests can meet a disk that cannot read a
// place, a share that hangs, or a tree changed between two requests.
//
// A rule is KINDS:PATTERN:ACTION.
//   KINDS    request kinds, comma-separated, as latencyfs counts them
//            (lookup, getattr, readlink, opendir, readdir, ...), or "*"
//   PATTERN  a shell pattern (fnmatch, "*" crossing "/") matched against
//            the path below the mirrored source, "/" for its root and
//            "/a/b" below it; for a lookup, the path of the name looked up
//   ACTION   an errno name (EIO, ENOENT, EACCES, ESTALE, ...) or number:
//            the request fails with it;
//            "hang": the request is never answered (the client waits until
//            the file system is unmounted or aborted);
//            "link=TARGET": a lookup or status query of the path answers a
//            symbolic link to TARGET (a readlink gives TARGET), whatever
//            the source holds there; its parent's listing still shows the
//            source's own entry (a directory, say).
// The first rule that matches decides; a request no rule matches is
// answered from the source.
#ifndef DIRSWEEP_BENCH_FAULT_RULES_H_
#define DIRSWEEP_BENCH_FAULT_RULES_H_

#include <string>

namespace fault_rules {

enum class Action { kAnswer, kFail, kHang, kLink };

struct Decision {
  Action action = Action::kAnswer;
  int error = 0;            // with kFail
  std::string link_target;  // with kLink
};

// Adds the rule TEXT; false, with PROBLEM saying why, when it is not one.
bool Add(const std::string& text, std::string& problem);

// Whether any rule was added.
bool Any();

// What to do with a request of KIND (a kind's name) on PATH.
Decision Decide(const char* kind, const std::string& path);

}  // namespace fault_rules

#endif  // DIRSWEEP_BENCH_FAULT_RULES_H_
