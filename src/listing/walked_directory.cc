/*
 * Derives the shown and system spellings from one path, so all three name the same directory.
 */
#include "listing/walked_directory.h"

#include "text/wide_text.h"

namespace listing {

WalkedDirectory MakeWalkedDirectory(const platform::WideText& path) {
  WalkedDirectory directory;
  directory.path = path;
  directory.shown = text::Shown(path);
  directory.system = platform::SystemPath(path);
  return directory;
}

}  // namespace listing
