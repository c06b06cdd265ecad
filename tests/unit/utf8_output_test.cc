// /U: every name whole in UTF-8, columns counted on the screen, and the
// console written in UTF-16.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "listing/file_fields.h"
#include "text/unicode_text.h"

namespace {

using Lines = std::vector<std::string>;

// The columns differ from the UTF-16 unit count in both directions: the combining acute adds none,
// so five units give 4, while one fullwidth A gives 2.
TEST(UnicodeTextTest, DisplayColumnsFollowUnicodesWidths) {
  struct Case {
    std::u16string text;
    std::size_t columns;
  } cases[] = {
      {u"plain.txt", 9},
      {u"\u65E5\u672C.txt", 8},          // 日本: wide
      {u"caf\u00E9", 4},                 // é: one
      {u"cafe\u0301", 4},                // e and a combining acute
      {u"\uFF21", 2},                    // fullwidth A
      {u"\uD55C\uAD6D", 4},              // 한국
      {u"\U0001F600", 2},                // an emoji, beyond the BMP
      {u"\u00A7\u00B1", 2},              // ambiguous ones count one
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::DisplayColumns(c.text), c.columns)
        << text::Utf8FromWide(c.text);
}

TEST(UnicodeTextTest, LoneSurrogatesBecomeReplacementCharacters) {
  std::u16string name = u"a?b";
  name[1] = 0xDC00;
  // The literal is split before b, which would otherwise be read as another hex digit of \xBD.
  EXPECT_EQ(text::Utf8FromWide(name), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(text::Utf8FromWide(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(UnicodeTextTest, ACharacterCutOffAtTheEndIsLeftToCarryOver) {
  std::u16string out;
  // The result counts the bytes left over, here E6 97, the first two of a three-byte character;
  // the junk byte below becomes U+FFFD at once and leaves 0.
  EXPECT_EQ(text::AppendWideFromUtf8("ab\xE6\x97", out), 2u);
  EXPECT_EQ(out, u"ab");
  out.clear();
  EXPECT_EQ(text::AppendWideFromUtf8("\xA5x", out), 0u);  // no carry for junk
  EXPECT_EQ(out, u"\uFFFDx");
}

class Utf8OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    // Code page 932 has the Japanese names but neither é nor the emoji, so the files tell the two
    // output modes apart.
    fake::Platform().code_page_932 = true;
    fake::AddFile(u"C:\\work\\caf\u00E9.txt", 1234);
    fake::AddFile(u"C:\\work\\\u65E5\u672C.txt", 5);
    fake::AddFile(u"C:\\work\\\uFF21.txt", 7);
    fake::AddFile(u"C:\\work\\dir\u00E9\\\U0001F600.txt", 1);
  }
  // Output isn't cleared here, so a test that runs more than once clears it before each further
  // run.
  int Run(const std::u16string& parameters) {
    return fake::RunWithCommandLine(u"dirsweep.exe " + parameters);
  }
};

TEST_F(Utf8OutputTest, EveryNameWholeWhereverTheOptionStands) {
  // The order is checked too: the subdirectory's file comes before those of the base directory.
  const Lines whole = {"dir\xC3\xA9\\\xF0\x9F\x98\x80.txt", "caf\xC3\xA9.txt",
                       "\xE6\x97\xA5\xE6\x9C\xAC.txt", "\xEF\xBC\xA1.txt"};
  for (const char16_t* parameters : {u"/U /R", u"/R /u", u"/R /Utf8"}) {
    fake::Platform().output.clear();
    EXPECT_EQ(Run(parameters), 0);
    EXPECT_EQ(fake::OutputLines(), whole)
        << text::Utf8FromWide(parameters);
  }
}

TEST_F(Utf8OutputTest, ParametersOutsideTheCodePageWorkOnlyWithTheOption) {
  EXPECT_EQ(Run(u"dir\u00E9\\ /R"), 99);
  EXPECT_EQ(fake::Platform().output, "");
  // The option also counts for a parameter that stands before it.
  for (const char16_t* parameters :
       {u"dir\u00E9\\ /R /U", u"/U dir\u00E9\\ /R"}) {
    fake::Platform().output.clear();
    EXPECT_EQ(Run(parameters), 0);
    EXPECT_EQ(fake::Platform().output, "\xF0\x9F\x98\x80.txt\r\n");
  }
  fake::Platform().output.clear();
  EXPECT_EQ(Run(u"/U caf\u00E9.* /R"), 0);
  EXPECT_EQ(fake::Platform().output, "caf\xC3\xA9.txt\r\n");
}

TEST_F(Utf8OutputTest, NameColumnAndSizesLineUpOnTheScreen) {
  fake::Platform().thousand_unit = 0xA0;  // a no-break space
  // Each size ends in column 17: 10 for the name, a space and 6 for the size. For 日本.txt that is 8
  // columns, 8 spaces and one digit; the no-break space is two bytes but one column.
  EXPECT_EQ(Run(u"*.* /S6 C:\\work\\ /L10 /U /R"), 0);
  // 日本.txt and Ａ.txt take two columns a wide character: the size field
  // starts in the same column on every line.
  EXPECT_EQ(fake::OutputLines(),
            (Lines{"\xF0\x9F\x98\x80.txt          1 dir\xC3\xA9\\",
                   "caf\xC3\xA9.txt    1\xC2\xA0" "234",
                   "\xE6\x97\xA5\xE6\x9C\xAC.txt        5",
                   "\xEF\xBC\xA1.txt          7"}));
}

TEST_F(Utf8OutputTest, NamesThatAreNotValidUtf16ShowTheReplacementCharacter) {
  std::u16string lone = u"C:\\work\\x?.txt";
  // Index 9 is the question mark after x.
  lone[9] = 0xD800;
  fake::AddFile(lone);
  EXPECT_EQ(Run(u"x*.txt /U /R"), 0);
  EXPECT_EQ(fake::Platform().output, "x\xEF\xBF\xBD.txt\r\n");
}

TEST_F(Utf8OutputTest, AConsoleGetsUtf16WithCharactersCarriedOverWhole) {
  fake::Platform().console = true;
  fake::Platform().output_kind = platform::OutputKind::kCharacter;
  // A name long enough that a character straddles the 128-byte pieces.
  std::u16string name(60, u'\u6708');
  // Each character takes three UTF-8 bytes, so 42 fill 126 and the 43rd is cut after its second
  // byte at 128.
  fake::AddFile(u"C:\\work\\" + name);
  EXPECT_EQ(Run(u"/U /R \u6708*"), 0);
  EXPECT_EQ(fake::Platform().console_output, name + u"\r\n");
  EXPECT_EQ(fake::Platform().output, "");
}

TEST_F(Utf8OutputTest, WithoutTheOptionTheCodePageStays) {
  // Each UTF-16 unit without a code page form gives one question mark: é one, the emoji's
  // surrogate pair two.
  EXPECT_EQ(Run(u"/R *.txt"), 0);
  EXPECT_EQ(fake::OutputLines(),
            (Lines{"dir?\\??.txt", "caf?.txt", "\x93\xFA\x96\x7B.txt",
                   "\x82\x60.txt"}));
}

}  // namespace
