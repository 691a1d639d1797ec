/*
 * Splits a command line into a program, named switches and plain arguments, and can write the
 * three back as an argument vector or a quoted string. Both Init methods clear the object and pass
 * the tokens after the first to AddToken, which sorts them into switches and arguments. Switch
 * names are stored without their dashes and lookups strip them too, so a caller may use either
 * form. On a read-only object the Init, Reset, Set and Append methods change nothing.
 */
#include <cef/cef_command_line.h>

#include <win/processenv.h>

namespace {

// Number of leading dashes that make a token a switch (0 when it is none).
size_t SwitchPrefix(const std::wstring& token) {
  // At least one character must follow the dashes: "-" and "--" give 0, "-v" gives 1 and "--v"
  // gives 2.
  if (token.size() > 2 && token.compare(0, 2, L"--") == 0) return 2;
  if (token.size() > 1 && token[0] == L'-' && token[1] != L'-') return 1;
  return 0;
}

std::wstring StripDashes(const std::wstring& name) {
  size_t n = SwitchPrefix(name);
  return n ? name.substr(n) : name;
}

std::wstring Quote(const std::wstring& text) {
  const KelLocalMemory<wchar_t> q(KelQuoteArgumentW(text.c_str()));
  return q ? std::wstring(q.get()) : std::wstring();
}

}  // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() {
  return new CefCommandLine();
}

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
  static CefRefPtr<CefCommandLine> global = [] {
    CefRefPtr<CefCommandLine> line = CreateCommandLine();
    // Filled before it is locked, since InitFromString does nothing on a read-only object.
    line->InitFromString(GetCommandLineW());
    line->MakeReadOnly();
    return line;
  }();
  return global;
}

// The read-only mark is not carried over, which is how CefInitialize gets an editable line from
// the global one.
CefRefPtr<CefCommandLine> CefCommandLine::Copy() const {
  CefRefPtr<CefCommandLine> copy = CreateCommandLine();
  copy->program_ = program_;
  copy->switches_ = switches_;
  copy->arguments_ = arguments_;
  return copy;
}

void CefCommandLine::Reset() {
  if (readOnly_) return;
  program_ = CefString();
  switches_.clear();
  arguments_.clear();
}

void CefCommandLine::AddToken(const std::wstring& token, bool& switchesEnded) {
  if (!switchesEnded && token == L"--") {
    switchesEnded = true;
    return;
  }
  size_t prefix = switchesEnded ? 0 : SwitchPrefix(token);
  if (!prefix) {
    arguments_.push_back(token);
    return;
  }
  // The first '=' after the dashes splits: "--url=a=b" gives the name url and the value a=b. For
  // "--=x" the name is empty and AppendSwitchWithValue drops it.
  size_t eq = token.find(L'=', prefix);
  if (eq == std::wstring::npos) {
    AppendSwitch(token.substr(prefix));
  } else {
    AppendSwitchWithValue(token.substr(prefix, eq - prefix), token.substr(eq + 1));
  }
}

void CefCommandLine::InitFromArgv(int argc, const char* const* argv) {
  Reset();
  // Reset returns silently on a read-only object, so the mark has to be tested again before
  // anything is stored.
  if (readOnly_ || argc <= 0 || !argv) return;
  program_ = CefString(argv[0]);
  bool ended = false;
  for (int i = 1; i < argc; ++i) AddToken(CefString(argv[i]).ToWString(), ended);
}

void CefCommandLine::InitFromString(const CefString& commandLine) {
  Reset();
  if (readOnly_ || commandLine.empty()) return;
  int n = 0;
  const KelLocalMemory<LPWSTR> argv(CommandLineToArgvW(commandLine.c_str(), &n));
  if (!argv) return;
  program_ = CefString(argv.get()[0]);
  bool ended = false;
  for (int i = 1; i < n; ++i) AddToken(argv.get()[i], ended);
}

CefString CefCommandLine::GetCommandLineString() const {
  std::vector<CefString> argv;
  GetArgv(argv);
  std::wstring line;
  for (const CefString& a : argv) {
    if (!line.empty()) line += L' ';
    line += Quote(a.ToWString());
  }
  return line;
}

void CefCommandLine::GetArgv(std::vector<CefString>& argv) const {
  argv.clear();
  argv.push_back(program_);
  for (const auto& s : switches_) {
    std::wstring token = L"--" + s.first.ToWString();
    if (!s.second.empty()) token += L"=" + s.second.ToWString();
    argv.push_back(token);
  }
  // Keeps an argument with a leading dash from being parsed back as a switch. The input "prog x
  // -a=1" comes out as prog, "--a=1", "--", "x": switches move ahead of arguments.
  if (!arguments_.empty()) argv.push_back(CefString(L"--"));
  for (const CefString& a : arguments_) argv.push_back(a);
}

void CefCommandLine::SetProgram(const CefString& program) {
  if (!readOnly_) program_ = program;
}

// The comparison is case-sensitive.
bool CefCommandLine::HasSwitch(const CefString& name) const {
  std::wstring key = StripDashes(name.ToWString());
  for (const auto& s : switches_)
    if (s.first.ToWString() == key) return true;
  return false;
}

// Empty both for a missing switch and for one without a value; HasSwitch tells them apart.
CefString CefCommandLine::GetSwitchValue(const CefString& name) const {
  std::wstring key = StripDashes(name.ToWString());
  for (const auto& s : switches_)
    if (s.first.ToWString() == key) return s.second;
  return CefString();
}

void CefCommandLine::GetSwitches(SwitchMap& switches) const {
  switches.clear();
  for (const auto& s : switches_) switches[s.first] = s.second;
}

void CefCommandLine::AppendSwitch(const CefString& name) {
  AppendSwitchWithValue(name, CefString());
}

void CefCommandLine::AppendSwitchWithValue(const CefString& name, const CefString& value) {
  std::wstring key = StripDashes(name.ToWString());
  if (readOnly_ || key.empty()) return;
  // A repeated name keeps its first position and takes the latest value: "--a=1 --b --a" ends as a
  // with an empty value, then b.
  for (auto& s : switches_) {
    if (s.first.ToWString() == key) {
      s.second = value;
      return;
    }
  }
  switches_.emplace_back(key, value);
}

void CefCommandLine::AppendArgument(const CefString& argument) {
  if (!readOnly_) arguments_.push_back(argument);
}
