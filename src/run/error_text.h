// Text for standard error, made of parts in different code pages (the
// Japanese texts in 932, a path in the ANSI code page), written in one go.
#ifndef DIRSWEEP_RUN_ERROR_TEXT_H_
#define DIRSWEEP_RUN_ERROR_TEXT_H_

#include <string>
#include <vector>

#include "platform/platform.h"

namespace run {

struct TextPart {
  std::string text;
  platform::CodePage code_page;
};
using TextParts = std::vector<TextPart>;

// The parts' bytes one after the other.
std::string JoinedBytes(const TextParts& parts);

// Writes |parts| to standard error. When it is a console (decided on its
// own handle, whatever standard output is) each part is decoded by its
// code page; otherwise the joined bytes go as they are, converted from the
// ANSI to the OEM code page when |to_oem|. Whether all of it was written.
bool WriteErrorText(const TextParts& parts, bool to_oem);

}  // namespace run

#endif  // DIRSWEEP_RUN_ERROR_TEXT_H_
