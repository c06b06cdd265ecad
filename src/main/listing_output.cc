#include "main/listing_output.h"

#include "listing/directory_walk.h"
#include "listing/listed_file.h"
#include "listing/listing_line.h"
#include "run/notice.h"
#include "run/output_writer.h"

namespace program {

namespace {

// How long output gathered into larger writes may be held while the walk
// goes on: a pipe's reader sees the lines of a slow share about as they
// are found, and a local disk's listing still gets pieces of full size.
constexpr double kMostHeldSeconds = 0.1;

}  // namespace

void WriteListing(const run::ListSettings& settings) {
  listing::LineComposer composer;
  listing::WalkSink sink;
  sink.file = [&](const listing::WalkedDirectory& dir,
                  const listing::ListedFile& file) {
    listing::WriteListingLine(settings, dir, file, composer);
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
  // Before the walk sleeps waiting for a reader, whatever is gathered goes
  // out: a reader stuck in a hung directory holds no line back, and a pipe
  // closed meanwhile is found then.
  sink.write_out = [](listing::WalkPause pause) {
    if (pause == listing::WalkPause::kWaitingForReader)
      run::FlushOutput();
    else
      run::FlushOutputHeldFor(kMostHeldSeconds);
  };
  listing::WalkTree(settings.base_dir_wide, settings, sink);
}

}  // namespace program
