"""dirsweep.exe runs on the Windows README's Install section names, and
that Windows refuses nothing of it: the exe's header asks for that version
(the operating system's and the subsystem's), so that an older Windows
refuses the file with its own message, and every function the exe imports
is there on that version, one of them first there.

The versions are those of the "Minimum supported client" line of each
function's documentation. msvcrt.dll's C run-time functions have no such
line: the ones listed are those of the msvcrt.dll every Windows since
Windows 2000 carries. A function the exe imports that is not listed fails
the test: look its version up and add it.

DIRSWEEP_WINDOWS_EXE names the exe, DIRSWEEP_SOURCE_DIR the source tree.
"""

import os
import re
import unittest

import pe_file

EXE = os.environ["DIRSWEEP_WINDOWS_EXE"]
README = os.path.join(os.environ["DIRSWEEP_SOURCE_DIR"], "README.md")

# The Windows versions README may name, by the version number the header
# holds.
WINDOWS_VERSIONS = {
    "Windows 2000": (5, 0),
    "Windows XP": (5, 1),
    "Windows Vista": (6, 0),
    "Windows 7": (6, 1),
    "Windows 8": (6, 2),
    "Windows 8.1": (6, 3),
    "Windows 10": (10, 0),
}

XP = (5, 1)
VISTA = (6, 0)

# The oldest client each function is documented for. The documentation
# names Windows XP (or Windows 2000 Professional) for every function that
# is older still.
KERNEL32 = {
    "AddVectoredExceptionHandler": XP,
    "CloseHandle": XP,
    "CompareStringOrdinal": VISTA,
    "CompareStringW": XP,
    "CreateEventA": XP,
    "CreateFileW": XP,
    "CreateSemaphoreA": XP,
    "CreateThread": XP,
    "DeleteCriticalSection": XP,
    "DuplicateHandle": XP,
    "EnterCriticalSection": XP,
    "ExitProcess": XP,
    "FileTimeToDosDateTime": XP,
    "FileTimeToLocalFileTime": XP,
    "FileTimeToSystemTime": XP,
    "FindClose": XP,
    "FindFirstFileExW": XP,
    "FindNextFileW": XP,
    "FormatMessageA": XP,
    "FreeLibrary": XP,
    "GetACP": XP,
    "GetCPInfo": XP,
    "GetCommandLineW": XP,
    "GetConsoleMode": XP,
    "GetCurrentDirectoryW": XP,
    "GetCurrentProcess": XP,
    "GetCurrentProcessId": XP,
    "GetCurrentThread": XP,
    "GetCurrentThreadId": XP,
    "GetEnvironmentVariableA": XP,
    "GetFileAttributesW": XP,
    "GetFileInformationByHandle": XP,
    "GetFileType": XP,
    "GetFullPathNameW": XP,
    "GetHandleInformation": XP,
    "GetLastError": XP,
    "GetLocaleInfoA": XP,
    "GetLocaleInfoW": XP,
    "GetModuleFileNameW": XP,
    "GetModuleHandleA": XP,
    "GetModuleHandleW": XP,
    "GetOEMCP": XP,
    "GetProcAddress": XP,
    "GetProcessAffinityMask": XP,
    "GetProcessTimes": XP,
    "GetStartupInfoA": XP,
    "GetStdHandle": XP,
    "GetSystemTimeAdjustment": XP,
    "GetSystemTimeAsFileTime": XP,
    "GetThreadContext": XP,
    "GetThreadLocale": XP,
    "GetThreadPriority": XP,
    "GetThreadTimes": XP,
    "GetTickCount": XP,
    "GetTickCount64": VISTA,
    "InitializeCriticalSection": XP,
    "IsDBCSLeadByteEx": XP,
    "IsDebuggerPresent": XP,
    "LeaveCriticalSection": XP,
    "LoadLibraryA": XP,
    "LoadLibraryW": XP,
    "LocalFree": XP,
    "MultiByteToWideChar": XP,
    "OpenProcess": XP,
    "OutputDebugStringA": XP,
    "QueryPerformanceCounter": XP,
    "QueryPerformanceFrequency": XP,
    "RaiseException": XP,
    "ReleaseSemaphore": XP,
    "RemoveVectoredExceptionHandler": XP,
    "ResetEvent": XP,
    "ResumeThread": XP,
    "SetEvent": XP,
    "SetLastError": XP,
    "SetProcessAffinityMask": XP,
    "SetSystemTime": XP,
    "SetThreadContext": XP,
    "SetThreadPriority": XP,
    "SetUnhandledExceptionFilter": XP,
    "Sleep": XP,
    "SuspendThread": XP,
    "TlsAlloc": XP,
    "TlsFree": XP,
    "TlsGetValue": XP,
    "TlsSetValue": XP,
    "TryEnterCriticalSection": XP,
    "VirtualProtect": XP,
    "VirtualQuery": XP,
    "WaitForMultipleObjects": XP,
    "WaitForSingleObject": XP,
    "WideCharToMultiByte": XP,
    "WriteConsoleW": XP,
    "WriteFile": XP,
}

