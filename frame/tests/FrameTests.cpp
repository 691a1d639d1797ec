// The borderless frame on the offscreen platform: scale rules, icon button modes, caption
// layout at scale 1 and 2, the window procedure's hit test, maximising over the work area,
// the window settings, and what the programs share: their parameters, closing, native keys
// and Qt's Russian texts.
#include "KelMainWindow.h"
#include "MainWindowPlatform.h"
#include "NativeKeys.h"
#include "ProgramApplication.h"
#include "ProgramArguments.h"
#include "QIconPushButton.h"
#include "QKelMainPanel.h"
#include "QMainPanel.h"
#include "Scale.h"

#include <win/display.h>
#include <win/toplevel.h>
#include <win/toplevel_qt.h>

#include <gtest/gtest.h>
#include <kel_test/HostLocale.h>
#include <kel_test/HostileStrings.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QSettings>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// At 120 DPI the sum 240 / 96 * 5 is 12.5; adding 0.5 and cutting gives 13, so the scale is 1.3.
// 168 DPI gives 17.5, then 18, so 1.8: halves go up.
TEST(FrameScaleTest, DpiAndScaledSizes) {
  const struct {
    int dpi;
    double scale;
  } scales[] = {{96, 1.0}, {120, 1.3}, {144, 1.5}, {168, 1.8}, {192, 2.0}};
  for (const auto& c : scales) EXPECT_DOUBLE_EQ(NSKelScale::FromDpi(c.dpi, c.dpi), c.scale);
  // 2.3 * 50 falls just under 115 in binary floating point, and the added 0.001 lifts it over. It
  // is too small to round a half up: 29 * 1.5 = 43.5 still becomes 43.
  EXPECT_EQ(NSKelScale::Scaled(50, 2.3), 115);
  EXPECT_EQ(NSKelScale::Scaled(29, 1.5), 43);
  EXPECT_EQ(NSKelScale::Scaled(8, 1.5), 12);
  QObject plain;
  EXPECT_EQ(NSKelScale::NativeDpi(&plain), 1.0);
  // The property is present here but does not convert to a number, a different path from the
  // absent property above. Both must end at scale 1, or layouts would collapse to nothing.
  plain.setProperty("native_dpi", QStringLiteral("not a number"));
  EXPECT_EQ(NSKelScale::NativeDpi(&plain), 1.0);
}

