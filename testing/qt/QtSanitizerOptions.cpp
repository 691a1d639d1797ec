// Sanitizer settings of the programs that run Qt under the sanitizers (widget tests, fuzz
// targets).
// Qt's libraries are built without frame pointers: the fast unwinder would stop at their first
// frame, and the suppression of the platform plug-in's leaks could not match.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}

// The repository's suppression file (third-party leaks only), also when the test runs
// without LSAN_OPTIONS.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options() {
  return "suppressions=" KEL_SOURCE_DIR "/testing/lsan.supp";
}
