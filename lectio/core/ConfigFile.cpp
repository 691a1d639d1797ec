/*
 * Reads a configuration file line by line and turns each line into a command. readConfigFile hands
 * every line to parseConfigLine, which splits it into words, passes them to runCommand and reports
 * a name that no handler takes. An include command comes back into readConfigFile while the outer
 * line is still being handled, so nested readings share the current file name and line, the stack
 * of open files and the line count.
 */
#include "core/ConfigFile.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/ErrorReport.h"
#include "core/FileHelpers.h"
#include "core/GString.h"
#include "core/GlobalSettings.h"

namespace {

// A line holds at most 510 bytes with its end; the rest is read as the next line.
constexpr int lineLimit = 511;
// The outermost file counts as one level, so at most seven includes can be open inside it.
constexpr size_t maxIncludeDepth = 8;
// Lines one reading takes from the file and all it includes: a file included many times
// at each of several levels would otherwise be read a number of times that grows as a
// power of the depth (and an endless file, such as a device, would never end).
constexpr long long maxLinesRead = 100000;

bool isConfigSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Device and inode name the file itself, so a file reached through another path or a link still
// compares equal.
std::pair<unsigned long, unsigned long> fileIdentity(FILE* file) {
  struct stat info {};
  if (fstat(fileno(file), &info) != 0) return {0, 0};
  return {static_cast<unsigned long>(info.st_dev), static_cast<unsigned long>(info.st_ino)};
}

}  // namespace

void ConfigFileReader::readConfigFile(const GString* fileName, FILE* file) {
  // An include runs in the middle of an outer line; the outer name and line are put back at the
  // end so that later messages point at the right place.
  const GString* outerName = fileName_;
  const int outerLine = lineNumber_;
  openFiles_.push_back(fileIdentity(file));
  char buffer[512];
  int n = 1;
  while (!stopped_ && readLine(buffer, lineLimit, file)) {
    // The count is a member, so an included file goes on from the outer one's count. Setting
    // stopped_ also ends the loops of the enclosing files, which test it before their next line.
    if (++linesRead_ > maxLinesRead) {
      reportError(errConfig, -1, "Config files stop after {0:d} lines ({1:t}:{2:d})",
                  static_cast<int>(maxLinesRead), fileName, n);
      stopped_ = true;
      break;
    }
    parseConfigLine(buffer, fileName, n);
    ++n;
  }
  // Once read, a file may be included again; a repeat is refused just while the file is still open
  // further out.
  openFiles_.pop_back();
  fileName_ = outerName;
  lineNumber_ = outerLine;
}

void ConfigFileReader::parseConfigLine(const std::string& line, const GString* fileName,
                                       int lineNumber) {
  // Set before the command runs, because reportBad and include take the place for their messages
  // from these members.
  fileName_ = fileName;
  lineNumber_ = lineNumber;
  const std::vector<std::string> tokens = splitConfigLine(line);
  // A # starts a comment only at the head of the first word; further along the line it is ordinary
  // text.
  if (tokens.empty() || tokens[0][0] == '#') return;
  if (runCommand(tokens)) return;
  GString command(tokens[0].c_str());
  reportError(errConfig, -1, "Unknown config file command '{0:t}' ({1:t}:{2:d})", &command,
              fileName, lineNumber);
  const std::string& name = tokens[0];
  if (name == "displayFontX" || name == "displayNamedCIDFontX" || name == "displayCIDFontX")
    reportError(errConfig, -1, "Lectio no longer supports X fonts");
  else if (name == "enableT1lib")
    reportError(errConfig, -1, "Lectio no longer uses t1lib");
  else if (name == "t1libControl" || name == "freetypeControl")
    reportError(errConfig, -1,
                "The t1libControl and freetypeControl options have been replaced by the "
                "enableT1lib, enableFreeType, and antialias options");
  else if (name == "fontpath" || name == "fontmap")
    reportError(errConfig, -1, "The config file format has changed since Lectio 0.9x");
  else if (name == "enableXFA")
    reportError(errConfig, -1, "The enableXFA option is no longer used");
}

