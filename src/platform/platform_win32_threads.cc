// The Windows backend's threads and processors: how many the process may
// use, whether its listings overlap, and the readers' threads themselves.
#include "platform/platform.h"

#include <windows.h>

#include <cstdint>
#include <new>

namespace platform {

// Wine serves one process's directory requests one at a time: readers
// there only make the walk's own reads wait. Wine is known by the
// function its ntdll exports for telling its version.
bool ListingsOverlap() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr ||
         GetProcAddress(ntdll, "wine_get_version") == nullptr;
}

// Handles have no limit a listing could run into.
int DescriptorsToSpare() { return 1 << 20; }

// Handles are never moved into a larger table.
void MakeRoomForDescriptors(int) {}

// The kernel's and the user's time of the thread; Windows counts it in
// clock ticks, so only a sum over many reads tells much.
double ThreadProcessorSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
    return 0;
  auto seconds = [](const FILETIME& time) {
    return ((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
            time.dwLowDateTime) *
           1e-7;
  };
  return seconds(kernel) + seconds(user);
}

namespace {

struct ThreadStart {
  void (*run)(void*);
  void* argument;
};

DWORD WINAPI RunThread(LPVOID start) {
  ThreadStart copy = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  copy.run(copy.argument);
  return 0;
}

}  // namespace

void SpinPause() { YieldProcessor(); }

bool StartDetachedThread(void (*run)(void*), void* argument,
                         std::size_t stack_bytes) {
  ThreadStart* start = new (std::nothrow) ThreadStart{run, argument};
  if (start == nullptr) return false;
  HANDLE thread = CreateThread(nullptr, stack_bytes, RunThread, start,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    delete start;
    return false;
  }
  CloseHandle(thread);
  return true;
}

int ProcessorsAvailable() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    return 1;
  int count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count > 0 ? count : 1;
}

}  // namespace platform