MSVCRT = dict.fromkeys([
    "__getmainargs", "__initenv", "__mb_cur_max", "__p__acmdln",
    "__p__commode", "__p__fmode", "__set_app_type", "__setusermatherr",
    "_amsg_exit", "_beginthreadex", "_cexit", "_close", "_endthreadex",
    "_errno", "_initterm", "_iob", "_onexit", "_read", "_setjmp3",
    "_strdup", "_ultoa", "abort", "atoi", "calloc", "exit", "fprintf",
    "fputc", "fputs", "free", "fwrite", "localeconv", "longjmp", "malloc",
    "memchr", "memcmp", "memcpy", "memmove", "memset", "printf", "realloc",
    "setlocale", "signal", "strchr", "strcmp", "strerror", "strlen",
    "strncmp", "strtol", "vfprintf", "wcslen",
], XP)

# ntdll.dll's functions that the listing through handles calls: each is in
# the Windows Driver Kit's documentation with Windows 2000 or XP as its
# first version (RtlDosPathNameToNtPathName_U, undocumented, is in every
# ntdll.dll since Windows NT).
NTDLL = dict.fromkeys([
    "NtClose", "NtCreateFile", "NtQueryDirectoryFile",
    "NtQueryInformationFile", "RtlDosPathNameToNtPathName_U",
    "RtlFreeUnicodeString", "RtlNtStatusToDosError",
], XP)

AVAILABLE = {"kernel32.dll": KERNEL32, "msvcrt.dll": MSVCRT,
             "ntdll.dll": NTDLL}


def readme_windows():
    """The Windows version README's Install section names as the oldest
    the exe runs on: its name and its number."""
    with open(README, encoding="utf-8") as handle:
        text = handle.read()
    install = text.split("\n## Install\n", 1)[1].split("\n## ", 1)[0]
    found = re.findall(r"runs on (Windows [0-9A-Za-z.]+) and later",
                       " ".join(install.split()))
    if len(found) != 1:
        raise AssertionError("README's Install names no one oldest Windows: "
                             "%r" % found)
    return found[0], WINDOWS_VERSIONS[found[0]]


class ExeRunsWhereReadmeSaysTest(unittest.TestCase):

    def setUp(self):
        self.pe = pe_file.PeFile(EXE)
        self.name, self.version = readme_windows()

    def test_header_asks_for_the_windows_readme_names(self):
        self.assertEqual(pe_file.header_versions(self.pe),
                         {"os": self.version, "subsystem": self.version},
                         "README names %s" % self.name)

    def test_every_import_is_there_on_that_windows(self):
        newer = []
        unknown = []
        for dll, names in sorted(pe_file.imports(self.pe).items()):
            listed = AVAILABLE.get(dll, {})
            for name in names:
                if name not in listed:
                    unknown.append("%s!%s" % (dll, name))
                elif listed[name] > self.version:
                    newer.append("%s!%s" % (dll, name))
        self.assertEqual(unknown, [], "imports of no known version")
        self.assertEqual(newer, [], "imports newer than %s" % self.name)

    def test_that_windows_is_the_oldest_the_imports_allow(self):
        needed = max(AVAILABLE[dll][name]
                     for dll, names in pe_file.imports(self.pe).items()
                     for name in names
                     if name in AVAILABLE.get(dll, {}))
        self.assertEqual(needed, self.version,
                         "README names %s" % self.name)


if __name__ == "__main__":
    unittest.main()
