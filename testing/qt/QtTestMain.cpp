// main of the Qt widget tests: one QApplication on the offscreen platform (or the one
// KEL_QT_PLATFORM names), and the user's
// config and data folders moved into a scratch folder, so that window settings and the
// trash never touch $HOME.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  // KEL_QT_PLATFORM names another platform for a run on a real display (xcb under Xvfb).
  const QByteArray platform = qgetenv("KEL_QT_PLATFORM");
  qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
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

