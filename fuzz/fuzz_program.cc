// libFuzzer target: the whole program through the POSIX backend, on a real
// directory tree that each input builds (names of mixed case, dots, blanks,
// trailing dots, double-byte bytes, hidden and system attributes, links
// that go nowhere or back up) and with arguments taken from the input.
//
// Input: byte 0 picks the number of tree entries (up to 15); each entry is
// two bytes (what it is, and its name and parent); the rest, split at NUL
// bytes, are the arguments. Inputs whose arguments could lead the walk out
// of the tree are passed over.
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "main/program.h"
#include "platform/posix/process.h"
#include "run/settings.h"

namespace {

void Check(bool condition) {
  if (!condition) abort();
}

std::string scratch;  // a folder of the target's own

const char* const kNames[] = {
    "a", "A", "b.txt", "B.TXT", ".hid", "sub", "SUB", "x.", "y ", "z~1.c",
    "\x95\x5C", "long-name-here.text", "c:d", "q*q", "Mixed.Case", "7",
};

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

void RemoveTree(const std::string& root) {
  nftw(root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Builds the tree of |count| entries from |data| below |root|.
void BuildTree(const std::string& root, const std::uint8_t* data,
               std::size_t count) {
  mkdir(root.c_str(), 0755);
  std::vector<std::string> directories = {root};
  bool looped = false;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t what = data[2 * i];
    std::uint8_t which = data[2 * i + 1];
    const std::string& parent = directories[(which >> 4) % directories.size()];
    std::string path = parent + "/" + kNames[which & 15];
    switch (what % 6) {
      case 0:
      case 1: {
        int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0) {
          if (ftruncate(fd, (what >> 3) * 1000) != 0) {}
          close(fd);
        }
        break;
      }
      case 2:
        if (mkdir(path.c_str(), 0755) == 0) directories.push_back(path);
        break;
      case 3:
        // One loop at most: two would make the walk's length grow as a
        // power of the depth, which the path limit allows.
        if (!looped && symlink("..", path.c_str()) == 0) looped = true;
        break;
      case 4:
        if (symlink("nowhere", path.c_str()) != 0) {}
        break;
      case 5: {
        const char* value = (what & 8) ? "0x2" : (what & 16) ? "0x4" : "0x6";
        setxattr(parent.c_str(), "user.DOSATTRIB", value, 3, 0);
        break;
      }
    }
    if (what & 0x80) chmod(path.c_str(), 0444);
  }
}

}  // namespace

// The trees are built in the current directory, in a folder that the next
// start clears (libFuzzer ends the process without running exit handlers).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char here[4096];
  Check(getcwd(here, sizeof here) != nullptr);
  scratch = std::string(here) + "/dirsweep-fuzz-scratch";
  RemoveTree(scratch);
  Check(mkdir(scratch.c_str(), 0755) == 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  std::size_t count = data[0] % 16;
  if (size < 1 + 2 * count) return 0;
  std::vector<std::string> arguments = {"dirsweep"};
  std::string argument;
  for (std::size_t i = 1 + 2 * count; i < size && arguments.size() < 20; ++i) {
    if (data[i] == '\0') {
      if (!argument.empty()) arguments.push_back(argument);
      argument.clear();
    } else {
      argument += static_cast<char>(data[i]);
    }
  }
  if (!argument.empty()) arguments.push_back(argument);
  for (const std::string& a : arguments) {
    // The walk stays in the tree: no drive, no root, no way up (the
    // current directory is the tree's root). Each argument is one
    // parameter here; a backslash after a blank or a control byte is
    // still passed over, so the inputs also keep the walk in the tree
    // were they split as the Windows build splits its command line.
    if (a.find_first_of(":\"") != std::string::npos ||
        a.find("..") != std::string::npos)
      return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] == '\\' &&
          (i == 0 || static_cast<unsigned char>(a[i - 1]) <= 0x20))
        return 0;
    // A width of millions of blanks is slow to write, not wrong.
    std::size_t digits = 0;
    for (char c : a) digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
    if (digits > 5) return 0;
  }

  std::string root = scratch + "/tree";
  RemoveTree(root);
  BuildTree(root, data + 1, count);

  // The program's output goes nowhere; only its end matters here.
  int saved_out = dup(1);
  int saved_err = dup(2);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  dup2(null, 2);
  close(null);
  Check(chdir(root.c_str()) == 0);

  posix::SetProcessArguments(arguments);
  run::ResetRunState();
  program::StartUp();
  int exit_code = program::RunProgram();

  Check(chdir("/") == 0);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);

  Check(exit_code == 0 || exit_code == 1 || exit_code == 99);
  return 0;
}
