// The double-byte rules: with code page 932, a trail byte 0x5C is never a
// backslash, and every scan for a sign respects character boundaries.
#include "text/byte_text.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace {

// 表 in code page 932: a lead byte and a trail byte that is a backslash.
const std::string kHyou = "\x95\x5C";

class ByteTextTest : public ::testing::Test {
 protected:
  void UseCodePage932(bool on) {
    fake::Reset();
    fake::Platform().code_page_932 = on;
    text::InitializeLeadBytes();
  }
  void SetUp() override { UseCodePage932(true); }
};

TEST_F(ByteTextTest, TrailBytesFollowAnOddRunOfLeadBytes) {
  struct Case {
    std::string text;
    std::size_t index;
    bool trail;
  } cases[] = {
      {kHyou, 0, false},              // the lead byte itself
      {kHyou, 1, true},               // its trail byte
      {"a\\", 1, false},              // a plain backslash
      {"\x95\x95\x5C", 2, false},     // two lead bytes: the second is a trail
      {"\x95\x95\x95\x5C", 3, true},  // three: the last pairs with 0x5C
      {std::string("\x95\0", 2), 1, false},  // a NUL is never a trail byte
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::IsTrailByte(c.text, c.index), c.trail)
        << "index " << c.index << " of " << c.text.size() << " bytes";
}

TEST_F(ByteTextTest, SingleByteCodePageHasNoTrailBytes) {
  UseCodePage932(false);
  EXPECT_FALSE(text::HasLeadBytes());
  EXPECT_FALSE(text::IsTrailByte(kHyou, 1));
  EXPECT_EQ(text::MbcsPos("\\", kHyou), 2u);
}

TEST_F(ByteTextTest, MbcsPosSkipsMatchesThatStartOnTrailBytes) {
  EXPECT_EQ(text::MbcsPos("\\", kHyou + ".txt"), 0u);
  EXPECT_EQ(text::MbcsPos("\\", kHyou + "\\x"), 3u);
  EXPECT_EQ(text::MbcsPos("\\", "a\\b"), 2u);
  EXPECT_EQ(text::MbcsPos(":", "C:\\x"), 2u);
  EXPECT_EQ(text::MbcsPos("", "abc"), 0u);
  EXPECT_EQ(text::MbcsPos("a", ""), 0u);
  EXPECT_EQ(text::MbcsPos("x", "abc"), 0u);
  // "|" (0x7C) is a possible trail byte too: 0x83 0x7C is one character.
  EXPECT_EQ(text::MbcsPos("|", "\x83\x7C"), 0u);
}

TEST_F(ByteTextTest, PaddingNeverCuts) {
  EXPECT_EQ(text::PadLeft("1,000", 9), "    1,000");
  EXPECT_EQ(text::PadRight("a.txt", 8), "a.txt   ");
  EXPECT_EQ(text::PadLeft("123,456,789", 9), "123,456,789");
  EXPECT_EQ(text::PadRight("abc", 0), "abc");
  EXPECT_EQ(text::PadRight("abc", -5), "abc");
  EXPECT_EQ(text::FillingBlanks(5, 2147483647), 2147483642u);
}

}  // namespace
