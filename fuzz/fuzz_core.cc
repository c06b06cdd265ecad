// libFuzzer target: random bytes as a command line through the whole
// program (splitting, help classification, listing parameters, the walk of
// a small in-memory tree), and through the double-byte helpers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fake_platform.h"
#include "listing/relative_path.h"
#include "text/byte_text.h"
#include "text/wide_text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The same with a wide command line of any UTF-16 units, lone surrogates
// and characters outside the code page included.
void RunWithWideCommandLine(const std::string& data, bool code_page_932) {
  fake::Reset();
  fake::Platform().code_page_932 = code_page_932;
  // Counted, not kept: a width of two thousand million blanks is a valid
  // input, and its line must not be held in memory here either.
  fake::Platform().count_only = true;
  fake::AddFile(u"C:\\work\\caf\u00E9\\x.txt", 3);
  platform::WideText lone = u"C:\\work\\?.txt";
  lone[8] = 0xD800;  // a lone surrogate, which no literal may spell
  fake::AddFile(lone, 3);
  platform::WideText line = u"dirsweep.exe ";
  for (std::size_t i = 0; i + 1 < data.size(); i += 2)
    line += static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                  static_cast<unsigned char>(data[i + 1]) << 8);
  int exit_code = fake::RunWithCommandLine(line);
  Check(exit_code == 0 || exit_code == 1 || exit_code == 99);
  if (exit_code == 99)
    Check(fake::Platform().output_count == 0 &&
          fake::Platform().error_output.empty());
}

void RunWholeProgram(const std::string& command_line, bool code_page_932) {
  fake::Reset();
  fake::Platform().code_page_932 = code_page_932;
  fake::Platform().count_only = true;
  fake::AddFile("C:\\work\\a.txt", 1234);
  fake::AddFile("C:\\work\\sub\\b.txt", 5);
  fake::AddFile("C:\\work\\\x95\x5C\\c.txt", 5);
  int exit_code = fake::RunWithCommandLine("dirsweep.exe " + command_line);
  Check(exit_code == 0 || exit_code == 1 || exit_code == 99);
  Check(fake::Platform().open_searches == 0 || exit_code == 1);
  // A bad parameter writes nothing at all; a failure writes a report.
  if (exit_code == 99)
    Check(fake::Platform().output_count == 0 &&
          fake::Platform().error_output.empty());
  if (exit_code == 1) Check(fake::Platform().error_writes == 2);
  if (exit_code == 0) Check(fake::Platform().error_output.empty());
}

void RunTextHelpers(const std::string& data, bool code_page_932) {
  fake::Reset();
  fake::Platform().code_page_932 = code_page_932;
  text::InitializeLeadBytes();
  for (std::size_t i = 0; i < data.size(); ++i) text::IsTrailByte(data, i);
  for (const char* sign : {"\\", ":", ".", "ab"}) {
    std::size_t position = text::MbcsPos(sign, data);
    Check(position <= data.size());
    if (position > 0) Check(!text::IsTrailByte(data, position - 1));
  }
  // The bytes as the program takes a typed directory: wide, then ending
  // in exactly one backslash.
  platform::WideText with = text::WithTrailingBackslash(fake::Wide(data));
  Check(with.back() == u'\\' &&
        (with.size() == 1 || with[with.size() - 2] != u'\\'));
  std::size_t half = data.size() / 2;
  platform::WideText wide_from =
      text::WithTrailingBackslash(fake::Wide(data.substr(0, half)));
  platform::WideText wide_to =
      text::WithTrailingBackslash(fake::Wide(data.substr(half)));
  platform::WideText relative = listing::RelativePath(wide_from, wide_to);
  Check(relative.empty() || relative.back() == u'\\');
  Check(listing::RelativePath(wide_to, wide_to).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t mode = data[0];
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  bool code_page_932 = (mode & 1) != 0;
  if (mode & 2)
    RunTextHelpers(rest, code_page_932);
  else if (mode & 4)
    RunWithWideCommandLine(rest, code_page_932);
  else
    RunWholeProgram(rest, code_page_932);
  // The reader threads a walk started are joined before the input ends,
  // so that what each kept of its own is gone before the leak check that
  // may follow it.
  fake::Reset();
  return 0;
}
