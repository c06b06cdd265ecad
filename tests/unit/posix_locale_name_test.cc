// Which locales make the native build's texts Japanese: those whose
// language Wine turns into code page 932.
#include <gtest/gtest.h>

#include "platform/posix/process_state.h"

namespace {

TEST(PosixLocaleNameTest, OnlyTheLanguageJaIsJapanese) {
  struct Case {
    const char* name;
    bool japanese;
  } cases[] = {
      {"ja_JP.UTF-8", true}, {"ja_JP.eucJP", true}, {"ja_JP.SJIS", true},
      {"ja", true},          {"ja.UTF-8", true},    {"ja_JP@euro", true},
      {"C", false},          {"POSIX", false},      {"C.UTF-8", false},
      {"en_US.UTF-8", false}, {"jam_JM", false},    {"", false},
      {nullptr, false},      {"de_DE.ISO-8859-1", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(posix::IsJapaneseLocaleName(c.name), c.japanese)
        << (c.name ? c.name : "(none)");
}

}  // namespace
