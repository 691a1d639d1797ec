// Process-level Windows calls: command line, text conversion, environment and the
// running module. Wide strings are 32-bit wchar_t here; the ANSI code page is UTF-8.
#pragma once

#include <win/windef.h>

#include <memory>
#include <string>

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

// The process's own command line, rebuilt once from /proc/self/cmdline with
// Windows quoting so that CommandLineToArgvW gives back the original arguments.
// The text stays valid for the life of the process.
LPCWSTR GetCommandLineW();

// Splits a command line by the Windows rules (quotes, backslashes before quotes).
// Answers an array of *numArgs strings that the caller frees with one LocalFree,
// or null with the last error set.
LPWSTR* CommandLineToArgvW(LPCWSTR cmdLine, int* numArgs);

// Frees memory that the Windows layer hands out for LocalFree (every area allocates
// it with malloc); answers null.
HLOCAL LocalFree(HLOCAL mem);

// Owns memory handed out for LocalFree, so that every way out frees it, an exception's
// too. Not a Windows call.
struct KelLocalFree {
  void operator()(void* mem) const { LocalFree(mem); }
};
template <typename T>
using KelLocalMemory = std::unique_ptr<T, KelLocalFree>;

// Platform constants of paths and programs (not Windows calls): the one place that
// says how this platform separates PATH entries and names executables.
constexpr wchar_t kKelPathListSeparator = L':';
constexpr const wchar_t* kKelExecutableSuffix = L"";
// The separator of the platform's own path form: what paths look like when the core
// hands them out (to the host, and to pages that show or send them back).
constexpr wchar_t kKelPathSeparator = L'/';

// A path of the core ('/' separators) in the platform's own form. Not a Windows call.
std::wstring KelPlatformPathW(std::wstring corePath);

// The NUL-terminated text as UTF-8 for a POSIX call. False, with *out empty and the last
// error ERROR_NO_UNICODE_TRANSLATION, when UTF-8 cannot carry it (a lone surrogate): the
// caller fails its call rather than use an empty name, value or path. Not a Windows call;
// any thread.
bool KelWideToUtf8(LPCWSTR text, std::string* out);

// Windows quoting of one argument, the inverse of CommandLineToArgvW.
// Not a Windows call; used to build command lines for child processes.
LPWSTR KelQuoteArgumentW(LPCWSTR arg);

// UTF-16/32 <-> multibyte conversion with CP_ACP and CP_UTF8 (both UTF-8).
// cchWideChar/cbMultiByte -1 means null-terminated (terminator included in the
// count). With an output size of 0 the needed size is answered. Answers 0 on
// failure with the last error set (ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER,
// ERROR_NO_UNICODE_TRANSLATION for malformed input). Unused flags must be 0.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int cchWideChar, LPSTR multi,
                        int cbMultiByte, LPCSTR defaultChar, BOOL* usedDefaultChar);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multi, int cbMultiByte, LPWSTR wide,
                        int cchWideChar);

// Environment of the process. A null value removes the variable.
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
// Answers the length without terminator when it fits (copying it), the needed size
// with terminator when it does not, and 0 with ERROR_ENVVAR_NOT_FOUND when unset.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);

// The running program: GetModuleHandleW(nullptr) answers a non-null token for the
// executable; other module names are unknown (null).
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// Path of the executable from /proc/self/exe ('/' separators). Same size rules as
// Windows: truncates and answers size with ERROR_INSUFFICIENT_BUFFER when short.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// The same path in the system code page (UTF-8 here), with the same size rules.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
