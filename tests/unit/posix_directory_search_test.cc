// The POSIX backend's directory search on a real directory: which entries
// a pattern finds, in which order, with which attributes and sizes, and
// which error it ends with, a read that fails in the middle included, and
// where its reading ends.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cerrno>
#include <cstdint>
#include <ftw.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/descriptor_budget.h"
#include "platform/posix/directory_search.h"
#include "platform/posix/name_rules.h"
#include "posix_scratch.h"
#include "platform/posix/wide_conversion.h"

namespace {

// Which call of getdents64 fails with EIO (counted from 1); 0: none.
int fail_read_call = 0;
// The calls counted, on any thread: searches run on several at once.
std::atomic<int> read_calls{0};
// What each read that returns entries says its last entry goes on from:
// 1, the end (the largest offset); -1, a place short of it; 0, what the
// file system said.
int mark_end = 0;

}  // namespace

// Stands in front of glibc's getdents64 for this test program, as a shim
// preloaded in front of glibc does for the program, so a read can fail in
// the middle of a directory.
extern "C" ssize_t getdents64(int fd, void* buffer, size_t size) {
  int call = ++read_calls;
  if (fail_read_call != 0 && call == fail_read_call) {
    errno = EIO;
    return -1;
  }
  ssize_t read = syscall(SYS_getdents64, fd, buffer, size);
  if (read > 0 && mark_end != 0) {
    char* bytes = static_cast<char*>(buffer);
    struct dirent64* last = nullptr;
    for (ssize_t at = 0; at < read;) {
      last = reinterpret_cast<struct dirent64*>(bytes + at);
      at += last->d_reclen;
    }
    last->d_off = mark_end > 0 ? INT64_MAX : 1;
  }
  return read;
}

namespace {

using platform::FindEntry;

constexpr std::uint32_t kDir = platform::kAttributeDirectory;
constexpr std::uint32_t kFile = platform::kAttributeArchive;
constexpr std::uint32_t kHidden = platform::kAttributeHidden;
constexpr std::uint32_t kLink = platform::kAttributeReparsePoint;

using posix_scratch::Utf8Names;

// A small tree in a fresh temporary directory, removed after the test.
class PosixDirectorySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dirsweep-search-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    chmod(root_.c_str(), 0755);
    File("b.txt", "abc");
    File("A.TXT", "");
    File("c.dat", "12345");
    File(".hid", "h");
    File("back\\slash", "");
    File("bad\xFF", "");
    Directory("sub");
    Directory("star*dir");
    File("star*dir/in.txt", "");
    ASSERT_EQ(symlink("sub", Path("link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", Path("dangling").c_str()), 0);
  }
  void TearDown() override {
    fail_read_call = 0;
    mark_end = 0;
    posix_scratch::RemoveTree(root_);
  }

  std::string Path(const std::string& name) { return root_ + "/" + name; }
  void File(const std::string& name, const std::string& content) {
    int fd = open(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(write(fd, content.data(), content.size()),
              static_cast<ssize_t>(content.size()));
    close(fd);
  }
  void Directory(const std::string& name) {
    ASSERT_EQ(mkdir(Path(name).c_str(), 0755), 0) << name;
  }
  // The tree's root, or a directory below it, as the walk names it.
  std::u16string DosDirectory(const std::u16string& below = u"") {
    std::u16string dos = u"Z:" + posix::WideFromBytes(root_, "UTF-8") + u"\\" +
                         below;
    for (char16_t& c : dos)
      if (c == u'/') c = u'\\';
    return dos;
  }

  struct Result {
    std::vector<std::u16string> names;
    std::vector<std::uint32_t> attributes;
    std::vector<std::uint64_t> sizes;
    std::vector<std::u16string> system_names;
    std::vector<bool> plain;
    std::uint32_t error = 0;
  };
  Result Search(const std::u16string& directory, const std::u16string& pattern,
                unsigned details) {
    Result result;
    platform::EntryList list;
    result.error =
        posix::ListEntries(directory, pattern, details, Utf8Names(), list);
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
      FindEntry entry = platform::EntryAt(list, i);
      result.names.push_back(std::move(entry.name));
      result.attributes.push_back(entry.attributes);
      result.sizes.push_back(entry.size);
      result.system_names.push_back(entry.system_name);
      result.plain.push_back(entry.plain_name);
    }
    return result;
  }

