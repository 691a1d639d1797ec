// Diagnostics of the PDF reader. Reports go to standard error (or to the callback
// installed in their place) unless the process-wide settings ask for quiet; nothing
// here fails or throws.
//
// Thread: reportError from any thread that drives a reader; the callback is set
// once, before readers are used. An ErrorReportBudget belongs to one document and
// counts on the thread that holds one of its scopes.
#ifndef LECTIO_CORE_ERRORREPORT_H
#define LECTIO_CORE_ERRORREPORT_H

enum ErrorCategory {
  errSyntaxWarning = 0,
  errSyntaxError = 1,
  errConfig = 2,
  errCommandLine = 3,
  errIO = 4,
  errPermission = 5,
  errUnimplemented = 6,
  errInternal = 7,
};

// The printed name of a category ("Syntax Error", ...).
const char* errorCategoryName(ErrorCategory category);

// position: byte offset in the PDF file, or -1 for none. The message is brace
// formatted; bytes outside 0x20..0x7e print as "<hh>".
void reportError(ErrorCategory category, int position, const char* format, ...);

// Receives each report in place of standard error: its category, position (-1 for
// none) and message with the unprintable bytes already shown as "<hh>".
typedef void (*ErrorCallback)(void* data, ErrorCategory category, int position,
                              const char* message);

// Sends reports to callback with data; null sends them to standard error again.
void setErrorCallback(ErrorCallback callback, void* data);

// Drops every report without formatting it: for fuzz targets and other bulk runs.
void quietErrorCallback(void* data, ErrorCategory category, int position, const char* message);

// The reports of one document: while one of its scopes is open on a thread, the
// first kShown reports made there pass and the rest are only counted; the count is
// reported once, when the budget ends.
class ErrorReportBudget {
 public:
  static constexpr int kShown = 100;

  ErrorReportBudget() = default;
  ~ErrorReportBudget();
  ErrorReportBudget(const ErrorReportBudget&) = delete;
  ErrorReportBudget& operator=(const ErrorReportBudget&) = delete;

  // Charges the reports of this thread to budget while it lives; scopes nest.
  class Scope {
   public:
    explicit Scope(ErrorReportBudget* budget);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    ErrorReportBudget* previous_;
  };

  // Whether a report may pass; counts it either way.
  bool admit();
  long long heldBack() const { return heldBack_; }

 private:
  int shown_ = 0;
  long long heldBack_ = 0;
};

#endif  // LECTIO_CORE_ERRORREPORT_H