// The rows sit on both sides of the 0.05 band: 1.04 and 1.96 are 0.04 away from a whole scale and
// stay PNG, while 2.06 is 0.06 away and turns to SVG. The last row shows that a button without SVG
// falls back to the plain PNG at 1.5. A null png marks the rows that expect SVG.
TEST(IconPushButtonTest, ScaleChoosesPngOrSvgPictures) {
  const struct {
    double scale;
    bool svgAllowed;
    bool svg;
    const char* png;
  } cases[] = {{1.0, true, false, "min.png"},   {1.04, true, false, "min.png"},
               {0.96, true, false, "min.png"},  {2.0, true, false, "min-2x.png"},
               {1.96, true, false, "min-2x.png"}, {2.06, true, true, nullptr},
               {1.3, true, true, nullptr},      {1.5, true, true, nullptr},
               {1.5, false, false, "min.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    QIconPushButton button(nullptr, c.svgAllowed, QStringLiteral("min"));
    // The button is never shown, so Qt holds its resize event back and the scale comes from the
    // direct ApplyScale call alone.
    button.resize(29, 29);
    button.ApplyScale(c.scale);
    EXPECT_EQ(button.IsSvgMode(), c.svg);
    if (c.png) {
      // c.png + 3 skips the letters "min" and leaves the ending, so "min-2x.png" also yields the
      // expected hover picture "min-hover-2x.png".
      EXPECT_TRUE(button.styleSheet().contains(QStringLiteral(":/icons/min-hover") + (c.png + 3)))
          << button.styleSheet().toStdString();
      EXPECT_TRUE(button.styleSheet().contains(QStringLiteral(":/icons/") + c.png));
      EXPECT_TRUE(button.icon().isNull());
    } else {
      EXPECT_FALSE(button.icon().isNull());
    }
  }
}

// Covers the three ways of naming: hover alone also serves as pressed, a bare name derives both
// again and forgets the earlier pair, and pressed alone leaves the hover name empty.
TEST(IconPushButtonTest, HoverAndPressedNames) {
  QIconPushButton button(nullptr, true, QStringLiteral("zoom-in"),
                         QStringLiteral("zoom-in-active"), QString());
  EXPECT_EQ(button.GetHoverName(), QStringLiteral("zoom-in-active"));
  EXPECT_EQ(button.GetPressedName(), QStringLiteral("zoom-in-active"));
  button.SetIcons(QStringLiteral("max2"));
  EXPECT_EQ(button.GetHoverName(), QStringLiteral("max2-hover"));
  EXPECT_EQ(button.GetPressedName(), QStringLiteral("max2-active"));
  button.SetIcons(QStringLiteral("close"), QString(), QStringLiteral("close-active"));
  EXPECT_EQ(button.GetHoverName(), QString());
  EXPECT_EQ(button.GetPressedName(), QStringLiteral("close-active"));
}

class FrameWindowTest : public testing::Test {
 protected:
  // Clears before the test as well as after it, because the settings are a real file in the user's
  // scope and an aborted run may have left one behind.
  void SetUp() override { ClearSettings(); }
  void TearDown() override {
    // The display table outlives the test that set it, and the next one would otherwise still see
    // its monitors.
    KelSetDisplayTable({});
    ClearSettings();
  }
  static const CMainWindowParams* Params() {
    // A static local, so the returned pointer stays valid for as long as the tests run and no
    // window can outlive its parameters.
    static CMainWindowParams params = [] {
      CMainWindowParams p;
      p.m_sSettingsOrganisation = QStringLiteral("kel-tests");
      p.m_sSettingsApplication = QStringLiteral("frame");
      return p;
    }();
    return &params;
  }
  static void ClearSettings() {
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("kel-tests"),
              QStringLiteral("frame"))
        .clear();
  }
  static QRect Geometry(QWidget* widget) { return widget->geometry(); }
};