  std::string root_;
};

using Names = std::vector<std::u16string>;
using Bits = std::vector<std::uint32_t>;
using Sizes = std::vector<std::uint64_t>;

TEST_F(PosixDirectorySearchTest, FindsWhatThePatternMatches) {
  const unsigned kSizes = platform::kSizesAndTimes;
  const unsigned kKinds = platform::kNamesAndKinds;
  struct Case {
    const char* name;
    std::u16string pattern;
    unsigned details;
    Names names;
    Bits attributes;
    Sizes sizes;  // checked when not empty
    std::uint32_t error;
  } cases[] = {
      // Sorted by the upper-cased names; a dangling link is left out, a
      // link to a directory is one with the reparse-point bit.
      {"every entry", u"*", kKinds,
       {u".", u"..", u".hid", u"A.TXT", u"b.txt", u"back\\slash",
        u"bad\xDCFF", u"c.dat", u"link", u"star*dir", u"sub"},
       {kDir, kDir, kFile | kHidden, kFile, kFile, kFile, kFile, kFile,
        kDir | kLink, kDir, kDir},
       {},
       0},
      {"wildcards ignore case", u"*.TXT", kSizes, {u"A.TXT", u"b.txt"},
       {kFile, kFile}, {0, 3}, 0},
      {"a question mark is one character", u"?.txt", kKinds,
       {u"A.TXT", u"b.txt"}, {kFile, kFile}, {}, 0},
      {"sizes of the files asked for", u"c*", kSizes, {u"c.dat"}, {kFile},
       {5}, 0},
      {"a plain name ignoring case", u"B.TXT", kSizes, {u"b.txt"}, {kFile},
       {3}, 0},
      {"a plain name as spelled", u"A.TXT", kKinds, {u"A.TXT"}, {kFile}, {},
       0},
      {"a name that is not there", u"none.txt", kKinds, {}, {}, {}, 2},
      {"a name longer than any", std::u16string(300, u'x'), kKinds, {}, {},
       {}, 2},
      {"a separator in the pattern", u"sub\\x", kKinds, {}, {}, {}, 123},
      {"an empty pattern", u"", kKinds, {}, {}, {}, 2},
  };
  for (const Case& c : cases) {
    Result result = Search(DosDirectory(), c.pattern, c.details);
    EXPECT_EQ(result.names, c.names) << c.name;
    EXPECT_EQ(result.attributes, c.attributes) << c.name;
    if (!c.sizes.empty()) {
      EXPECT_EQ(result.sizes, c.sizes) << c.name;
    }
    EXPECT_EQ(result.error, c.error) << c.name;
  }
}

