#include "core/ErrorReport.h"

#include <cstdarg>
#include <cstdio>

#include "core/GString.h"
#include "core/GlobalSettings.h"

namespace {

const char* const categoryNames[] = {
    "Syntax Warning", "Syntax Error",     "Config Error",          "Command Line Error",
    "I/O Error",      "Permission Error", "Unimplemented Feature", "Internal Error",
};

}  // namespace

const char* errorCategoryName(ErrorCategory category) {
  const int i = static_cast<int>(category);
  return i >= 0 && i < 8 ? categoryNames[i] : "Error";
}

void reportError(ErrorCategory category, int position, const char* format, ...) {
  if (globalSettings && globalSettings->getErrQuiet()) return;
  va_list args;
  va_start(args, format);
  GString* message = GString::formatList(format, args);
  va_end(args);

  // Control and non-ASCII bytes would garble a terminal; show them as hex.
  GString sanitized;
  for (int i = 0; i < message->length(); ++i) {
    const unsigned char b = static_cast<unsigned char>(message->byteAt(i));
    if (b >= 0x20 && b <= 0x7e) {
      sanitized.append(static_cast<char>(b));
    } else {
      sanitized.appendf("<{0:02x}>", static_cast<int>(b));
    }
  }
  delete message;

  std::fflush(stdout);
  if (position >= 0) {
    std::fprintf(stderr, "%s (%d): %s\n", errorCategoryName(category), position, sanitized.cstr());
  } else {
    std::fprintf(stderr, "%s: %s\n", errorCategoryName(category), sanitized.cstr());
  }
  std::fflush(stderr);
}
