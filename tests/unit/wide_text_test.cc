// Directory paths in wide text end in exactly one backslash, however many
// were typed: a UTF-16 unit is never half of a character, so no byte rule
// comes into it.
#include "text/wide_text.h"

#include <gtest/gtest.h>

#include "text/unicode_text.h"

namespace {

TEST(WideTextTest, DirectoriesEndInExactlyOneBackslash) {
  struct Case {
    std::u16string path;
    std::u16string stripped;
  } cases[] = {
      {u"C:\\work", u"C:\\work"},
      {u"C:\\work\\\\", u"C:\\work"},
      {u"C:\\", u"C:"},
      {u"", u""},
      {u"\\\\\\", u""},
      // 表, whose code page 932 bytes end in 0x5C, is one unit here.
      {u"C:\\\u8868\\\\", u"C:\\\u8868"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::StripTrailingBackslashes(c.path), c.stripped)
        << text::Utf8FromWide(c.path);
    EXPECT_EQ(text::WithTrailingBackslash(c.path), c.stripped + u'\\')
        << text::Utf8FromWide(c.path);
  }
}

}  // namespace