TEST_F(PosixDirectorySearchTest, ListsInNameOrderWhateverThePrefixesShared) {
  // Names that share their first 8, 16 or more bytes, end inside a word
  // or at its edge, or differ only in case or past the ASCII range; the
  // bytes beside the letters (@ [ ` {) in the first 16 bytes and past
  // them; an ASCII name and one past ASCII alike in their first 16.
  std::vector<std::string> names = {
      "IMG_00000.JPG", "img_00000.jpg", "IMG_0000", "IMG_00000",
      "IMG_000000000000001", "IMG_00000000000000", "IMG_0000000000000",
      "IMG_00000000", "IMG_0000000", "IMG_0000\xC3\xA9", "IMG_0000\xC3\x89",
      "IMG_0000E", "IMG_0000e", "IMG_0000_", "aaaaaaaaaaaaaaaaZ",
      "AAAAAAAAAAAAAAAAa", "aaaaaaaaaaaaaaaa", "IMG_`", "IMG_{", "IMG_@",
      "IMG_[", "IMG_a", "IMG_Z", "aaaaaaaaaaaaaaaa`", "aaaaaaaaaaaaaaaa{",
      "aaaaaaaaaaaaaaaa@", "aaaaaaaaaaaaaaaa[", "aaaaaaaaaaaaaaaaz",
      "aaaaaaaaaaaaaaaa\xC3\xA9", "AAAAAAAAAAAAAAAA\xC3\x89x",
      "aaaaaaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaaaaaaaA",
      "AAAAAAAAAAAAAAAAAAAAAAAAa", "aaaaaaaaaaaaaaaaaaaaaaaab",
      "AAAAAAAAAAAAAAAAAAAAAAAAB"};
  // The same among hundreds of names, as a photo folder has them, which
  // are sorted another way.
  std::vector<std::string> many = names;
  for (int i = 0; i < 300; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, i % 3 ? "IMG_%05d.JPG" : "dsc%d.jpeg",
                  (i * 7919) % 1000);
    many.push_back(name);
  }
  posix::TextRules rules = Utf8Names().rules;
  for (const auto& directory : {std::make_pair("few", names),
                                std::make_pair("many", many)}) {
    std::vector<std::string> sorted = directory.second;
    ASSERT_EQ(mkdir(Path(directory.first).c_str(), 0755), 0);
    for (const std::string& name : sorted)
      File(std::string(directory.first) + "/" + name, "");
    std::sort(sorted.begin(), sorted.end(),
              [&rules](const std::string& a, const std::string& b) {
                return posix::ListsBefore(a, b, rules);
              });
    Names expected = {u".", u".."};
    for (const std::string& name : sorted)
      expected.push_back(posix::WideFromBytes(name, "UTF-8"));
    std::u16string dos = DosDirectory(
        posix::WideFromBytes(directory.first, "UTF-8") + u"\\");
    EXPECT_EQ(Search(dos, u"*", platform::kNamesAndKinds).names, expected)
        << directory.first;
  }
}

TEST_F(PosixDirectorySearchTest, DirectoriesThatCannotBeSearched) {
  struct Case {
    const char* name;
    std::u16string directory;
    std::uint32_t error;
  } cases[] = {
      {"missing", DosDirectory(u"gone\\"), 3},
      {"a file on the path", DosDirectory(u"b.txt\\"), 3},
      {"another drive", u"C:\\Windows\\", 3},
      {"a name Windows refuses, spelled as it is", DosDirectory(u"star*dir\\"),
       123},
  };
  for (const Case& c : cases) {
    Result result = Search(c.directory, u"*", platform::kNamesAndKinds);
    EXPECT_TRUE(result.names.empty()) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
  }
}

TEST_F(PosixDirectorySearchTest, NamesAPathCannotHoldAreReachedByTheirBytes) {
  Result result = Search(DosDirectory(), u"*", platform::kNamesAndKinds);
  std::u16string star_dir;
  for (std::size_t i = 0; i < result.names.size(); ++i) {
    const std::u16string& name = result.names[i];
    const std::u16string& system = result.system_names[i];
    if (name == u"back\\slash") {
      EXPECT_EQ(system, u"back\xDC5Cslash");
    }
    if (name == u"star*dir") star_dir = system;
    // A name that is only invalid in the charset already spells its bytes.
    if (name == u"bad\xDCFF" || name == u"sub") {
      EXPECT_EQ(system, u"");
    }
  }
  ASSERT_EQ(star_dir, u"star\xDC2A" u"dir");
  Result inside = Search(DosDirectory(star_dir + u"\\"), u"*",
                         platform::kNamesAndKinds);
  EXPECT_EQ(inside.names, (Names{u".", u"..", u"in.txt"}));
  EXPECT_EQ(inside.error, 0u);
}

