// main of the Qt widget tests: one QApplication on the offscreen platform, and the user's
// config and data folders moved into a scratch folder, so that window settings and the
// trash never touch $HOME.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("XDG_DATA_HOME", (config.path() + "/data").toUtf8());  // the trash lies there
  QDir(config.path()).mkdir(QStringLiteral("data"));
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no application (and CTest lists them without the suppressions
  // of the Qt platform plug-in's leaks).
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

