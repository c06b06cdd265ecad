// The program's entry: start-up, the run, and the process's end.
#include "main/program.h"
#include "platform/platform.h"

int main() {
  program::StartUp();
  platform::ExitProcess(static_cast<std::uint32_t>(program::RunProgram()));
}