// A name told plain skips the walk's checks of its units: only ASCII
// names without controls or a mark Windows refuses may be.
TEST_F(PosixDirectorySearchTest, OnlyNamesThatAreTheirOwnUnitsAreToldPlain) {
  File("ctl\x01", "");
  File("caf\xC3\xA9", "");
  File("q?", "");
  File("eq=~", "");
  // What keeps a name from being plain past its first 16 bytes, which are
  // looked at apart.
  File("a-plain-name-past-sixteen", "");
  File("past-sixteen-byte|", "");
  File("past-sixteen-byte\x1F", "");
  Result result = Search(DosDirectory(), u"*", platform::kNamesAndKinds);
  ASSERT_EQ(result.names.size(), result.plain.size());
  std::vector<std::u16string> plain;
  for (std::size_t i = 0; i < result.names.size(); ++i) {
    if (result.plain[i]) {
      plain.push_back(result.names[i]);
      EXPECT_EQ(result.system_names[i], u"") << i;
    }
  }
  EXPECT_EQ(plain, (Names{u".", u"..", u".hid", u"a-plain-name-past-sixteen",
                          u"A.TXT", u"b.txt", u"c.dat", u"eq=~", u"link",
                          u"sub"}));
}

TEST_F(PosixDirectorySearchTest, AListingEndsWhereTheFileSystemMarksTheEnd) {
  Result whole = Search(DosDirectory(), u"*", platform::kNamesAndKinds);
  ASSERT_EQ(whole.error, 0u);
  // The read whose last entry goes on from the end is the last one; a
  // read that ends short of it is followed by one more, which finds
  // nothing more; either way every entry is there.
  for (int mark : {1, -1}) {
    mark_end = mark;
    read_calls = 0;
    Result marked = Search(DosDirectory(), u"*", platform::kNamesAndKinds);
    EXPECT_EQ(read_calls.load(), mark > 0 ? 1 : 2) << mark;
    EXPECT_EQ(marked.names, whole.names) << mark;
    EXPECT_EQ(marked.error, 0u) << mark;
  }
  // A directory of several reads is read to its end, the end marked on
  // each read.
  Directory("many");
  for (int i = 0; i < 3000; ++i) File("many/file-" + std::to_string(i), "");
  mark_end = -1;
  read_calls = 0;
  Result many = Search(DosDirectory(u"many\\"), u"*",
                       platform::kNamesAndKinds);
  EXPECT_EQ(many.names.size(), 3002u);
  EXPECT_GT(read_calls.load(), 2);
}

TEST_F(PosixDirectorySearchTest, AReadErrorComesAfterTheEntriesReadBeforeIt) {
  Directory("many");
  for (int i = 0; i < 3000; ++i) File("many/file-" + std::to_string(i), "");
  // The first read fills the buffer; the second one fails.
  read_calls = 0;
  fail_read_call = 2;
  Result broken = Search(DosDirectory(u"many\\"), u"*",
                         platform::kNamesAndKinds);
  fail_read_call = 0;
  EXPECT_EQ(broken.error, 21u);  // EIO, as Wine reports it
  ASSERT_GT(broken.names.size(), 2u);
  EXPECT_LT(broken.names.size(), 3002u);
  Result whole = Search(DosDirectory(u"many\\"), u"*",
                        platform::kNamesAndKinds);
  EXPECT_EQ(whole.error, 0u);
  EXPECT_EQ(whole.names.size(), 3002u);
  // What was read is given sorted, as the whole listing is.
  std::vector<std::u16string> sorted = broken.names;
  std::sort(sorted.begin() + 2, sorted.end(),
            [](const std::u16string& a, const std::u16string& b) {
              return posix::BytesFromWide(a, "UTF-8", true) <
                     posix::BytesFromWide(b, "UTF-8", true);
            });
  EXPECT_EQ(broken.names, sorted);
  // A read that fails at once leaves only what every directory holds.
  read_calls = 0;
  fail_read_call = 1;
  Result at_once = Search(DosDirectory(u"many\\"), u"*",
                          platform::kNamesAndKinds);
  fail_read_call = 0;
  EXPECT_EQ(at_once.names, (Names{u".", u".."}));
  EXPECT_EQ(at_once.error, 21u);
}

