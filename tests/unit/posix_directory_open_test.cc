// The POSIX backend's listing started from a held directory by several
// names, on real directories: any depth is reached, no link on the way is
// followed, the last name is refused or followed as asked, and a link
// followed is listed only where the identity of what was opened is
// admitted.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ftw.h>
#include <functional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "platform/platform.h"
#include "platform/posix/directory_search.h"
#include "platform/posix/name_rules.h"
#include "posix_scratch.h"
#include "platform/posix/wide_conversion.h"

namespace {

using platform::FindEntry;
using Names = std::vector<std::u16string>;

using posix_scratch::Utf8Names;

// The listings from a held directory, with openat2 and, in a child
// process, without it (O_NOFOLLOW name by name).
class PosixDirectoryOpenTest : public ::testing::TestWithParam<bool> {
 protected:
  // Runs |checks| here, or where the parameter says so in a child that
  // has no openat2, whose failures fail the test.
  void Run(const std::function<void()>& checks) {
    if (GetParam()) posix_scratch::RunWithout(SYS_openat2, "openat2", checks);
    else checks();
  }

  void SetUp() override {
    // The threads an earlier test started are joined: a child forked
    // beside them would end with them unaccounted for.
    fake::Reset();
    char pattern[] = "/tmp/dirsweep-open-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    root_fd_ = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root_fd_, 0);
  }
  void TearDown() override {
    close(root_fd_);
    posix_scratch::RemoveTree(root_);
  }

  // The directory |below| (names one backslash apart) as the walk names
  // it.
  std::u16string Dos(const std::u16string& below) {
    std::u16string dos = u"Z:" + posix::WideFromBytes(root_, "UTF-8") +
                         u"\\" + below + u"\\";
    for (char16_t& c : dos)
      if (c == u'/') c = u'\\';
    return dos;
  }

  struct Result {
    Names names;
    std::vector<std::uint64_t> sizes;
    std::uint32_t error = 0;
  };
  // The listing of |below|, from the root held (or by its path), the last
  // name refused or followed, and decided on by |admit|.
  Result List(const std::u16string& below, bool from_root, bool refuse_link,
              const platform::AdmitDirectory* admit = nullptr) {
    Result result;
    platform::EntryList list;
    result.error = posix::ListEntries(
        Dos(below), u"*", platform::kSizesAndTimes, Utf8Names(), list,
        from_root ? root_fd_ : -1, from_root ? below : u"", nullptr,
        refuse_link, admit);
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
      FindEntry entry = platform::EntryAt(list, i);
      result.names.push_back(entry.name);
      result.sizes.push_back(entry.size);
    }
    return result;
  }

  std::string root_;
  int root_fd_ = -1;
};

// Twenty-five levels of 200-byte names, past the 4,096 bytes of a path:
// listed from the root held, each file's size read below its directory's
// descriptor; by the path, the system's limit.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutOpenat2, PosixDirectoryOpenTest,
                         ::testing::Values(false, true));

TEST_P(PosixDirectoryOpenTest, ADirectoryPastThePathLimitIsReachedFromAHeldOne) {
  std::u16string below;
  int fd = dup(root_fd_);
  for (int level = 0; level < 25; ++level) {
    std::string name = std::to_string(level) + std::string(198, 'n');
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    int inner = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = inner;
    below += (below.empty() ? u"" : u"\\") +
             posix::WideFromBytes(name, "UTF-8");
  }
  int file = openat(fd, "f.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(write(file, "12345", 5), 5);
  close(file);
  close(fd);
  ASSERT_GT(Dos(below).size(), 5000u);
  Run([&] {
    for (bool refuse_link : {true, false}) {
      Result deep = List(below, true, refuse_link);
      EXPECT_EQ(deep.error, 0u);
      EXPECT_EQ(deep.names, (Names{u".", u"..", u"f.txt"}));
      EXPECT_EQ(deep.sizes.back(), 5u);
    }
    // By its whole path too: opened in pieces from the root.
    Result by_path = List(below, false, false);
    EXPECT_EQ(by_path.error, 0u);
    EXPECT_EQ(by_path.names, (Names{u".", u"..", u"f.txt"}));
  });
}

// root/a/b a directory, root/l a link to a, root/a/lb a link to b: a link
// on the way stops the open, whatever is asked of the last name; a link at
// the end is refused, or followed and decided on by what it opened.
TEST_P(PosixDirectoryOpenTest, LinksOnTheWayStopTheOpenTheLastGoesAsAsked) {
  ASSERT_EQ(mkdir((root_ + "/a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root_ + "/a/b").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root_ + "/a/b/c").c_str(), 0755), 0);
  ASSERT_EQ(symlink("a", (root_ + "/l").c_str()), 0);
  ASSERT_EQ(symlink("b", (root_ + "/a/lb").c_str()), 0);
  struct stat b;
  ASSERT_EQ(stat((root_ + "/a/b").c_str(), &b), 0);
  platform::FileIdentity opened;
  bool accept = true;
  platform::AdmitDirectory admit = [&](const platform::FileIdentity& id) {
    opened = id;
    return accept;
  };
  Run([&] {
    constexpr std::uint32_t kStopped = 1921;  // the name cannot be resolved
    EXPECT_EQ(List(u"a\\b", true, true).names, (Names{u".", u"..", u"c"}));
    for (bool refuse_link : {true, false}) {
      Result through = List(u"l\\b", true, refuse_link);
      EXPECT_EQ(through.error, kStopped) << refuse_link;
      EXPECT_TRUE(through.names.empty()) << refuse_link;
    }
    EXPECT_EQ(List(u"a\\lb", true, true).error, platform::kErrorBecameLink);
    Result followed = List(u"a\\lb", true, false, &admit);
    EXPECT_EQ(followed.names, (Names{u".", u"..", u"c"}));
    EXPECT_EQ(opened.volume, static_cast<std::uint64_t>(b.st_dev));
    EXPECT_EQ(opened.file, static_cast<std::uint64_t>(b.st_ino));
    accept = false;
    Result refused = List(u"a\\lb", true, false, &admit);
    EXPECT_EQ(refused.error, platform::kErrorNotAdmitted);
    EXPECT_TRUE(refused.names.empty());
    // By the path, the same decision on what was opened.
    EXPECT_EQ(List(u"a\\lb", false, false, &admit).error,
              platform::kErrorNotAdmitted);
  });
}

}  // namespace
