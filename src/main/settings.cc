/*
 * Keeps the run's one settings object; a reset assigns over it, so references from Settings() stay
 * valid.
 */
#include "main/settings.h"

#include "main/output_writer.h"
#include "main/parameters.h"

namespace program {

namespace {
ListSettings settings;
}  // namespace

ListSettings& Settings() { return settings; }

void ResetRunState() {
  settings = ListSettings();
  ResetParameters();
  ResetOutputWriter();
}

}  // namespace program