// Each search converts names on its own: searches on several threads at
// once, in a charset that iconv converts, give what one search gives.
TEST_F(PosixDirectorySearchTest, SearchesOnSeveralThreadsAgree) {
  Directory("kana");
  for (const char* name : {"\x83\x41.txt", "\x83\x43.txt", "\x95\x5C.txt"})
    File(std::string("kana/") + name, "");
  posix::NameText names;
  names.charset = "CP932";
  names.rules = posix::AsciiRules(posix::Charset::kDoubleByte);
  for (int b = 0x81; b <= 0x9F; ++b) names.rules.lead_bytes[b] = true;
  auto search = [&]() {
    Names found;
    platform::EntryList list;
    posix::ListEntries(DosDirectory(u"kana\\"), u"*.txt",
                       platform::kNamesAndKinds, names, list);
    for (std::size_t i = 0; i < list.entries.size(); ++i)
      found.push_back(platform::EntryAt(list, i).name);
    return found;
  };
  const Names expected = {u"\u30A2.txt", u"\u30A4.txt", u"\u8868.txt"};
  ASSERT_EQ(search(), expected);
  std::vector<int> agreed(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t]() {
      for (int i = 0; i < 200; ++i) agreed[t] += search() == expected;
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(agreed, std::vector<int>(4, 200));
}

// A directory that may be read but not entered (r--) tells its names but no
// entry's status: the search fails with "access denied" as a whole, before
// any entry, whatever the details. Root may enter any directory, so the
// search runs as nobody.
TEST_F(PosixDirectorySearchTest, ADirectoryThatCannotBeEnteredIsDenied) {
  Directory("locked");
  File("locked/a.txt", "a");
  ASSERT_EQ(chmod(Path("locked").c_str(), 0444), 0);
  const unsigned kEveryDetail[] = {platform::kNamesAndKinds,
                                   platform::kSizesAndTimes};
  for (unsigned details : kEveryDetail) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_ends[0]);
      if (geteuid() == 0) {
        setgroups(0, nullptr);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
      }
      Result result = Search(DosDirectory(u"locked\\"), u"*", details);
      std::uint32_t reply[2] = {
          result.error, static_cast<std::uint32_t>(result.names.size())};
      ssize_t written = write(pipe_ends[1], reply, sizeof reply);
      _exit(written == sizeof reply ? 0 : 1);
    }
    close(pipe_ends[1]);
    std::uint32_t reply[2] = {0, 0};
    ssize_t got = read(pipe_ends[0], reply, sizeof reply);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof reply)) << details;
    EXPECT_EQ(reply[0], 5u) << details;
    EXPECT_EQ(reply[1], 0u) << details;
  }
  chmod(Path("locked").c_str(), 0755);
}

}  // namespace

