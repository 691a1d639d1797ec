// Not part of the interface: the reader of the configuration file "lectiorc",
// used only while GlobalSettings is being built. One command a line; every
// bad line is reported (Config Error, with file name and line number) and
// skipped. Included files are read in place, at most 8 deep and never one that
// is already being read.
#ifndef LECTIO_CORE_CONFIGFILE_H
#define LECTIO_CORE_CONFIGFILE_H

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class GString;
class GlobalSettings;

class ConfigFileReader {
 public:
  explicit ConfigFileReader(GlobalSettings* settings) : settings_(settings) {}

  // Reads the open file to its end; the caller opened it and closes it.
  void readConfigFile(const GString* fileName, FILE* file);
  // Handles one line of a file.
  void parseConfigLine(const std::string& line, const GString* fileName, int lineNumber);
  // The tokens of a line: quoted, @"expanded" or bare words.
  std::vector<std::string> splitConfigLine(const std::string& line) const;

  // For the command handlers: the settings, the current file and line.
  GlobalSettings& settings() { return *settings_; }
  const GString* fileName() const { return fileName_; }
  int lineNumber() const { return lineNumber_; }
  // "Bad '<name>' config file command (<file>:<line>)".
  void reportBad(const char* name) const;
  void include(const std::string& path);

 private:
  // Runs the command named by args[0]; false when no command has that name.
  bool runCommand(const std::vector<std::string>& args);
  bool runSettingCommand(const std::vector<std::string>& args);
  bool runFileCommand(const std::vector<std::string>& args);
  bool runOutputCommand(const std::vector<std::string>& args);
  void setPaperSize(const std::vector<std::string>& args);
  void addResidentFont16(const std::vector<std::string>& args);
  void readNameToUnicode(const std::string& path);
  void readUnicodeRemapping(const std::string& path);
  void bind(const std::vector<std::string>& args, bool add);

  std::string expandString(const std::string& line, size_t* pos) const;

  GlobalSettings* settings_;
  const GString* fileName_ = nullptr;
  int lineNumber_ = 0;
  // The files being read (device, inode), outermost first.
  std::vector<std::pair<unsigned long, unsigned long>> openFiles_;
  long long linesRead_ = 0;  // by this reading, its includes too
  bool stopped_ = false;     // the line bound was reached: nothing more is read
};

// Key and context arguments of "bind" and "unbind"; false when not valid.
bool parseKeyBinding(const std::string& key, int* code, int* modifiers);
bool parseKeyContexts(const std::string& contexts, int* context);

#endif  // LECTIO_CORE_CONFIGFILE_H
