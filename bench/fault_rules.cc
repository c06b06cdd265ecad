/*
 * Turns rule texts into an ordered list and tells what that list decides for a request. Add splits
 * a text, has ParseAction fill its decision and appends the rule; Decide scans from the front, so
 * the order of the Add calls sets precedence. The list has no lock: Add must not run alongside
 * Decide or Any.
 */
#include "fault_rules.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <vector>

namespace fault_rules {

namespace {

struct Rule {
  std::vector<std::string> kinds;  // empty: every kind
  std::string pattern;
  Decision decision;
};

// Written once, before the session's threads start; read-only after.
std::vector<Rule> rules;

const struct {
  const char* name;
  int value;
} kErrors[] = {
    {"EIO", EIO},         {"ENOENT", ENOENT},   {"EACCES", EACCES},
    {"EPERM", EPERM},     {"ESTALE", ESTALE},   {"ENOTDIR", ENOTDIR},
    {"ELOOP", ELOOP},     {"EMFILE", EMFILE},   {"ENFILE", ENFILE},
    {"ENOMEM", ENOMEM},   {"ENOTCONN", ENOTCONN}, {"ETIMEDOUT", ETIMEDOUT},
    {"EHOSTDOWN", EHOSTDOWN}, {"ENAMETOOLONG", ENAMETOOLONG},
};

// Leaves the decision untouched when it returns false.
bool ParseAction(const std::string& text, Decision& decision) {
  if (text == "hang") {
    decision.action = Action::kHang;
    return true;
  }
  // A bare "link=" is refused, since the request handlers take an empty target to mean no link.
  if (text.compare(0, 5, "link=") == 0 && text.size() > 5) {
    decision.action = Action::kLink;
    decision.link_target = text.substr(5);
    return true;
  }
  for (const auto& error : kErrors) {
    if (text == error.name) {
      decision.action = Action::kFail;
      decision.error = error.value;
      return true;
    }
  }
  char* end = nullptr;
  long number = strtol(text.c_str(), &end, 10);
  // The number must reach the end of the text: "5" gives error 5, while "5x", "0" and "4096" are
  // refused.
  if (!text.empty() && *end == '\0' && number > 0 && number < 4096) {
    decision.action = Action::kFail;
    decision.error = static_cast<int>(number);
    return true;
  }
  return false;
}

}  // namespace

bool Add(const std::string& text, std::string& problem) {
  // The pattern ends at the second colon: a link's target may hold one.
  std::size_t first = text.find(':');
  std::size_t second =
      first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) {
    problem = "a rule is KINDS:PATTERN:ACTION: " + text;
    return false;
  }
  Rule rule;
  std::string kinds = text.substr(0, first);
  if (kinds != "*") {
    std::size_t start = 0;
    // Empty pieces are skipped: "lookup,,getattr" yields two kinds, and start ends at 16, past the
    // length of 15.
    while (start <= kinds.size()) {
      std::size_t comma = kinds.find(',', start);
      if (comma == std::string::npos) comma = kinds.size();
      if (comma > start) rule.kinds.push_back(kinds.substr(start, comma - start));
      start = comma + 1;
    }
    // Without this, "," would leave the list empty, which Decide reads as every kind.
    if (rule.kinds.empty()) {
      problem = "no request kind in the rule: " + text;
      return false;
    }
  }
  rule.pattern = text.substr(first + 1, second - first - 1);
  if (!ParseAction(text.substr(second + 1), rule.decision)) {
    problem = "unknown action (an errno name or number, hang, link=TARGET): " +
              text;
    return false;
  }
  // Reached only once all parts have parsed, so a refused text adds nothing.
  rules.push_back(rule);
  return true;
}

bool Any() { return !rules.empty(); }

Decision Decide(const char* kind, const std::string& path) {
  // The root's path arrives empty; as "/" it can match a pattern.
  const std::string& shown = path.empty() ? std::string("/") : path;
  for (const Rule& rule : rules) {
    bool kind_matches = rule.kinds.empty();
    for (const std::string& name : rule.kinds)
      if (name == kind) kind_matches = true;
    if (kind_matches && fnmatch(rule.pattern.c_str(), shown.c_str(), 0) == 0)
      return rule.decision;
  }
  return Decision();
}

}  // namespace fault_rules