namespace {

// A listing started from a held descriptor: the parent's, by the
// directory's last name, or the directory's own. It gives what the
// listing by the whole path gives, and where the start does not reach the
// directory the path decides.
TEST_F(PosixDirectorySearchTest, AListingFromAHeldDirectoryIsTheListingByPath) {
  File("sub/x.txt", "x");
  auto search_from = [&](const std::u16string& directory, int from,
                         const std::u16string& name, int* keep) {
    Result result;
    platform::EntryList list;
    result.error = posix::ListEntries(directory, u"*",
                                      platform::kSizesAndTimes, Utf8Names(),
                                      list, from, name, keep);
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
      FindEntry entry = platform::EntryAt(list, i);
      result.names.push_back(std::move(entry.name));
      result.sizes.push_back(entry.size);
    }
    return result;
  };
  int root = -1;
  Result whole = search_from(DosDirectory(), -1, u"", &root);
  ASSERT_GE(root, 0);
  struct Case {
    const char* what;
    std::u16string directory;
    std::u16string name;
  } cases[] = {
      {"a subdirectory", DosDirectory(u"sub\\"), u"sub"},
      {"a name no path may hold", DosDirectory(u"star\xDC2A" u"dir\\"),
       u"star\xDC2A" u"dir"},
      {"a link", DosDirectory(u"link\\"), u"link"},
      {"the directory itself", DosDirectory(), u""},
      {"a name gone", DosDirectory(u"gone\\"), u"gone"},
  };
  for (const Case& c : cases) {
    Result by_path = Search(c.directory, u"*", platform::kSizesAndTimes);
    int kept = -1;
    Result from = search_from(c.directory, root, c.name, &kept);
    EXPECT_EQ(from.names, by_path.names) << c.what;
    EXPECT_EQ(from.sizes, by_path.sizes) << c.what;
    EXPECT_EQ(from.error, by_path.error) << c.what;
    // Held only where the listing reached its end.
    EXPECT_EQ(kept >= 0, by_path.error == 0) << c.what;
    if (kept >= 0) close(kept);
  }
  EXPECT_EQ(search_from(DosDirectory(), root, u"", nullptr).names, whole.names);
  // The start is taken, not the path: with the tree moved away, the held
  // directory still reaches its subdirectory.
  std::string moved = root_ + "-moved";
  ASSERT_EQ(rename(root_.c_str(), moved.c_str()), 0);
  Result after = search_from(DosDirectory(u"sub\\"), root, u"sub", nullptr);
  ASSERT_EQ(rename(moved.c_str(), root_.c_str()), 0);
  EXPECT_EQ(after.names, (Names{u".", u"..", u"x.txt"}));
  close(root);
}

}  // namespace

namespace {

// A directory listed as no link and made one since is refused, not
// followed, whether it is reached from its parent held or by its path; a
// listing that may follow links follows it.
TEST_F(PosixDirectorySearchTest, ADirectoryMadeALinkSinceItWasListedIsRefused) {
  File("sub/x.txt", "x");
  int root = -1;
  platform::EntryList entries;
  posix::ListEntries(DosDirectory(), u"*", platform::kNamesAndKinds,
                     Utf8Names(), entries, -1, u"", &root);
  ASSERT_GE(root, 0);
  auto list = [&](int from, bool refuse_link) {
    std::uint32_t error = posix::ListEntries(
        DosDirectory(u"link\\"), u"*", platform::kSizesAndTimes, Utf8Names(),
        entries, from, u"link", nullptr, refuse_link);
    return std::make_pair(error, entries.entries.size());
  };
  for (int from : {root, -1}) {
    EXPECT_EQ(list(from, true),
              std::make_pair(platform::kErrorBecameLink, std::size_t{0}))
        << from;
    EXPECT_EQ(list(from, false), std::make_pair(0u, std::size_t{3})) << from;
  }
  // A plain directory is listed either way.
  std::uint32_t error = posix::ListEntries(
      DosDirectory(u"sub\\"), u"*", platform::kNamesAndKinds, Utf8Names(),
      entries, root, u"sub", nullptr, true);
  EXPECT_EQ(error, 0u);
  close(root);
}

// Held directories take at most half of the descriptors the process had
// to spare when it started, counted against its limit with those it
// inherited: the listings need the rest, whatever the limit is set to.
TEST_F(PosixDirectorySearchTest, HoldsTakeAtMostHalfTheDescriptorsLeftAtTheStart) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit = {32, 32};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(10);
    for (int i = 0; i < 20; ++i) open("/dev/null", O_RDONLY);  // inherited
    int spare = posix::DescriptorsToSpare();
    if (spare != 32 - posix::OpenDescriptors(32) || spare > 9) _exit(11);
    int held = 0;
    while (posix::ReserveHold()) ++held;
    if (held != spare / 2) _exit(12);
    posix::ReleaseHold();
    if (!posix::ReserveHold() || posix::ReserveHold()) _exit(13);
    // Asked once: descriptors closed later leave the count as it was.
    for (int fd = 3; fd < 32; ++fd) close(fd);
    if (posix::DescriptorsToSpare() != spare) _exit(14);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
