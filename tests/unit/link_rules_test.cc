// Which links the walk enters: never one to the base or to a directory
// above it, climbing to the root of the base's path form and no further.
#include "listing/link_rules.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "listing/directory_walk.h"
#include "run/settings.h"
#include "text/byte_text.h"
#include "text/wide_text.h"

namespace {

using Lines = std::vector<std::string>;

// The files the walk of |base| lists, as their paths below it.
Lines Walk(const std::u16string& base) {
  run::ListSettings settings;
  settings.reader_threads = 0;
  Lines received;
  listing::WalkSink sink;
  sink.file = [&](const listing::WalkedDirectory& dir,
                  const listing::ListedFile& file) {
    const std::string shown_name = fake::ShownOf(file);
    received.push_back(text::Shown(dir.path.substr(base.size())) +
                       shown_name);
  };
  sink.unsearchable = [&](const listing::WalkedDirectory& dir,
                          std::uint32_t error) {
    received.push_back("notice " + dir.shown + " " + std::to_string(error));
  };
  listing::WalkTree(base, settings, sink);
  return received;
}

TEST(LinkRulesTest, LinksToTheBaseOrAboveItAreNotEnteredWhateverItsRoot) {
  struct Case {
    const char* name;
    std::u16string base;  // ending in one backslash
    const char* link;     // where base\l leads
    Lines lines;
  } cases[] = {
      {"the base", u"C:\\t\\sub\\", "C:\\t\\sub", {"f.txt"}},
      {"its parent", u"C:\\t\\sub\\", "C:\\t", {"f.txt"}},
      {"the drive's root", u"C:\\t\\sub\\", "C:", {"f.txt"}},
      {"a directory beside", u"C:\\t\\sub\\", "C:\\t\\other",
       {"l\\other.txt", "f.txt"}},
      {"the share", u"\\\\?\\UNC\\srv\\share\\sub\\", "UNC\\srv\\share",
       {"f.txt"}},
      // A server is no directory above its shares: the climb ends at the
      // share, so a link to the server is entered (once).
      {"the server", u"\\\\?\\UNC\\srv\\share\\sub\\", "UNC\\srv",
       {"l\\share\\sub\\f.txt", "l\\s.txt", "f.txt"}},
  };
  for (const Case& c : cases) {
    fake::Reset();
    text::InitializeLeadBytes();
    std::string base = fake::Ansi(c.base);
    if (base.compare(0, 4, "\\\\?\\") == 0) base = base.substr(4);
    fake::AddFile(base + "f.txt");
    fake::AddFile("C:\\t\\other\\other.txt");
    fake::AddFile("UNC\\srv\\s.txt");
    fake::AddLink(base + "l", c.link);
    EXPECT_EQ(Walk(c.base), c.lines) << c.name;
  }
}

}  // namespace
