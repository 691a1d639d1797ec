// The Qt DPI checker: the forced scale first, the system's monitors next, Qt's screens for the
// rest (the screen rule itself is ScreenDpiRule_test's).
#include <panebridge/QCefView.h>
#include <panebridge/QDpiChecker.h>
#include <panebridge/QKelApplicationManager.h>

#include <kel_test/TempFolder.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <memory>

namespace {

struct Answer {
  int code;
  unsigned int x, y;
};

template <typename Ask>
Answer AskChecker(Ask ask) {
  // Starting from 7 makes an output that was left unwritten stand out from the expected 96 and
  // 144.
  unsigned int x = 7, y = 7;  // every path must overwrite them
  int code = ask(&x, &y);
  return Answer{code, x, y};
}

class QDpiCheckerTest : public ::testing::Test {
 protected:
  // Runs before each test body, so the settings path already points into the temporary folder when
  // ForceScale asks for the settings.
  void SetUp() override { manager.m_oSettings.SetUserDataPath(folder.Path().wstring()); }
  void ForceScale(const wchar_t* value) {
    // The caller owns the settings object it is given. A fresh one is fetched for each change, and
    // the same checker must answer with the new value on its next call.
    std::unique_ptr<CUserSettings> settings(manager.GetUserSettings());
    settings->Set(L"force-scale", value);
  }
  std::vector<Answer> AllThree(QWidget* widget) {
    // The order is window, monitor, widget, and the forced scale test picks the widget's answer by
    // index 2. The null window shows that a forced scale needs no real one.
    return {AskChecker([&](unsigned* x, unsigned* y) { return checker.GetWindowDpi(nullptr, x, y); }),
            AskChecker([&](unsigned* x, unsigned* y) { return checker.GetMonitorDpi(3, x, y); }),
            AskChecker([&](unsigned* x, unsigned* y) { return checker.GetWidgetDpi(widget, x, y); })};
  }

  kel_test::TempFolder folder{"panebridge-dpi"};
  QKelApplicationManager manager;
  QDpiChecker checker{&manager};
};

TEST_F(QDpiCheckerTest, AForcedScaleAnswersEverywhereWithoutAskingTheSystemOrQt) {
  QWidget widget;
  ForceScale(L"1.5");
  for (const Answer& a : AllThree(&widget)) {
    EXPECT_EQ(a.code, 0);
    // The base is 96 dots per inch, so a scale of 1.5 gives 96 * 1.5 = 144.
    EXPECT_EQ(a.x, 144u);
    EXPECT_EQ(a.y, 144u);
  }
  ForceScale(L"2");
  Answer widgetAnswer = AllThree(&widget)[2];
  // The way back from dpi to scale: 2 * 96 = 192, and 192 / 96 is 2.0 again.
  EXPECT_EQ(checker.GetScale(widgetAnswer.x, widgetAnswer.y), 2.0);
}

TEST_F(QDpiCheckerTest, AForcedScaleOfZeroIsNotInForce) {
  // Taken literally, a zero would give 0 dpi. It has to count as no forced scale, which leaves 96
  // and a scale of 1.0.
  ForceScale(L"0");
  Answer a = AskChecker([&](unsigned* x, unsigned* y) { return checker.GetMonitorDpi(0, x, y); });
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(a.x, 96u) << "the system's monitor";
  EXPECT_EQ(checker.GetScale(a.x, a.y), 1.0);
}

TEST_F(QDpiCheckerTest, MonitorsTheSystemDoesNotKnowAreReadFromQtsScreens) {
  ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
  const QSize primary = QGuiApplication::primaryScreen()->size();
  // Guards the 96 expected below, which is meant for a screen of this size, so a run on a larger
  // one stops here.
  ASSERT_TRUE(primary.width() <= 1600 && primary.height() <= 900) << "the offscreen screen";
  // Neither -1 nor 1000 is the index of a screen, yet both must succeed with a usable dpi.
  for (int index : {0, 1, -1, 1000}) {
    SCOPED_TRACE(index);
    Answer a =
        AskChecker([&](unsigned* x, unsigned* y) { return checker.GetMonitorDpi(index, x, y); });
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.x, 96u);
    EXPECT_EQ(a.y, 96u);
  }
}

TEST_F(QDpiCheckerTest, ViewWidgetsAndNoWidgetAnswerTheirScreensDpi) {
  QCefView view(nullptr, QSize(100, 80));
  CCefViewWidgetImpl* impl = &view;
  // The second entry is a null widget, which must get an answer of 96 like the real one, not an
  // error.
  for (CCefViewWidgetImpl* asked : {impl, static_cast<CCefViewWidgetImpl*>(nullptr)}) {
    Answer a =
        AskChecker([&](unsigned* x, unsigned* y) { return checker.GetWidgetImplDpi(asked, x, y); });
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.x, 96u);
  }
}

}  // namespace
