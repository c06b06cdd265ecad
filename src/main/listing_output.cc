#include "main/listing_output.h"

#include "listing/directory_walk.h"
#include "listing/listing_line.h"
#include "run/notice.h"

namespace program {

void WriteListing(const run::ListSettings& settings) {
  listing::LineComposer composer;
  listing::WalkSink sink;
  sink.file = [&](const listing::WalkedDirectory& dir,
                  const platform::FindEntry& entry,
                  const std::string& shown_name) {
    listing::WriteListingLine(settings, dir, shown_name, entry, composer);
  };
  // The notice writes out the lines listed so far first, so the two
  // streams stay in order on one screen.
  sink.unsearchable = [](const listing::WalkedDirectory& dir,
                         std::uint32_t error) {
    run::ReportUnsearchableDirectory(dir.shown, error);
  };
  // A file whose status could not be read gets the same notice, naming
  // the file: the rest of its directory is listed.
  sink.unreadable_file = [](const listing::WalkedDirectory& dir,
                            const std::string& shown_name,
                            std::uint32_t error) {
    run::ReportUnsearchableDirectory(dir.shown + shown_name, error);
  };
  listing::WalkTree(settings.base_dir_wide, settings, sink);
}

}  // namespace program
