// A small strict JSON reader for short texts from pages: it checks a value and hands back
// strings unescaped to UTF-8, integers and the text of a checked value. Nesting deeper
// than 32 levels is refused.
//
// Threads: one reader per thread. Failure: every Read* answers false on malformed text and
// leaves the position unspecified; nothing throws.
#pragma once

#include <cstddef>
#include <map>
#include <string>

class CJsonReader {
 public:
  explicit CJsonReader(const std::string& text) : m_text(text) {}

  void SkipSpace();
  bool AtEnd();
  // Consumes the character after white space when it is `c`.
  bool Accept(char c);
  bool ReadString(std::string* utf8);
  // A JSON number that is an integer in the int range.
  bool ReadInt(int* value);
  // Checks any value and gives its text as it stands in the input.
  bool SkipValue(std::string* raw);

 private:
  bool SkipValueAt(int depth);
  bool SkipNumber();
  bool ReadHex4(unsigned* value);
  bool ReadEscape(std::string* out);

  const std::string& m_text;
  size_t m_pos = 0;
};

// The string members of one JSON object that makes up the whole text; members of other
// kinds are checked and left out, and of a repeated name the last stays. False (values
// left empty) for anything but a well-formed object.
bool ReadJsonStringMembers(const std::string& text, std::map<std::string, std::string>* values);
