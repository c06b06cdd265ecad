#include "listing/link_rules.h"

namespace listing {

namespace {

using platform::FileIdentity;
using platform::WideText;

bool Same(const FileIdentity& left, const FileIdentity& right) {
  return left.volume == right.volume && left.file == right.file;
}

bool StartsWith(const WideText& text, const char16_t* prefix) {
  return text.compare(0, std::char_traits<char16_t>::length(prefix), prefix) ==
         0;
}

// The length of |path|'s root, the part no ancestor is shorter than:
// "C:\" or "\\server\share\", after a \\?\, \\?\UNC\ or \\.\ in front;
// 0 when the path has no root of either form.
std::size_t RootLength(const WideText& path) {
  std::size_t start = 0;
  bool unc = false;
  if (StartsWith(path, u"\\\\?\\UNC\\")) {
    start = 8;
    unc = true;
  } else if (StartsWith(path, u"\\\\?\\") || StartsWith(path, u"\\\\.\\")) {
    start = 4;
  } else if (StartsWith(path, u"\\\\")) {
    start = 2;
    unc = true;
  }
  if (!unc) {
    if (path.size() >= start + 3 && path[start + 1] == u':' &&
        path[start + 2] == u'\\')
      return start + 3;
    return 0;
  }
  std::size_t server_end = path.find(u'\\', start);
  if (server_end == WideText::npos) return 0;
  std::size_t share_end = path.find(u'\\', server_end + 1);
  return share_end == WideText::npos ? 0 : share_end + 1;
}

// The paths of the directories above |system| (as SystemPath gives it,
// ending in a backslash), nearest first, down to its root: for
// \\?\C:\a\b\ the paths \\?\C:\a\ and \\?\C:\.
std::vector<WideText> AncestorPaths(const WideText& system) {
  std::vector<WideText> ancestors;
  std::size_t root = RootLength(system);
  if (root == 0) return ancestors;
  std::size_t end = system.size();
  while (end > root) {
    std::size_t slash = system.rfind(u'\\', end - 2);
    if (slash == WideText::npos || slash + 1 < root) break;
    end = slash + 1;
    ancestors.push_back(system.substr(0, end));
  }
  return ancestors;
}

}  // namespace

bool TargetAllowed(LinkRules& rules, const FileIdentity& target) {
  if (target.file == 0 || target.file == 1) return false;
  if (!rules.above_asked) {
    rules.above_asked = true;
    FileIdentity identity;
    if (platform::DirectoryIdentity(rules.base_system, identity))
      rules.above.push_back(identity);
    for (const WideText& ancestor : AncestorPaths(rules.base_system))
      if (platform::DirectoryIdentity(ancestor, identity))
        rules.above.push_back(identity);
  }
  for (const FileIdentity& identity : rules.above)
    if (Same(identity, target)) return false;
  return true;
}

bool IsChainDirectory(ChainIdentity& level, const WideText& system,
                      const FileIdentity& target) {
  if (!level.asked) {
    level.asked = true;
    level.known = platform::DirectoryIdentity(
        system.substr(0, level.system_length), level.identity);
  }
  return level.known && Same(level.identity, target);
}

bool EnterTarget(LinkRules& rules, const FileIdentity& target) {
  return rules.entered.insert({target.volume, target.file}).second;
}

}  // namespace listing
