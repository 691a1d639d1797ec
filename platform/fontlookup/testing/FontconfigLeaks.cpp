// Linked into test programs that reach fontconfig: its configuration parser
// leaks a few hundred bytes once per process. The project's suppression file
// (testing/lsan.supp) says the same, but the tests discovered from GoogleTest
// programs do not receive LSAN_OPTIONS, so the program carries it itself.
// Visible, so that the sanitizer runtime finds it despite hidden visibility.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}
