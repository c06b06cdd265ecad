#include "run/settings.h"

#include "run/output_writer.h"
#include "run/parameters.h"

namespace run {

namespace {
ListSettings settings;
}  // namespace

ListSettings& Settings() { return settings; }

void ResetRunState() {
  settings = ListSettings();
  ResetParameters();
  ResetOutputWriter();
}

}  // namespace run