std::vector<std::string> ConfigFileReader::splitConfigLine(const std::string& line) const {
  std::vector<std::string> tokens;
  size_t pos = 0;
  const size_t n = line.size();
  for (;;) {
    while (pos < n && isConfigSpace(line[pos])) ++pos;
    if (pos >= n) break;
    const char c = line[pos];
    // Quotes count only where a word starts: a"b stays one bare word, while "a"b gives the two
    // words a and b. An unclosed quote takes the rest of the line.
    if (c == '"' || c == '\'') {
      const size_t close = line.find(c, pos + 1);
      const size_t end = close == std::string::npos ? n : close;
      tokens.push_back(line.substr(pos + 1, end - pos - 1));
      pos = close == std::string::npos ? n : close + 1;
    } else if (c == '@' && pos + 1 < n && line[pos + 1] == '"') {
      pos += 2;
      tokens.push_back(expandString(line, &pos));
    } else {
      const size_t start = pos;
      while (pos < n && !isConfigSpace(line[pos])) ++pos;
      tokens.push_back(line.substr(start, pos - start));
    }
  }
  return tokens;
}

// From just after @" to the closing quote (or the line's end), which is passed.
std::string ConfigFileReader::expandString(const std::string& line, size_t* pos) const {
  std::string token;
  const size_t n = line.size();
  size_t i = *pos;
  while (i < n && line[i] != '"') {
    // The character after % is taken as it is, so %" puts a quote into the word and %$ a dollar
    // sign. A % at the very end of the line stands for itself.
    if (line[i] == '%' && i + 1 < n) {
      token += line[i + 1];
      i += 2;
    } else if (line[i] == '$' && i + 1 < n && line[i + 1] == '{') {
      // An unclosed ${ takes the rest of the line as the name. An unknown variable is reported and
      // adds nothing, but the word is still built.
      const size_t close = line.find('}', i + 2);
      const size_t end = close == std::string::npos ? n : close;
      const std::string name = line.substr(i + 2, end - i - 2);
      auto variable = settings_->configVariables.find(name);
      if (variable != settings_->configVariables.end()) {
        token += variable->second;
      } else {
        GString unknown(name.c_str());
        reportError(errConfig, -1, "Unknown config file variable '{0:t}'", &unknown);
      }
      i = close == std::string::npos ? n : close + 1;
    } else {
      token += line[i++];
    }
  }
  *pos = i < n ? i + 1 : n;
  return token;
}

void ConfigFileReader::reportBad(const char* name) const {
  reportError(errConfig, -1, "Bad '{0:s}' config file command ({1:t}:{2:d})", name, fileName_,
              lineNumber_);
}

void ConfigFileReader::include(const std::string& path) {
  GString includedName(path.c_str());
  FILE* file = openFileUtf8(path.c_str(), "r");
  if (!file) {
    reportError(errConfig, -1, "Couldn't find included config file: '{0:t}' ({1:t}:{2:d})",
                &includedName, fileName_, lineNumber_);
    return;
  }
  // The identity comes from an open file, so the check has to follow the opening, and a refusal
  // must close the file again.
  const auto identity = fileIdentity(file);
  if (openFiles_.size() >= maxIncludeDepth ||
      std::find(openFiles_.begin(), openFiles_.end(), identity) != openFiles_.end()) {
    reportError(errConfig, -1, "Config file include loop or too deep nesting: '{0:t}' ({1:t}:{2:d})",
                &includedName, fileName_, lineNumber_);
    std::fclose(file);
    return;
  }
  // fileName_ points at includedName during this call; readConfigFile restores it before
  // returning, so it does not outlive this local.
  readConfigFile(&includedName, file);
  std::fclose(file);
}
