#include "run/settings.h"

#include "run/notice.h"
#include "run/output_writer.h"
#include "run/parameters.h"
#include "text/wide_text.h"

namespace run {

namespace {
ListSettings settings;
}  // namespace

ListSettings& Settings() { return settings; }

void ResetRunState() {
  settings = ListSettings();
  ResetParameters();
  ResetOutputWriter();
  ResetNotices();
  // /U switches what is shown to UTF-8 for the run.
  text::SetShownEncoding(text::ShownEncoding::kAnsi);
}

}  // namespace run
