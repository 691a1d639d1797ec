/*
 * Turns a report into one printable line and hands it to the installed callback or to standard
 * error. A report first passes the quiet check, then the budget open on its thread, and only then
 * is it formatted, so a dropped report costs little. The callback and its data are shared by the
 * whole process, while the current budget is kept per thread.
 */
#include "core/ErrorReport.h"

#include <cstdarg>
#include <cstdio>

#include "core/GString.h"
#include "core/GlobalSettings.h"

namespace {

// Indexed by the enum's value, so the order must match ErrorCategory.
const char* const categoryNames[] = {
    "Syntax Warning", "Syntax Error",     "Config Error",          "Command Line Error",
    "I/O Error",      "Permission Error", "Unimplemented Feature", "Internal Error",
};

ErrorCallback reportCallback = nullptr;
void* reportCallbackData = nullptr;

thread_local ErrorReportBudget* currentBudget = nullptr;

void emit(ErrorCategory category, int position, const GString& message) {
  if (reportCallback) {
    reportCallback(reportCallbackData, category, position, message.cstr());
    return;
  }
  // Flushing standard output first keeps earlier program output ahead of the report when both
  // reach the same terminal.
  std::fflush(stdout);
  if (position >= 0) {
    std::fprintf(stderr, "%s (%d): %s\n", errorCategoryName(category), position, message.cstr());
  } else {
    std::fprintf(stderr, "%s: %s\n", errorCategoryName(category), message.cstr());
  }
  std::fflush(stderr);
}

bool silent() {
  return reportCallback == quietErrorCallback ||
         (globalSettings && globalSettings->getErrQuiet());
}

}  // namespace

const char* errorCategoryName(ErrorCategory category) {
  const int i = static_cast<int>(category);
  return i >= 0 && i < 8 ? categoryNames[i] : "Error";
}

void reportError(ErrorCategory category, int position, const char* format, ...) {
  if (silent()) return;
  // Comes after the quiet check, so silenced reports use up no budget.
  if (currentBudget && !currentBudget->admit()) return;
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
  emit(category, position, sanitized);
}

void setErrorCallback(ErrorCallback callback, void* data) {
  reportCallback = callback;
  reportCallbackData = data;
}

void quietErrorCallback(void*, ErrorCategory, int, const char*) {}

ErrorReportBudget::~ErrorReportBudget() {
  // Calls emit directly, since reportError could charge this line to another open budget. With 130
  // reports, 100 pass and this says 30 more.
  if (heldBack_ == 0 || silent()) return;
  GString* message = GString::format("{0:lld} more errors in this document were not shown",
                                     heldBack_);
  emit(errSyntaxError, -1, *message);
  delete message;
}

bool ErrorReportBudget::admit() {
  if (shown_ < kShown) {
    ++shown_;
    return true;
  }
  ++heldBack_;
  return false;
}

ErrorReportBudget::Scope::Scope(ErrorReportBudget* budget) : previous_(currentBudget) {
  currentBudget = budget;
}

// Restores the enclosing budget, so scopes must close in reverse order of opening, on the thread
// that opened them.
ErrorReportBudget::Scope::~Scope() { currentBudget = previous_; }
