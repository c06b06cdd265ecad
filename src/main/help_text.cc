#include "main/help_text.h"

#include "main/failure.h"

namespace program {

void WriteHelp(int) { EndProgram(0); }

}  // namespace program
