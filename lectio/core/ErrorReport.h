// Diagnostics of the PDF reader. Reports go to standard error unless the
// process-wide settings ask for quiet; nothing here fails or throws.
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

#endif  // LECTIO_CORE_ERRORREPORT_H
