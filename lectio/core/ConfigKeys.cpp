// Key and context arguments of the "bind" and "unbind" configuration commands.
#include <cstring>
#include <string>

#include "core/ConfigFile.h"

namespace {

// The position in the list is part of the key number, from 0x1000 for space to 0x100F for down, so
// reordering the names changes the codes.
const char* const namedKeys[] = {"space", "tab",  "return", "enter", "backspace", "esc",
                                 "insert", "delete", "home", "end",   "pgup",      "pgdn",
                                 "left",  "right", "up",    "down"};
const char* const mouseEvents[] = {"mousePress", "mouseRelease", "mouseClick", "mouseDoubleClick",
                                   "mouseTripleClick"};
// The position is the bit number in a context mask: fullScreen is 1, window 2, scrLockOff 512. The
// loop in parseKeyContexts has the length 10 written out.
const char* const contextNames[] = {"fullScreen", "window",   "continuous", "singlePage",
                                    "overLink",   "offLink",  "outline",    "mainWin",
                                    "scrLockOn",  "scrLockOff"};

// The bases keep the kinds of key apart from one another and from the printable characters, which
// are their own codes below 0x7F.
constexpr int namedKeyBase = 0x1000;
constexpr int functionKeyBase = 0x2000;
constexpr int mouseBase = 0x3000;

// One or two digits, value first..last.
bool smallNumber(const std::string& text, int first, int last, int* value) {
  // Two digits at most also keep std::stoi from overflowing.
  if (text.empty() || text.size() > 2) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *value = std::stoi(text);
  return *value >= first && *value <= last;
}

}  // namespace

// Strips the modifiers, then tries the rest as a named key, a function key, a mouse event and a
// single character. "ctrl-shift-f5" gives modifiers 3 and code 0x2005. The code is written only on
// success, the modifiers in either case.
bool parseKeyBinding(const std::string& key, int* code, int* modifiers) {
  static const struct {
    const char* prefix;
    int bit;
  } prefixes[] = {{"shift-", 1}, {"ctrl-", 2}, {"alt-", 4}};
  std::string rest = key;
  *modifiers = 0;
  // Repeats until a whole pass finds no prefix, so modifiers may come in any order.
  for (bool found = true; found;) {
    found = false;
    for (const auto& p : prefixes) {
      const size_t length = std::strlen(p.prefix);
      // The text must be longer than the prefix, so that something is left to be the key.
      if (rest.size() > length && rest.compare(0, length, p.prefix) == 0) {
        *modifiers |= p.bit;
        rest.erase(0, length);
        found = true;
      }
    }
  }
  for (int i = 0; i < static_cast<int>(sizeof(namedKeys) / sizeof(namedKeys[0])); ++i) {
    if (rest == namedKeys[i]) {
      *code = namedKeyBase + i;
      return true;
    }
  }
  int number = 0;
  if (rest.size() >= 2 && rest[0] == 'f' && smallNumber(rest.substr(1), 1, 35, &number)) {
    *code = functionKeyBase + number;
    return true;
  }
  for (int i = 0; i < 5; ++i) {
    const size_t length = std::strlen(mouseEvents[i]);
    // Each event has 64 codes and buttons stop at 32, so events cannot overlap: "mouseClick2" is
    // 0x3000 + 2 * 64 + 2 = 0x3082.
    if (rest.compare(0, length, mouseEvents[i]) == 0 &&
        smallNumber(rest.substr(length), 1, 32, &number)) {
      *code = mouseBase + i * 64 + number;
      return true;
    }
  }
  if (rest.size() == 1 && rest[0] >= ' ' && rest[0] <= '~') {
    *code = static_cast<unsigned char>(rest[0]);
    return true;
  }
  return false;
}

// Sets one bit for each name in a comma-separated list: "window,outline" gives 2 | 64 = 66. One
// unknown word fails the whole list.
bool parseKeyContexts(const std::string& contexts, int* context) {
  *context = 0;
  if (contexts == "any") return true;
  size_t start = 0;
  for (;;) {
    const size_t comma = contexts.find(',', start);
    const std::string word = contexts.substr(start, comma == std::string::npos ? std::string::npos
                                                                               : comma - start);
    int bit = -1;
    for (int i = 0; i < 10; ++i)
      if (word == contextNames[i]) bit = i;
    if (bit < 0) return false;
    *context |= 1 << bit;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}
