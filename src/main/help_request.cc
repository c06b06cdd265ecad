#include "main/help_request.h"

#include <string>

#include "run/parameters.h"
#include "text/byte_text.h"

namespace program {

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The tests, in the order they run on each parameter.
int Classify(const std::string& parameter) {
  if (StartsWith(parameter, "/??") || StartsWith(parameter, "-??") ||
      StartsWith(parameter, "+??"))
    return kDetailedHelp;
  if (parameter == "/?" || parameter == "-?" || parameter == "+?")
    return kQuestionMark;
  std::string lowered = text::ToLowerAnsi(parameter);
  if (lowered == "/help" || lowered == "-help" || lowered == "+help")
    return kHelpWord;
  if (StartsWith(parameter, "??")) return kBareDoubleQuestion;
  if (parameter == "?") return kBareQuestionMark;
  if (lowered == "help") return kBareHelp;
  return kNoHelpRequest;
}

}  // namespace

int ClassifyHelpRequest() {
  int count = run::ParameterCount();
  if (count == 0) return kNoParameters;
  for (int i = 1; i <= count; ++i) {
    int request = Classify(run::ParameterText(i));
    if (request != kNoHelpRequest) return request;
  }
  return kNoHelpRequest;
}

bool IsHelpPath(int request) {
  switch (request) {
    case kNoHelpRequest:
    case kBareHelp:
    case kBareQuestionMark:
    case kBareDoubleQuestion:
    case kNoParameters:
      return false;
    default:
      return true;
  }
}

}  // namespace program
