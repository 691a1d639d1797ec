// main of the Qt widget tests: one QApplication on the offscreen platform, and the user's
// config folder moved into a scratch folder so that window settings never touch $HOME.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no application (and CTest lists them without the suppressions
  // of the Qt platform plug-in's leaks).
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

// Qt's libraries are built without frame pointers: the fast unwinder would stop at their first
// frame, and the suppression of the platform plug-in's leaks could not match.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

// The repository's suppression file (third-party leaks only), also when the test runs
// without LSAN_OPTIONS.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options() {
  return "suppressions=" KEL_SOURCE_DIR "/testing/lsan.supp";
}