// Follows one layout from the monitor's DPI to the pixels. At 192 DPI a button is 58 wide and the
// margin 6, so the buttons' share is 6 + 3 * 58 = 180. The title starts at 8 and is 188 narrower
// than the panel.
TEST_F(FrameWindowTest, CaptionLayoutAtScaleOneAndTwo) {
  const struct {
    unsigned dpi;
    int caption;
    int inset;
  } cases[] = {{96, 29, 3}, {192, 58, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    // Must come before the window is built, which takes its scale from the monitor.
    KelSetDisplayTable({KelMonitor{c.dpi, c.dpi, 1920, 1080}});
    // Works on a copy, since the shared parameters must keep their centring for the other tests.
    CMainWindowParams params = *Params();
    params.m_nCaptionCentring = 0;
    CKelMainWindow window(&params);
    window.Show();
    QApplication::processEvents();
    const double scale = c.dpi / 96.0;
    EXPECT_DOUBLE_EQ(window.GetScale(), scale);
    QKelMainPanel* caption = window.GetCaptionPanel();
    EXPECT_DOUBLE_EQ(caption->property("native_dpi").toDouble(), scale);
    // Checked on a button too, because a QIconPushButton reads "native_dpi" from itself and not
    // from its parent.
    EXPECT_DOUBLE_EQ(caption->GetCloseButton()->property("native_dpi").toDouble(), scale);
    QWidget* native = KelWidgetOfWindow(window.GetNativeWindow());
    ASSERT_NE(native, nullptr);
    // The native window keeps a strip of c.inset pixels around the panel on all four sides. The
    // same number is the gap between the close button and the panel's right edge.
    const int w = native->width() - 2 * c.inset;
    const int h = native->height() - 2 * c.inset;
    EXPECT_EQ(caption->size(), QSize(w, h));
    const int b = c.caption, m = c.inset;
    EXPECT_EQ(Geometry(caption->GetCloseButton()), QRect(w - b - m, 0, b, b));
    EXPECT_EQ(Geometry(caption->GetMaximizeButton()), QRect(w - 2 * b - m, 0, b, b));
    EXPECT_EQ(Geometry(caption->GetMinimizeButton()), QRect(w - 3 * b - m, 0, b, b));
    EXPECT_EQ(Geometry(window.GetContentArea()), QRect(0, b, w, h - b));
    EXPECT_EQ(Geometry(caption->GetTitleLabel()), QRect(4 * c.dpi / 96, 0, w - (m + 3 * b) - 4 * c.dpi / 96, b));
    EXPECT_EQ(caption->GetTitleLabel()->font().pixelSize(), 14 * int(c.dpi) / 96);
    EXPECT_EQ(caption->GetCloseButton()->IsSvgMode(), false);
  }
}

TEST_F(FrameWindowTest, CentredTitleStartsAfterTheButtonsShare) {
  // With null parameters the window falls back to its defaults, and the numbers below rest on
  // them: a centred title with an inset of 4.
  CKelMainWindow window(nullptr);
  window.Show();
  QApplication::processEvents();
  QKelMainPanel* caption = window.GetCaptionPanel();
  // Fixes the panel's size apart from the native window's, so the expected numbers do not depend
  // on the screen.
  caption->setFixedSize(800, 600);
  caption->UpdateLayout();
  const int t = QFontMetrics(caption->GetTitleLabel()->font()).horizontalAdvance("Vantor");
  // The buttons take 3 + 3 * 29 = 90, which leaves 800 - 90 - 4 = 706 for the title. A text 50
  // wide would start at 4 + 90 + 566 / 2 = 377.
  EXPECT_EQ(caption->GetTitleLabel()->x(), 4 + 90 + (706 - 90 - t) / 2);
  EXPECT_EQ(caption->GetTitleLabel()->width(), 706);
}

// The points lie on both sides of the band's limits. At scale 1.5 the band is 8 * 1.5 = 12 pixels,
// so offsets 0 to 11 belong to it and 12 does not. The right and bottom of a RECT are exclusive,
// which makes right - 1 the last pixel and right - 12 the innermost one of the band. Where two
// bands cross, the corner code wins. Past the bands the answer is HTCAPTION, even well below the
// caption bar.
TEST_F(FrameWindowTest, HitTestBandsOfTheInsetStrip) {
  KelSetDisplayTable({KelMonitor{144, 144, 1920, 1080}});  // band 12
  CKelMainWindow window(Params());
  window.Show();
  QApplication::processEvents();
  RECT r{};
  ASSERT_TRUE(GetWindowRect(window.GetNativeWindow(), &r));
  const struct {
    int x, y;
    LRESULT code;
  } points[] = {{r.left, r.bottom - 1, HTBOTTOMLEFT},   {r.right - 1, r.bottom - 12, HTBOTTOMRIGHT},
                {r.left + 11, r.top, HTTOPLEFT},        {r.right - 12, r.top + 11, HTTOPRIGHT},
                {r.left + 5, r.top + 100, HTLEFT},      {r.right - 1, r.top + 100, HTRIGHT},
                {r.left + 100, r.bottom - 1, HTBOTTOM}, {r.left + 100, r.top, HTTOP},
                {r.left + 12, r.top + 12, HTCAPTION},   {r.left + 100, r.top + 100, HTCAPTION}};
  for (const auto& p : points) {
    SCOPED_TRACE(testing::Message() << p.x - r.left << "," << p.y - r.top);
    // WM_NCHITTEST carries screen coordinates, hence the window's left and top in the points.
    // Sending it straight to the native window leaves the panel that covers the inner points out
    // of it.
    EXPECT_EQ(SendMessageW(window.GetNativeWindow(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)),
              p.code);
  }
}

TEST_F(FrameWindowTest, MaximiseCoversTheWorkAreaAndRestores) {
  CKelMainWindow window(Params());
  window.Show();
  QApplication::processEvents();
  HWND hwnd = window.GetNativeWindow();
  QWidget* native = KelWidgetOfWindow(hwnd);
  // Taken before the click, as the reference for both the saved placement and the restored window.
  const QRect normal = native->geometry();
  // Takes the user's path: the button's click reaches the panel, which calls OnMaximize on its
  // caption interface.
  window.GetCaptionPanel()->GetMaximizeButton()->click();
  QApplication::processEvents();
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  const int f = KEL_FRAME_THICKNESS;
  // The maximised window reaches f pixels past the work area on each side. The panel is set in by
  // the same f and the window's mask is cut to it, so what remains visible is the work area
  // exactly.
  EXPECT_EQ(native->geometry(), work.adjusted(-f, -f, f, f));
  auto* panel = qobject_cast<QMainPanel*>(window.GetCaptionPanel()->parentWidget());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->geometry(), QRect(f, f, work.width(), work.height()));
  EXPECT_EQ(native->mask().boundingRect(), QRect(f, f, work.width(), work.height()));
  EXPECT_EQ(window.GetCaptionPanel()->GetMaximizeButton()->GetName(), QStringLiteral("max2"));
  WINDOWPLACEMENT placement{};
  // The structure's length has to be filled in before the call, as Windows requires.
  placement.length = sizeof(placement);
  ASSERT_TRUE(GetWindowPlacement(hwnd, &placement));
  EXPECT_EQ(placement.showCmd, UINT(SW_SHOWMAXIMIZED));
  // While maximised, the placement still holds the normal rectangle, from which restoring gets the
  // old geometry.
  EXPECT_EQ(placement.rcNormalPosition.left, normal.left());

  window.GetCaptionPanel()->GetMaximizeButton()->click();
  QApplication::processEvents();
  EXPECT_EQ(native->geometry(), normal);
  EXPECT_EQ(window.GetCaptionPanel()->GetMaximizeButton()->GetName(), QStringLiteral("max1"));
}

