// Starts a program with a command line given as raw bytes, which no Unix
// argv can carry to a Windows program unchanged (Wine decodes argv as
// UTF-8). Usage: raw_launch PROGRAM FILE, where FILE holds the command
// line's bytes. Standard handles are passed on; the exit code is the
// program's.
#include <windows.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: raw_launch PROGRAM COMMAND-LINE-FILE\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[2], "rb");
  if (!file) return 2;
  std::vector<char> command_line;
  for (int c; (c = std::fgetc(file)) != EOF;)
    command_line.push_back(static_cast<char>(c));
  std::fclose(file);
  command_line.push_back('\0');

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(argv[1], command_line.data(), nullptr, nullptr, TRUE, 0,
                      nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "raw_launch: CreateProcessA failed (%lu)\n",
                 GetLastError());
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 2;
  GetExitCodeProcess(process.hProcess, &exit_code);
  return static_cast<int>(exit_code);
}
