// Relative forms of a directory, as /R and /C show them.
#include "listing/relative_path.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "text/byte_text.h"

namespace {

struct Case {
  const char* from;
  const char* to;
  const char* relative;
};

void ExpectRelative(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c)
    EXPECT_EQ(fake::Ansi(listing::RelativePath(fake::Wide(c->from),
                                               fake::Wide(c->to))),
              c->relative)
        << "from " << c->from << " to " << c->to;
}

TEST(RelativePathTest, ClimbsAndDescendsByComponents) {
  fake::Reset();
  text::InitializeLeadBytes();
  // The fake's disk is blind to case: C:\DATA is c:\data.
  fake::AddDirectory("C:\\data\\sub");
  const Case cases[] = {
      {"C:\\data\\", "C:\\data\\sub\\deep\\", "sub\\deep\\"},
      {"C:\\data\\sub\\", "C:\\data\\", "..\\"},
      {"C:\\a\\b\\c\\", "C:\\a\\x\\", "..\\..\\x\\"},
      {"C:\\DATA\\", "c:\\data\\sub\\", "sub\\"},
      {"C:\\data\\", "C:\\data\\", ""},
      {"D:\\work\\", "C:\\data\\sub\\", "C:\\data\\sub\\"},
      {"C:\\", "C:\\data\\", "data\\"},
      {"C:\\data\\", "C:\\", "..\\"},
      {"C:\\data\\", "C:\\database\\", "..\\database\\"},
      {"\\\\server\\share\\a\\", "\\\\server\\share\\b\\", "..\\b\\"},
      {"\\\\SERVER\\Share\\", "\\\\server\\share\\x\\", "x\\"},
      {"\\\\server\\share\\", "C:\\data\\", "C:\\data\\"},
      {"\\\\server\\one\\", "\\\\server\\two\\x\\", "\\\\server\\two\\x\\"},
  };
  ExpectRelative(std::begin(cases), std::end(cases));
}

TEST(RelativePathTest, TrailBackslashDoesNotSplitAComponent) {
  fake::Reset();
  fake::Platform().code_page_932 = true;
  text::InitializeLeadBytes();
  fake::AddDirectory("C:\\abc\\x");
  // 表 is 0x95 0x5C: "C:\表\" has one component, not two.
  const Case cases[] = {
      {"C:\\\x95\x5C\\", "C:\\\x95\x5C\\sub\\", "sub\\"},
      {"C:\\\x95\x5C\\sub\\", "C:\\\x95\x5C\\", "..\\"},
      {"C:\\\x95\x5C\\", "C:\\\x95\x5C" "a\\", "..\\\x95\x5C" "a\\"},
      // Only A-Z are lowered, and never a trail byte: 0x83 0x41 is not
      // 0x83 0x61.
      {"C:\\\x83\x41\\", "C:\\\x83\x61\\", "..\\\x83\x61\\"},
      {"C:\\ABC\\", "C:\\abc\\x\\", "x\\"},
  };
  ExpectRelative(std::begin(cases), std::end(cases));
}

TEST(RelativePathTest, NamesShownAlikeStayApart) {
  fake::Reset();
  fake::Platform().code_page_932 = true;
  text::InitializeLeadBytes();
  fake::AddDirectory(u"C:\\caf\u00E9\\x");
  // Code page 932 has neither é nor è: both directories show as "caf?",
  // but they are two directories.
  EXPECT_EQ(listing::RelativePath(u"C:\\caf\u00E9\\", u"C:\\caf\u00E8\\x\\"),
            u"..\\caf\u00E8\\x\\");
  EXPECT_EQ(listing::RelativePath(u"C:\\caf\u00E9\\", u"C:\\CAF\u00E9\\x\\"),
            u"x\\");
  // Under a single-byte page letters beyond ASCII are compared blind to
  // case too, as the code page's own lower-casing did.
  fake::Platform().code_page_932 = false;
  text::InitializeLeadBytes();
  // The fake upper-cases ASCII alone: the two spellings are one directory
  // through a link.
  fake::AddDirectory("C:\\CAF\xC9\\x");
  fake::AddLink("C:\\caf\xE9", "C:\\CAF\xC9");
  EXPECT_EQ(listing::RelativePath(u"C:\\CAF\u00C9\\", u"C:\\caf\u00E9\\x\\"),
            u"x\\");
  EXPECT_EQ(listing::RelativePath(u"C:\\caf\u00E9\\", u"C:\\caf\u00E8\\"),
            u"..\\caf\u00E8\\");
}

TEST(RelativePathTest, NamesDifferingInCaseAreOneOnlyAsOneDirectory) {
  fake::Reset();
  text::InitializeLeadBytes();
  fake::AddDirectory("C:\\t\\dir\\lower");
  // Where the system cannot tell the directories (here: it has no C:\u),
  // they are two, and the path climbs to the one that differs.
  const Case cases[] = {
      {"C:\\t\\dir\\", "C:\\t\\DIR\\lower\\", "lower\\"},
      {"C:\\T\\Dir\\", "c:\\t\\dir\\", ""},
      {"C:\\u\\Dir\\", "C:\\u\\dir\\upper\\", "..\\dir\\upper\\"},
      {"C:\\U\\", "C:\\u\\dir\\", "..\\u\\dir\\"},
      // Equal names need no question.
      {"C:\\u\\dir\\", "C:\\u\\dir\\x\\", "x\\"},
  };
  ExpectRelative(std::begin(cases), std::end(cases));
}

TEST(RelativePathTest, AsksTheSystemOnceForTwoDirectories) {
  fake::Reset();
  text::InitializeLeadBytes();
  fake::AddDirectory("C:\\data\\a");
  fake::AddDirectory("C:\\data\\b");
  listing::SameDirectories known;
  for (const char* to :
       {"c:\\data\\", "c:\\data\\a\\", "c:\\data\\b\\"})
    listing::RelativePath(u"C:\\DATA\\", fake::Wide(to), known);
  EXPECT_EQ(fake::Platform().identity_queries, 2);
  EXPECT_EQ(listing::RelativePath(u"C:\\DATA\\", u"c:\\data\\a\\", known),
            u"a\\");
}

TEST(RelativePathTest, DrivePartIsTheDriveOrTheShare) {
  EXPECT_EQ(listing::DrivePart(u"C:\\data\\"), u"C:");
  EXPECT_EQ(listing::DrivePart(u"\\\\server\\share\\a\\"), u"\\\\server\\share");
  EXPECT_EQ(listing::DrivePart(u"\\data\\"), u"");
}

}  // namespace