TEST_F(FrameWindowTest, GeometryIsStoredAndCorrectedOntoTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  {
    // With nothing stored the window is centred at 1000 by 600, or less on a smaller screen: on
    // 1920 by 1080 it starts at 460, 240. The enclosing block destroys the window before the
    // stored values are read.
    CKelMainWindow window(Params());
    const int w = std::min(1000, screen.width()), h = std::min(600, screen.height());
    EXPECT_EQ(window.GetParams().m_oInitialRect,
              QRect((screen.width() - w) / 2, (screen.height() - h) / 2, w, h));
    window.Show();
    QApplication::processEvents();
    KelWidgetOfWindow(window.GetNativeWindow())->setGeometry(20, 30, 500, 400);
    window.SaveSettings();
  }
  QSettings stored(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("kel-tests"),
                   QStringLiteral("frame"));
  EXPECT_EQ(stored.value("position").toRect(), QRect(20, 30, 500, 400));
  EXPECT_EQ(stored.value("maximized").toBool(), false);

  // One row for each correction: a good rectangle is kept, a small one grows to 400 by 300 at its
  // corner, one over the right edge moves left with its size unchanged, and one larger than the
  // screen is cut to it.
  const struct {
    QRect stored;
    QRect expected;
  } cases[] = {
      {QRect(20, 30, 500, 400), QRect(20, 30, 500, 400)},
      {QRect(10, 10, 100, 50), QRect(10, 10, 400, 300)},
      {QRect(screen.width() - 100, 40, 500, 400), QRect(screen.width() - 500, 40, 500, 400)},
      {QRect(0, 0, screen.width() + 50, screen.height() + 70), QRect(0, 0, screen.width(), screen.height())},
  };
  for (const auto& c : cases) {
    stored.setValue("position", c.stored);
    stored.sync();
    CKelMainWindow window(Params());
    EXPECT_EQ(window.GetParams().m_oInitialRect, c.expected);
  }
}

