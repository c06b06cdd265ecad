/*
 * Sorts the parameters into help requests and look-alikes that do not lead to the help. One
 * parameter is tested at a time and the first match ends the scan: "help /?" stops at the bare
 * word, so IsHelpPath answers false.
 */
#include "main/help_request.h"

#include <string>

#include "run/parameters.h"
#include "text/byte_text.h"

namespace program {

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
  // A text shorter than the prefix, even an empty one, compares unequal.
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The tests, in the order they run on each parameter.
HelpRequest Classify(const std::string& parameter) {
  if (StartsWith(parameter, "/??") || StartsWith(parameter, "-??") ||
      StartsWith(parameter, "+??"))
    return HelpRequest::kDetailedHelp;
  if (parameter == "/?" || parameter == "-?" || parameter == "+?")
    return HelpRequest::kQuestionMark;
  std::string lowered = text::ToLowerAnsi(parameter);
  if (lowered == "/help" || lowered == "-help" || lowered == "+help")
    return HelpRequest::kHelpWord;
  if (StartsWith(parameter, "??")) return HelpRequest::kBareDoubleQuestion;
  if (parameter == "?") return HelpRequest::kBareQuestionMark;
  if (lowered == "help") return HelpRequest::kBareHelp;
  return HelpRequest::kNoHelpRequest;
}

}  // namespace

HelpRequest ClassifyHelpRequest() {
  int count = run::ParameterCount();
  if (count == 0) return HelpRequest::kNoParameters;
  for (int i = 1; i <= count; ++i) {
    HelpRequest request = Classify(run::ParameterText(i));
    if (request != HelpRequest::kNoHelpRequest) return request;
  }
  return HelpRequest::kNoHelpRequest;
}

bool IsHelpPath(HelpRequest request) {
  switch (request) {
    case HelpRequest::kNoHelpRequest:
    case HelpRequest::kBareHelp:
    case HelpRequest::kBareQuestionMark:
    case HelpRequest::kBareDoubleQuestion:
    case HelpRequest::kNoParameters:
      return false;
    // A value added to the enum leads to the help unless it is listed above.
    default:
      return true;
  }
}

}  // namespace program
