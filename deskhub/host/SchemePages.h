// The scheme's two built-in pages: complete UTF-8 HTML documents with no script and
// no outside reference, so that they show the same without any connection.
#pragma once

#include <string>

// Shown when a view's renderer process has ended.
std::string KelCrashPage();
// Shown when a page could not be loaded (unless the edition brings its own).
std::string KelLoadErrorPage();