// The programs' window settings under a host's locale (German decimal comma, Turkish dotless
// i): the file holds the bytes it holds in C and reads back to the same start rectangle.
TEST_F(FrameWindowTest, SettingsAreWrittenAndReadAsInCUnderEveryHostLocale) {
  kel_test::ExpectSameUnderHostLocales([] {
    // The function runs once for each locale, so it has to start without the file the previous run
    // wrote.
    ClearSettings();
    {
      CKelMainWindow window(Params());
      window.Show();
      QApplication::processEvents();
      KelWidgetOfWindow(window.GetNativeWindow())->setGeometry(21, 33, 517, 401);
      window.SaveSettings();
    }
    const QString path = QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                   QStringLiteral("kel-tests"), QStringLiteral("frame"))
                             .fileName();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // The returned string joins the raw file and the rectangle read back, so a difference in
    // either writing or reading shows up between locales.
    std::string out = file.readAll().toStdString();
    CKelMainWindow again(Params());
    const QRect r = again.GetParams().m_oInitialRect;
    out += "\n" + std::to_string(r.x()) + " " + std::to_string(r.y()) + " " +
           std::to_string(r.width()) + " " + std::to_string(r.height());
    EXPECT_EQ(r, QRect(21, 33, 517, 401)) << out;
    return out;
  });
}

TEST_F(FrameWindowTest, ADamagedStoredPositionStillOpensOnTheScreen) {
  // Hand-edited or damaged settings: rectangles at the ends of the int range, and no
  // rectangle at all.
  const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                 QStringLiteral("kel-tests"), QStringLiteral("frame"))
                           .fileName();
  // The file is written by hand here, and its directory may not exist before QSettings has saved
  // something.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The first value overflows int when its size is added (2147483000 + 5000 is past 2147483647),
  // the second sits at the negative end, the third has the largest size and the fourth a negative
  // one. The last does not parse as a rectangle.
  for (const char* value : {"@Rect(2147483000 2147483000 5000 5000)",
                            "@Rect(-2147483600 -2147483600 500 400)",
                            "@Rect(0 0 2147483647 2147483647)", "@Rect(10 10 -5000 -5000)",
                            "hello"}) {
    SCOPED_TRACE(value);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(QByteArray("[General]\nposition=") + value + "\n");
    // Closing flushes the text to disk, so the window built next reads the whole value.
    out.close();
    CKelMainWindow window(Params());
    const QRect start = window.GetParams().m_oInitialRect;
    EXPECT_TRUE(screen.contains(start)) << start.x() << "," << start.y() << " " << start.width()
                                        << "x" << start.height();
    // The minimum width must hold even where the stored width was negative or missing.
    EXPECT_GE(start.width(), 400);
  }
}

TEST_F(FrameWindowTest, ClosingFromTheDesktopWritesSettingsAndEndsTheLoop) {
  // Deleted by hand below: closing destroys the native window but not this object, which is still
  // asked for its handle after the loop has ended.
  auto* window = new CKelMainWindow(Params());
  window->Show();
  QApplication::processEvents();
  QWidget* native = KelWidgetOfWindow(window->GetNativeWindow());
  // Queued, so that the close runs once exec has started. Closed before that, there would be no
  // loop to end and exec would wait for good.
  QMetaObject::invokeMethod(native, [native] { native->close(); }, Qt::QueuedConnection);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_EQ(KelWidgetOfWindow(window->GetNativeWindow()), nullptr);
  delete window;
  EXPECT_TRUE(QSettings(QSettings::NativeFormat, QSettings::UserScope,
                        QStringLiteral("kel-tests"), QStringLiteral("frame"))
                  .contains("position"));
}

// A program's window: the close button writes the settings and ends the loop.
class ProgramWindow : public CKelMainWindow {
 public:
  using CKelMainWindow::CKelMainWindow;
  bool OnClose() override { return CloseAndQuit(); }
};

