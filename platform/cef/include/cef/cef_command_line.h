// A process command line: program, switches ("--name" or "--name=value", also
// with a single dash) and arguments. "--" ends the switches. Switch names are kept
// without their dashes; AppendSwitch accepts names with or without them.
#pragma once

#include <cef/cef_base.h>

#include <map>
#include <vector>

class CefCommandLine : public virtual CefBaseRefCounted {
 public:
  typedef std::vector<CefString> ArgumentList;
  typedef std::map<CefString, CefString> SwitchMap;

  static CefRefPtr<CefCommandLine> CreateCommandLine();
  // The command line of the running process (read-only), or null before it is known.
  static CefRefPtr<CefCommandLine> GetGlobalCommandLine();

  bool IsValid() const { return true; }
  bool IsReadOnly() const { return readOnly_; }
  CefRefPtr<CefCommandLine> Copy() const;

  void InitFromArgv(int argc, const char* const* argv);
  // Splits by the Windows rules; the first token is the program.
  void InitFromString(const CefString& commandLine);
  void Reset();

  // Program, then switches in the order given, then arguments, each quoted as needed.
  CefString GetCommandLineString() const;
  void GetArgv(std::vector<CefString>& argv) const;
  CefString GetProgram() const { return program_; }
  void SetProgram(const CefString& program);

  bool HasSwitches() const { return !switches_.empty(); }
  bool HasSwitch(const CefString& name) const;
  CefString GetSwitchValue(const CefString& name) const;
  void GetSwitches(SwitchMap& switches) const;
  void AppendSwitch(const CefString& name);
  // A later value of the same switch replaces the earlier one.
  void AppendSwitchWithValue(const CefString& name, const CefString& value);

  bool HasArguments() const { return !arguments_.empty(); }
  void GetArguments(ArgumentList& arguments) const { arguments = arguments_; }
  void AppendArgument(const CefString& argument);

  // Marks the line read-only; later changes are ignored.
  void MakeReadOnly() { readOnly_ = true; }

 private:
  void AddToken(const std::wstring& token, bool& switchesEnded);

  CefString program_;
  std::vector<std::pair<CefString, CefString>> switches_;  // in order given
  ArgumentList arguments_;
  bool readOnly_ = false;
};
