/*
 * Turns the process's arguments into one quoted command line and splits such lines back into an
 * argument array. The NUL-separated bytes of /proc/self/cmdline are widened, quoted by
 * KelQuoteArgumentW and joined by blanks. Splitting reads the program name first by its own rule,
 * then the further arguments by the backslash and quote rules, and packs the result into one
 * malloc block that LocalFree releases. Quoting and ParseArgument have to change together, since
 * one undoes the other.
 */
#include <win/processenv.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t';
}

std::wstring Utf8ToWideLossy(const std::string& s) {
  // An answer of 0 covers both empty and undecodable text; the empty one passes through the loop
  // below and stays empty.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n > 0) {
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
  }
  // Linux arguments are bytes; keep what cannot be decoded visible as U+FFFD.
  std::wstring out;
  for (unsigned char c : s) out += c < 0x80 ? static_cast<wchar_t>(c) : L'\xFFFD';
  return out;
}

std::wstring BuildProcessCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::wstring line;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    std::wstring arg = Utf8ToWideLossy(raw.substr(start, end - start));
    const KelLocalMemory<wchar_t> quoted(KelQuoteArgumentW(arg.c_str()));
    if (!line.empty()) line += L' ';
    line += quoted.get();
    start = end + 1;
  }
  return line;
}

// The program name is read without backslash rules: up to the closing quote, or
// up to the first blank when it is not quoted.
const wchar_t* ParseProgramName(const wchar_t* p, std::wstring& out) {
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') out += *p++;
    if (*p == L'"') ++p;
  } else {
    while (*p && !IsBlank(*p)) out += *p++;
  }
  return p;
}

// Answers where it stopped, at a blank outside quotes or at the end, and appends to out. Before a
// quote, backslashes are halved and an odd one makes the quote literal: three of them and a quote
// give one backslash and a quote, with the quoted state unchanged. Elsewhere backslashes stay as
// they are, so C:\dir needs no escaping.
const wchar_t* ParseArgument(const wchar_t* p, std::wstring& out) {
  bool quoted = false;
  while (*p && (quoted || !IsBlank(*p))) {
    if (*p == L'\\') {
      size_t slashes = 0;
      while (*p == L'\\') ++slashes, ++p;
      if (*p == L'"') {
        out.append(slashes / 2, L'\\');
        if (slashes % 2) out += L'"', ++p;
      } else {
        out.append(slashes, L'\\');
      }
    } else if (*p == L'"') {
      ++p;
      if (quoted && *p == L'"') {
        out += L'"', ++p;  // "" inside quotes is one literal quote
      } else {
        quoted = !quoted;
      }
    } else {
      out += *p++;
    }
  }
  return p;
}

// One malloc block holds the pointer table, closed by a null entry, then the texts it points to,
// so one free releases everything; two arguments take three table slots.
LPWSTR* PackArguments(const std::vector<std::wstring>& args) {
  size_t chars = 0;
  for (const auto& a : args) chars += a.size() + 1;
  size_t table = (args.size() + 1) * sizeof(LPWSTR);
  auto* block = static_cast<unsigned char*>(std::malloc(table + chars * sizeof(wchar_t)));
  if (!block) return nullptr;
  auto** list = reinterpret_cast<LPWSTR*>(block);
  auto* text = reinterpret_cast<wchar_t*>(block + table);
  for (size_t i = 0; i < args.size(); ++i) {
    list[i] = text;
    std::wmemcpy(text, args[i].c_str(), args[i].size() + 1);
    text += args[i].size() + 1;
  }
  list[args.size()] = nullptr;
  return list;
}

}  // namespace

LPCWSTR GetCommandLineW() {
  static const std::wstring line = BuildProcessCommandLine();
  return line.c_str();
}

LPWSTR* CommandLineToArgvW(LPCWSTR cmdLine, int* numArgs) {
  if (!numArgs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::wstring> args;
  if (!cmdLine || !*cmdLine) {
    wchar_t path[4096];
    DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    args.emplace_back(path, n);
  } else {
    const wchar_t* p = cmdLine;
    std::wstring program;
    p = ParseProgramName(p, program);
    args.push_back(program);
    while (true) {
      while (IsBlank(*p)) ++p;
      if (!*p) break;
      std::wstring arg;
      p = ParseArgument(p, arg);
      args.push_back(arg);
    }
  }
  LPWSTR* list = PackArguments(args);
  if (!list) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  *numArgs = static_cast<int>(args.size());
  return list;
}

HLOCAL LocalFree(HLOCAL mem) {
  std::free(mem);
  return nullptr;
}

LPWSTR KelQuoteArgumentW(LPCWSTR arg) {
  std::wstring in = arg ? arg : L"";
  std::wstring out;
  // An empty argument must still be written as a pair of quotes, or it would vanish when the line
  // is split.
  if (!in.empty() && in.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    out = in;
  } else {
    out += L'"';
    size_t slashes = 0;
    for (wchar_t c : in) {
      if (c == L'\\') {
        ++slashes;
        continue;
      }
      // Backslashes only need doubling where a quote follows them.
      out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
      slashes = 0;
      out += c;
    }
    // The closing quote follows these, so they are doubled: an argument with a blank and one final
    // backslash ends in two backslashes and a quote.
    out.append(slashes * 2, L'\\');
    out += L'"';
  }
  auto* copy = static_cast<wchar_t*>(std::malloc((out.size() + 1) * sizeof(wchar_t)));
  if (copy) std::wmemcpy(copy, out.c_str(), out.size() + 1);
  return copy;
}