// With two clicks queued the second comes when the window is gone: it must not write the
// fallback rectangle over the geometry the first one stored.
TEST_F(FrameWindowTest, AProgramsCloseButtonStoresTheGeometryUnderK4OfficeAndEndsTheLoop) {
  for (const int clicks : {1, 2}) {
    SCOPED_TRACE(std::to_string(clicks) + " close clicks queued");
    // This is a different settings file from the fixture's, which ClearSettings does not touch, so
    // the test empties it before and after itself.
    QSettings stored(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("k4-office"),
                     QStringLiteral("kel-tests-program"));
    stored.clear();
    stored.sync();
    const CMainWindowParams params =
        KelProgramParams(QString::fromUtf8("К4 Проба"), QStringLiteral("kel-tests-program"));
    ProgramWindow window(&params);
    window.Show();
    QApplication::processEvents();
    // Kept aside because the handle is needed once more after the window has been destroyed.
    const HWND hwnd = window.GetNativeWindow();
    QLabel* title = window.GetCaptionPanel()->GetTitleLabel();
    EXPECT_EQ(title->text(), QString::fromUtf8("К4 Проба"));
    EXPECT_EQ(title->x(), 4) << "left-aligned at the inset";
    KelWidgetOfWindow(hwnd)->setGeometry(30, 40, 600, 500);
    QIconPushButton* close = window.GetCaptionPanel()->GetCloseButton();
    // The clicks are queued to run inside exec. The button is their context object, so Qt drops a
    // click that is still waiting when the button is deleted.
    for (int click = 0; click < clicks; ++click)
      QMetaObject::invokeMethod(
          close, [close] { close->click(); }, Qt::QueuedConnection);
    EXPECT_EQ(QApplication::exec(), 0);
    QApplication::processEvents();  // a click the loop ended before
    EXPECT_EQ(KelWidgetOfWindow(hwnd), nullptr);
    // Picks up what the window wrote through its own QSettings object. The rectangle must be the
    // one set above, also after a second click.
    stored.sync();
    EXPECT_EQ(stored.value("position").toRect(), QRect(30, 40, 600, 500));
    EXPECT_EQ(stored.value("maximized"), QVariant(false));
    stored.clear();
  }
}

TEST(NativeKeysTest, ListedKeysWithTheHeldModifiersBecomeAQtKeyPress) {
  const struct {
    int virtualKey;
    // VK_UP is a real key, but the table passed below does not list it: the table alone decides,
    // and a key it lacks gives 0.
    int qtKey;
  } keys[] = {{VK_LEFT, Qt::Key_Left}, {VK_RETURN, Qt::Key_Enter}, {VK_UP, 0}, {0x74, 0}};
  for (const auto& k : keys)
    EXPECT_EQ(NSKelNativeKeys::QtKey(k.virtualKey,
                                     {{VK_LEFT, Qt::Key_Left}, {VK_RETURN, Qt::Key_Enter}}),
              k.qtKey)
        << k.virtualKey;

  // No modifier, one, two and all three: the flags have to combine without replacing one another.
  const struct {
    bool alt, ctrl, shift;
    Qt::KeyboardModifiers modifiers;
  } held[] = {{false, false, false, Qt::NoModifier},
              {true, false, false, Qt::AltModifier},
              {false, true, true, Qt::ControlModifier | Qt::ShiftModifier},
              {true, true, true, Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier}};
  for (const auto& h : held) {
    SCOPED_TRACE(testing::Message() << h.alt << h.ctrl << h.shift);
    const QKeyEvent press = NSKelNativeKeys::KeyPress(Qt::Key_Right, h.alt, h.ctrl, h.shift);
    EXPECT_EQ(press.type(), QEvent::KeyPress);
    EXPECT_EQ(press.key(), Qt::Key_Right);
    EXPECT_EQ(press.modifiers(), h.modifiers);
    EXPECT_TRUE(press.text().isEmpty());
    EXPECT_FALSE(press.isAutoRepeat());
    EXPECT_EQ(press.count(), 1);
  }
}

TEST(ProgramApplicationTest, QtsOwnTextsAreRussianWhileTheTranslatorLives) {
  const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
  // Without a translator Qt returns the source text itself. Asserting that first also catches a
  // translator another test left installed.
  ASSERT_EQ(cancel, QStringLiteral("Cancel"));
  {
    // The block ends the translator's life, and its destructor takes it out of the application.
    // The comparison after the block relies on that.
    std::unique_ptr<QTranslator> translator = InstallQtTranslation();
    ASSERT_NE(translator, nullptr);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
              QString::fromUtf8("Отмена"));
  }
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
}

