// The brief and the detailed help. Every text is held as
// code-page-932 bytes, whatever code page the building or the running
// machine uses; each is shown decoded in the comment above it.
#include "main/help_text.h"

#include <cstddef>
#include <string>

#include "main/help_request.h"
#include "platform/platform.h"
#include "run/failure.h"
#include "run/output_writer.h"
#include "run/parameters.h"
#include "run/settings.h"
#include "text/byte_text.h"

namespace program {

namespace {

// The build passes the version (CMakeLists.txt's project version), which the
// Windows version resource shows too.
constexpr char kVersion[] = DIRSWEEP_VERSION;
// Written without a line break; WriteHelp completes the line with kVersionLineEnd and the version.
constexpr char kVersionLineStart[] =
    "\"dirsweep.exe\" for command-prompt of WindowsXP";
constexpr char kVersionLineEnd[] = "  version ";
constexpr char kOriginalFileName[] = "dirsweep.exe";
// Together with kRenamedAfter this encloses the name the program was started by: for "ds.exe" the
// line reads ( "ds.exe" is not original name ).
constexpr char kRenamedBefore[] = " ( \"";
constexpr char kRenamedAfter[] = "\" is not original name )";
constexpr char kAuthorship[] = "Written by the dirsweep developers.";
constexpr char kHelpRequestNotation[] = " [/?[?]]";

// "指定したディレクトリ下のファイル一覧を表示する。"
constexpr char kPurpose[] =
    "\x8E\x77\x92\xE8\x82\xB5\x82\xBD\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67"
    "\x83\x8A\x89\xBA\x82\xCC\x83\x74\x83\x40\x83\x43\x83\x8B\x88\xEA\x97\x97"
    "\x82\xF0\x95\x5C\x8E\xA6\x82\xB7\x82\xE9\x81\x42";
// " [/T] [/S[n]] [基準ディレクトリ] [検索ファイル] [/[R|C]] [/W] [/L[n]]"
constexpr char kUsageOptions[] =
    " [/T] [/S[n]] [\x8A\xEE\x8F\x80\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67"
    "\x83\x8A] [\x8C\x9F\x8D\xF5\x83\x74\x83\x40\x83\x43\x83\x8B] [/[R|C]] [/W]"
    " [/L[n]]";
// "より詳細な使い方を表示する。"
constexpr char kMoreDetail[] =
    "\x82\xE6\x82\xE8\x8F\xDA\x8D\xD7\x82\xC8\x8E\x67\x82\xA2\x95\xFB\x82\xF0"
    "\x95\x5C\x8E\xA6\x82\xB7\x82\xE9\x81\x42";
// "簡単な使い方と、バージョン、作者情報を表示する。"
constexpr char kBriefUsage[] =
    "\x8A\xC8\x92\x50\x82\xC8\x8E\x67\x82\xA2\x95\xFB\x82\xC6\x81\x41\x83\x6F"
    "\x81\x5B\x83\x57\x83\x87\x83\x93\x81\x41\x8D\xEC\x8E\xD2\x8F\xEE\x95\xF1"
    "\x82\xF0\x95\x5C\x8E\xA6\x82\xB7\x82\xE9\x81\x42";
// "[-?] [+?]でも同じ処理を行い、他のパラメータは無視する。"
constexpr char kSameForMinusPlus[] =
    "[-?] [+?]\x82\xC5\x82\xE0\x93\xAF\x82\xB6\x8F\x88\x97\x9D\x82\xF0\x8D\x73"
    "\x82\xA2\x81\x41\x91\xBC\x82\xCC\x83\x70\x83\x89\x83\x81\x81\x5B\x83\x5E"
    "\x82\xCD\x96\xB3\x8E\x8B\x82\xB7\x82\xE9\x81\x42";
// "さらに詳しい説明は、"dirsweep"
constexpr char kSeeDocumentBefore[] =
    "\x82\xB3\x82\xE7\x82\xC9\x8F\xDA\x82\xB5\x82\xA2\x90\xE0\x96\xBE\x82\xCD"
    "\x81\x41\"dirsweep";
// ".txt"参照のこと。"
constexpr char kSeeDocumentAfter[] =
    ".txt\"\x8E\x51\x8F\xC6\x82\xCC\x82\xB1\x82\xC6\x81\x42";
// "タイムスタンプを表示させる。"
constexpr char kShowTime[] =
    "\x83\x5E\x83\x43\x83\x80\x83\x58\x83\x5E\x83\x93\x83\x76\x82\xF0\x95\x5C"
    "\x8E\xA6\x82\xB3\x82\xB9\x82\xE9\x81\x42";
// "ファイルサイズを表示させる。"
constexpr char kShowSize[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x83\x54\x83\x43\x83\x59\x82\xF0\x95\x5C"
    "\x8E\xA6\x82\xB3\x82\xB9\x82\xE9\x81\x42";
// "表示幅は n で指定するが、デフォルトは "
constexpr char kSizeWidthDefault[] =
    "\x95\x5C\x8E\xA6\x95\x9D\x82\xCD n \x82\xC5\x8E\x77\x92\xE8\x82\xB7"
    "\x82\xE9\x82\xAA\x81\x41\x83\x66\x83\x74\x83\x48\x83\x8B\x83\x67\x82\xCD ";
// "文字。"
constexpr char kCharacters[] =
    "\x95\xB6\x8E\x9A\x81\x42";
// " [基準ディレクトリ]"
constexpr char kBaseDirNotation[] =
    " [\x8A\xEE\x8F\x80\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A]";
// "基準となるディレクトリ（パス、ディレクトリ）の指定。"
constexpr char kBaseDir[] =
    "\x8A\xEE\x8F\x80\x82\xC6\x82\xC8\x82\xE9\x83\x66\x83\x42\x83\x8C\x83\x4E"
    "\x83\x67\x83\x8A\x81\x69\x83\x70\x83\x58\x81\x41\x83\x66\x83\x42\x83\x8C"
    "\x83\x4E\x83\x67\x83\x8A\x81\x6A\x82\xCC\x8E\x77\x92\xE8\x81\x42";
// ""/"で始まらず、"\"か":"を含むパラメータ、"
constexpr char kBaseDirRule1[] =
    "\"/\"\x82\xC5\x8E\x6E\x82\xDC\x82\xE7\x82\xB8\x81\x41\"\\\"\x82\xA9\":\""
    "\x82\xF0\x8A\xDC\x82\xDE\x83\x70\x83\x89\x83\x81\x81\x5B\x83\x5E\x81\x41";
// ""."のみで構成されるパラメータを基準ファイルと解します。"
constexpr char kBaseDirRule2[] =
    "\".\"\x82\xCC\x82\xDD\x82\xC5\x8D\x5C\x90\xAC\x82\xB3\x82\xEA\x82\xE9"
    "\x83\x70\x83\x89\x83\x81\x81\x5B\x83\x5E\x82\xF0\x8A\xEE\x8F\x80\x83\x74"
    "\x83\x40\x83\x43\x83\x8B\x82\xC6\x89\xF0\x82\xB5\x82\xDC\x82\xB7\x81\x42";
// "デフォルトは、カレントディレクトリ。"
constexpr char kBaseDirDefault[] =
    "\x83\x66\x83\x74\x83\x48\x83\x8B\x83\x67\x82\xCD\x81\x41\x83\x4A\x83\x8C"
    "\x83\x93\x83\x67\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A\x81\x42";
// " [検索ファイル]"
constexpr char kPatternNotation[] =
    " [\x8C\x9F\x8D\xF5\x83\x74\x83\x40\x83\x43\x83\x8B]";
// "リスト対象とするファイル名の指定。"
constexpr char kPattern[] =
    "\x83\x8A\x83\x58\x83\x67\x91\xCE\x8F\xDB\x82\xC6\x82\xB7\x82\xE9\x83\x74"
    "\x83\x40\x83\x43\x83\x8B\x96\xBC\x82\xCC\x8E\x77\x92\xE8\x81\x42";
// ""/"で始まらず、"\"と":"を含まず、"
constexpr char kPatternRule1[] =
    "\"/\"\x82\xC5\x8E\x6E\x82\xDC\x82\xE7\x82\xB8\x81\x41\"\\\"\x82\xC6\":\""
    "\x82\xF0\x8A\xDC\x82\xDC\x82\xB8\x81\x41";
// ""."のみでないパラメータを検索ファイルと解します。"
constexpr char kPatternRule2[] =
    "\".\"\x82\xCC\x82\xDD\x82\xC5\x82\xC8\x82\xA2\x83\x70\x83\x89\x83\x81"
    "\x81\x5B\x83\x5E\x82\xF0\x8C\x9F\x8D\xF5\x83\x74\x83\x40\x83\x43\x83\x8B"
    "\x82\xC6\x89\xF0\x82\xB5\x82\xDC\x82\xB7\x81\x42";
// "ワイルドカード*,?が使用できます。"
constexpr char kPatternWildcards[] =
    "\x83\x8F\x83\x43\x83\x8B\x83\x68\x83\x4A\x81\x5B\x83\x68*,?\x82\xAA"
    "\x8E\x67\x97\x70\x82\xC5\x82\xAB\x82\xDC\x82\xB7\x81\x42";
// "デフォルトは "
constexpr char kDefaultIs[] =
    "\x83\x66\x83\x74\x83\x48\x83\x8B\x83\x67\x82\xCD ";
// "処理結果を、基準ディレクトリからの相対パスとする。"
constexpr char kRelativeToBase[] =
    "\x8F\x88\x97\x9D\x8C\x8B\x89\xCA\x82\xF0\x81\x41\x8A\xEE\x8F\x80\x83\x66"
    "\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A\x82\xA9\x82\xE7\x82\xCC\x91\x8A"
    "\x91\xCE\x83\x70\x83\x58\x82\xC6\x82\xB7\x82\xE9\x81\x42";
// "デフォルトは絶対パスですが、[/C]と同時指定は、[/R]無効。"
constexpr char kRelativeToBaseNote[] =
    "\x83\x66\x83\x74\x83\x48\x83\x8B\x83\x67\x82\xCD\x90\xE2\x91\xCE\x83\x70"
    "\x83\x58\x82\xC5\x82\xB7\x82\xAA\x81\x41[/C]\x82\xC6\x93\xAF\x8E\x9E"
    "\x8E\x77\x92\xE8\x82\xCD\x81\x41[/R]\x96\xB3\x8C\xF8\x81\x42";
// "処理結果を、カレントディレクトリからの相対パスとする。"
constexpr char kRelativeToCurrent[] =
    "\x8F\x88\x97\x9D\x8C\x8B\x89\xCA\x82\xF0\x81\x41\x83\x4A\x83\x8C\x83\x93"
    "\x83\x67\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A\x82\xA9\x82\xE7"
    "\x82\xCC\x91\x8A\x91\xCE\x83\x70\x83\x58\x82\xC6\x82\xB7\x82\xE9\x81\x42";
// "デフォルトは絶対パスですが、[/R]と同時指定は、[/C]優先。"
constexpr char kRelativeToCurrentNote[] =
    "\x83\x66\x83\x74\x83\x48\x83\x8B\x83\x67\x82\xCD\x90\xE2\x91\xCE\x83\x70"
    "\x83\x58\x82\xC5\x82\xB7\x82\xAA\x81\x41[/R]\x82\xC6\x93\xAF\x8E\x9E"
    "\x8E\x77\x92\xE8\x82\xCD\x81\x41[/C]\x97\x44\x90\xE6\x81\x42";
// "ファイル名とパスにダブルコーテーションを付与する。"
constexpr char kQuoteNames[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x82\xC6\x83\x70\x83\x58\x82\xC9"
    "\x83\x5F\x83\x75\x83\x8B\x83\x52\x81\x5B\x83\x65\x81\x5B\x83\x56\x83\x87"
    "\x83\x93\x82\xF0\x95\x74\x97\x5E\x82\xB7\x82\xE9\x81\x42";
// "ファイル名の表示幅を n で指定する。"
constexpr char kNameWidth[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x82\xCC\x95\x5C\x8E\xA6\x95\x9D"
    "\x82\xF0 n \x82\xC5\x8E\x77\x92\xE8\x82\xB7\x82\xE9\x81\x42";
// "文字。そろえない時は n に 0 を指定する。"
constexpr char kNameWidthDefaultTail[] =
    "\x95\xB6\x8E\x9A\x81\x42\x82\xBB\x82\xEB\x82\xA6\x82\xC8\x82\xA2\x8E\x9E"
    "\x82\xCD n \x82\xC9 0 \x82\xF0\x8E\x77\x92\xE8\x82\xB7\x82\xE9\x81\x42";
// " ※ タイムスタンプ、ファイルサイズ、パス、ファイル名は指定順に並びます"
constexpr char kColumnOrderNote[] =
    " \x81\xA6 \x83\x5E\x83\x43\x83\x80\x83\x58\x83\x5E\x83\x93\x83\x76\x81\x41"
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x83\x54\x83\x43\x83\x59\x81\x41\x83\x70"
    "\x83\x58\x81\x41\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x82\xCD\x8E\x77"
    "\x92\xE8\x8F\x87\x82\xC9\x95\xC0\x82\xD1\x82\xDC\x82\xB7";
// " ※ パラメータは大文字小文字どちらでも指定可。"
constexpr char kCaseNote[] =
    " \x81\xA6 \x83\x70\x83\x89\x83\x81\x81\x5B\x83\x5E\x82\xCD\x91\xE5\x95\xB6"
    "\x8E\x9A\x8F\xAC\x95\xB6\x8E\x9A\x82\xC7\x82\xBF\x82\xE7\x82\xC5\x82\xE0"
    "\x8E\x77\x92\xE8\x89\xC2\x81\x42";

// The byte of a line at which each entry's description begins; its
// continuation lines start with as many blanks.
constexpr std::size_t kDescriptionColumn = 20;

// The first line of an entry: the notation, filled up to the description.
std::string Entry(const char* notation, const char* description) {
  // The width counts bytes, and a double-byte character has two, which matches its two columns on
  // a 932 screen. The longest notation, kBaseDirNotation, is 2 + 16 + 1 = 19 bytes, so one blank
  // remains before its description. A longer notation would need a larger kDescriptionColumn.
  return text::PadRight(notation, kDescriptionColumn) + description;
}

// A continuation line of an entry.
std::string More(const std::string& description) {
  // The parentheses matter: with braces the string would hold two characters, the one numbered 20
  // and a blank.
  return std::string(kDescriptionColumn, ' ') + description;
}

// The text after the last backslash or colon that is no trail byte.
std::string NameAfterLastBackslashOrColon(const std::string& path) {
  // Counting down with |i| one past the byte examined keeps the unsigned index from wrapping below
  // 0, and makes |i| the start of the name. In "C:\bin\dirsweep.exe" the last backslash is byte 6,
  // so the result is substr(7), "dirsweep.exe".
  for (std::size_t i = path.size(); i > 0; --i) {
    char byte = path[i - 1];
    // In code page 932 a backslash's value, 0x5C, can also be the second byte of a character, as
    // in 表 (0x95 0x5C). Without the trail-byte test such a name would be cut in the middle of that
    // character.
    if ((byte == '\\' || byte == ':') && !text::IsTrailByte(path, i - 1))
      return path.substr(i);
  }
  // With neither sign in it, the whole text is already the name; an empty path gives an empty
  // name.
  return path;
}

// The text before the last full stop that is no trail byte.
std::string WithoutExtension(const std::string& file_name) {
  // Searching from the end removes the last extension alone: "a.b.exe" becomes "a.b".
  for (std::size_t i = file_name.size(); i > 0; --i) {
    if (file_name[i - 1] == '.' && !text::IsTrailByte(file_name, i - 1))
      return file_name.substr(0, i - 1);
  }
  // A name without a full stop is kept whole.
  return file_name;
}

// The help's own texts are 932 bytes on any system; the program's name in
// it is shown as the parameters are.
void Line(const std::string& text) {
  // Naming the page here lets the writer decode the bytes as 932 even where the machine's own code
  // page differs. Text that holds the program's name must not come through here, since its bytes
  // are in the shown page.
  run::WriteLine(text, platform::kJapaneseCodePage);
}

// The two usage lines, as one write: the program's name, then the 932
// notation after it.
void WriteUsage(const std::string& name) {
  // The name and the notation may be in different code pages, so they cannot be joined into one
  // string: each piece is appended with the page its own bytes are in.
  const platform::CodePage shown = run::ShownCodePage();
  const platform::CodePage japanese = platform::kJapaneseCodePage;
  run::AppendText(name.data(), name.size(), shown);
  // sizeof counts the array's closing null, hence the - 1; strlen is not needed as the array's
  // size is known here.
  run::AppendText(kUsageOptions, sizeof kUsageOptions - 1, japanese);
  run::AppendText("\r\n", 2, japanese);
  run::AppendText(name.data(), name.size(), shown);
  run::AppendText(kHelpRequestNotation, sizeof kHelpRequestNotation - 1,
                  japanese);
  run::AppendText("\r\n", 2, japanese);
  // Ends the group of pieces appended above, so the two lines go out together.
  run::EndWrite();
}

}  // namespace

void WriteHelp(HelpRequest request) {
  // Any request other than kDetailedHelp gets the brief form. RunAndWriteOut calls this function
  // only for requests that IsHelpPath accepts.
  const bool detailed = request == HelpRequest::kDetailedHelp;
  run::ListSettings& settings = run::Settings();
  // Parameter 0 is the program's name as it was started. The extension stays on |file_name| for
  // the comparison with the original name near the end.
  const std::string file_name = NameAfterLastBackslashOrColon(run::ParameterText(0));
  settings.program_base_name = WithoutExtension(file_name);
  // The same two lines as WriteUsage writes, but stored as one string and without a line break
  // after the second. A change to the usage notation has to suit both.
  settings.usage_text = settings.program_base_name + kUsageOptions + "\r\n" +
                        settings.program_base_name + kHelpRequestNotation;

  // The two filters below let one sequence of calls produce both forms of the help in a fixed
  // order. The argument is built in either case; only the writing is skipped.
  auto brief_only = [&](const std::string& line) {
    if (!detailed) Line(line);
  };
  auto detailed_only = [&](const std::string& line) {
    if (detailed) Line(line);
  };

  Line("");
  Line(kPurpose);
  Line("");
  WriteUsage(settings.program_base_name);
  Line("");
  brief_only(Entry(" [/??]", kMoreDetail));
  detailed_only(Entry(" [/?]", kBriefUsage));
  detailed_only(More(kSameForMinusPlus));
  // Takes the first and third characters of the version, so "1.23" gives "dirsweep12.txt". This
  // relies on a one-digit major number followed by a separator. The std::string must come first,
  // or the two characters would be added as numbers.
  detailed_only(More(std::string(kSeeDocumentBefore) + kVersion[0] +
                     kVersion[2] + kSeeDocumentAfter));
  Line(Entry(" [/T]", kShowTime));
  detailed_only("");
  Line(Entry(" [/S[n]]", kShowSize));
  // RunAndWriteOut calls WriteHelp before ReadListingParameters, so no /S has been applied yet and
  // the width shown is the default, even if the command line also holds /S20.
  detailed_only(More(kSizeWidthDefault + std::to_string(settings.size_width) +
                     kCharacters));
  detailed_only("");
  Line(Entry(kBaseDirNotation, kBaseDir));
  // These two rules describe the sorting in ReadListingParameters and must change with it: a
  // leading "/" is tested first, then a backslash, a colon or full stops alone make a base
  // directory. So ".." is a base directory and "*.txt" a search file.
  detailed_only(More(kBaseDirRule1));
  detailed_only(More(kBaseDirRule2));
  detailed_only(More(kBaseDirDefault));
  detailed_only("");
  Line(Entry(kPatternNotation, kPattern));
  detailed_only(More(kPatternRule1));
  detailed_only(More(kPatternRule2));
  detailed_only(More(kPatternWildcards));
  // Repeats the pattern that ReadListingParameters sets before it reads any parameter; the two
  // literals have to agree.
  detailed_only(More(std::string(kDefaultIs) + "*.*"));
  detailed_only("");
  Line(Entry(" [/R]", kRelativeToBase));
  // TakeOption clears relative_to_base as soon as both flags are set, so /C wins in either order.
  detailed_only(More(kRelativeToBaseNote));
  detailed_only("");
  Line(Entry(" [/C]", kRelativeToCurrent));
  detailed_only(More(kRelativeToCurrentNote));
  detailed_only("");
  Line(Entry(" [/W]", kQuoteNames));
  detailed_only("");
  Line(Entry(" [/L[n]]", kNameWidth));
  // Like the size width, this is still the default here. /L may be repeated and the last valid
  // width counts, whereas TakeOption reads the width of the first /S alone.
  detailed_only(More(kDefaultIs + std::to_string(settings.name_width) +
                     kNameWidthDefaultTail));
  detailed_only("");
  // The order comes from the settings' columns, to which each parameter appends its own: "/T *.txt
  // /S" gives time, path and name, then size.
  detailed_only(kColumnOrderNote);
  detailed_only(kCaseNote);
  detailed_only("");
  if (detailed) WriteUsage(settings.program_base_name);
  Line("");
  // Leaves the line open for the version that follows.
  run::WriteText(kVersionLineStart);
  Line(std::string(kVersionLineEnd) + kVersion);
  // Lower-casing both sides accepts "DIRSWEEP.EXE", but the extension counts: "dirsweep" alone
  // gets the notice. The notice is written without naming page 932, because it contains the name
  // in the shown page.
  if (text::ToLowerAnsi(file_name) != text::ToLowerAnsi(kOriginalFileName))
    run::WriteLine(kRenamedBefore + file_name + kRenamedAfter);
  Line(kAuthorship);
  // Control must not pass this call: the function is declared [[noreturn]], and RunAndWriteOut
  // goes on to the listing right after it. That function takes the exit code from run::ProgramEnd
  // and then flushes the output.
  run::EndProgram(0);
}

}  // namespace program
