/*
 * Checks the window helpers: scaling to device pixels, two-digit text, the screen scale factor,
 * the lock state of a file, and the data and procedure attached to a window. The scale factor is
 * kept for the life of the process, so its test depends on no earlier caller having asked for it.
 */
#include "host/WindowUtil.h"

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include <HeldFile.h>
#include <win/display.h>
#include <win/fileapi.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Scaling rounds toward negative infinity: 3 * 1.5 = 4.5 gives 4, and -3 * 1.5 = -4.5 gives -5,
// where truncation would give -4.
TEST(WindowUtil, ScalesDownwardAndFormatsTwoDigits) {
  EXPECT_EQ(ScaleToDevicePixels(3, 1.5f), 4);
  EXPECT_EQ(ScaleToDevicePixels(-3, 1.5f), -5);
  EXPECT_EQ(ScaleToDevicePixels(10, 1.0f), 10);
  EXPECT_EQ(FormatTwoDigits(7), L"07");
  EXPECT_EQ(FormatTwoDigits(0), L"00");
  EXPECT_EQ(FormatTwoDigits(12), L"12");
}

// 144 dpi over the base of 96 gives 1.5. Emptying the display table afterwards must not change the
// answer.
TEST(WindowUtil, ScreenScaleFactorKeepsItsFirstAnswer) {
  KelMonitor m;
  m.effectiveDpi = 144;
  KelSetDisplayTable({m});
  EXPECT_FLOAT_EQ(ScreenScaleFactor(), 1.5f);
  KelSetDisplayTable({});
  EXPECT_FLOAT_EQ(ScreenScaleFactor(), 1.5f);
}

// The states are 0 for a free or missing file, 1 for a read-only one and 2 for one held open
// elsewhere.
TEST(WindowUtil, FileLockStateTellsFreeReadOnlyAndHeldFiles) {
  const kel_test::TempFolder scratch("kel-lockstate");
  const fs::path dir = scratch.Path();
  std::ofstream(dir / "free.docx") << "x";
  std::ofstream(dir / "ro.docx") << "x";
  std::ofstream(dir / "held.docx") << "x";
  chmod((dir / "ro.docx").c_str(), 0444);

  EXPECT_EQ(GetFileLockState((dir / "missing.docx").wstring()), 0);
  EXPECT_EQ(GetFileLockState((dir / "free.docx").wstring()), 0);
  EXPECT_EQ(GetFileLockState((dir / "ro.docx").wstring()), 1);
  {
    // An editor of another process holds the document open, sharing reads only.
    KelFileHeldByOtherProcess held((dir / "held.docx").wstring(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ);
    ASSERT_TRUE(held.held());
    EXPECT_EQ(GetFileLockState((dir / "held.docx").wstring()), 2);
  }
  // The holder went out of scope above, so the same file counts as free again: the state is asked
  // afresh, not remembered.
  EXPECT_EQ(GetFileLockState((dir / "held.docx").wstring()), 0);
}

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  return DefWindowProcW(hwnd, msg, w, l);
}

// A previous value of zero looks like a failure of the underlying call, so the check also consults
// GetLastError; the first SetWindowUserData below replaces such a zero and must survive. The
// window is destroyed before the death checks so that both calls really fail. EXPECT_DEATH runs
// each in a child process, and the test itself goes on.
TEST(WindowUtil, WindowDataAndProceduresAndTheirFatalChecks) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = L"KelWindowUtilTest";
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(0, L"KelWindowUtilTest", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                              nullptr, nullptr, nullptr);
  int value = 0;
  EXPECT_EQ(GetWindowUserData(hwnd), nullptr);
  SetWindowUserData(hwnd, &value);
  EXPECT_EQ(GetWindowUserData(hwnd), &value);
  SetWindowUserData(hwnd, nullptr);
  EXPECT_EQ(GetWindowUserData(hwnd), nullptr);
  WNDPROC old = ReplaceWindowProcedure(hwnd, DefWindowProcW);
  EXPECT_EQ(old, PlainProc);
  DestroyWindow(hwnd);
  EXPECT_DEATH(SetWindowUserData(hwnd, &value),
               "Check failed: result != 0 \\|\\| GetLastError\\(\\) == ERROR_SUCCESS\\. ");
  EXPECT_DEATH(ReplaceWindowProcedure(hwnd, PlainProc), "Check failed: old != NULL\\. ");
}

}  // namespace