// Each code point as UTF-8 bytes, surrogates too: those make the bytes that are no UTF-8
// which a Linux file name may hold.
std::string NameBytes(const std::wstring& text) {
  std::string bytes;
  for (wchar_t w : text) {
    // Made unsigned so that the range checks and shifts below do not depend on the sign of
    // wchar_t.
    const auto c = static_cast<uint32_t>(w);
    if (c < 0x80) {
      bytes += char(c);
    } else if (c < 0x800) {
      // Shifts bind tighter than |, so the top bits are moved before the marker is added: U+0430
      // gives 0xC0 | 0x10 = D0 and 0x80 | 0x30 = B0.
      bytes += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      // Surrogates fall in this range and are not held back: U+D800 becomes ED A0 80, which strict
      // UTF-8 forbids.
      bytes += {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
    } else {
      // Code points past U+FFFF, such as U+1F600, which becomes F0 9F 98 80.
      bytes += {char(0xF0 | c >> 18), char(0x80 | (c >> 12 & 0x3F)), char(0x80 | (c >> 6 & 0x3F)),
                char(0x80 | (c & 0x3F))};
    }
  }
  return bytes;
}

// The command line's file names reach the program as the bytes given, or are refused:
// Qt alone read "a\xff.png" as "a\uFFFD.png", another file's name.
TEST(ProgramArgumentsTest, NamesArriveAsTheirBytesOrAreRefused) {
  struct Row {
    std::string name;
    std::string bytes;
    bool refused;
  };
  // FF never occurs in UTF-8, and E4 B8 starts a three-byte character that the dot cuts off. EF BF
  // BD is the proper encoding of U+FFFD, so that name survives the round trip and must be carried,
  // although it looks like a damaged one.
  std::vector<Row> rows = {{"not UTF-8", "a\xff.png", true},
                           {"cut sequence", "a\xe4\xb8.png", true},
                           {"U+FFFD itself", "a\xef\xbf\xbd.png", false}};
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    if (row.text.find(L'\0') != std::wstring::npos) continue;  // argv cannot hold a NUL
    // A lone surrogate is what makes a row's bytes invalid, so it also decides whether refusal is
    // expected.
    rows.push_back({row.name, NameBytes(row.text), kel_test::HoldsLoneSurrogate(row.text)});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const char* argv[] = {"program", "-x", row.bytes.c_str()};
    const CProgramArguments arguments = ReadProgramArguments(3, argv);
    if (row.refused) {
      // A refused name must not disturb its neighbours: the program's name and the option stay, in
      // order.
      EXPECT_EQ(arguments.carried, QStringList({"program", "-x"}));
      ASSERT_EQ(arguments.refused.size(), 1);
      EXPECT_EQ(arguments.refused[0], QFile::decodeName(row.bytes.c_str()));
    } else {
      EXPECT_TRUE(arguments.refused.isEmpty());
      ASSERT_EQ(arguments.carried.size(), 3);
      // Compared as bytes, because the bytes are what opens the file.
      EXPECT_EQ(QFile::encodeName(arguments.carried[2]).toStdString(), row.bytes);
    }
  }
  // Carried names are the characters given, as the program's wide text.
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    if (row.text.find(L'\0') != std::wstring::npos || kel_test::HoldsLoneSurrogate(row.text))
      continue;
    const std::string bytes = NameBytes(row.text);
    const char* argv[] = {bytes.c_str()};
    const CProgramArguments arguments = ReadProgramArguments(1, argv);
    ASSERT_EQ(arguments.carried.size(), 1) << row.name;
    // wchar_t holds a whole code point on Linux, so characters past U+FFFF compare as one element
    // here, not as a surrogate pair.
    EXPECT_TRUE(arguments.carried[0].toStdWString() == row.text) << row.name;
  }
}

}  // namespace
