// The predefined controls, window text and properties, the focus, regions and the find
// dialog, judged through the records and the messages windows get.
#include <win/commdlg.h>
#include <win/window_backend.h>
#include <win/wingdi.h>
#include <win/winuser.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared by all the tests here, so a test that compares it clears it first, after its windows are
// made.
std::vector<std::string> g_heard;

// Logs the messages of interest and still passes each one on, so the default processing, such as
// storing the text of WM_SETTEXT, happens as usual.
LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) g_heard.push_back("command " + std::to_string(LOWORD(wParam)) + "/" +
                                           std::to_string(HIWORD(wParam)));
  if (msg == WM_SETFOCUS) g_heard.push_back("setfocus");
  if (msg == WM_KILLFOCUS) g_heard.push_back("killfocus");
  if (msg == WM_ACTIVATE) g_heard.push_back("activate " + std::to_string(wParam));
  if (msg == WM_SETTEXT) g_heard.push_back("settext");
  // Asking again by name returns the number already given out, so nothing needs to be remembered
  // between calls.
  if (msg == RegisterWindowMessageW(L"commdlg_FindReplace")) {
    auto* record = reinterpret_cast<FINDREPLACEW*>(lParam);
    std::string text;
    for (const wchar_t* c = record->lpstrFindWhat; *c; ++c) text.push_back(static_cast<char>(*c));
    g_heard.push_back("find '" + text + "' " + std::to_string(record->Flags));
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// From the second call on the registration fails because the class exists; the result is ignored
// and the first registration serves.
HWND MakeParent() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ParentProc;
  wc.lpszClassName = L"KelControlsTestParent";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, L"KelControlsTestParent", L"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                         0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
}

// A child's id travels in the menu argument. The cast through intptr_t widens the int to pointer
// size first.
HWND MakeControl(HWND parent, LPCWSTR cls, LPCWSTR text, DWORD style, int id) {
  return CreateWindowExW(0, cls, text, WS_CHILD | style, 0, 0, 50, 20, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

// Holds at most 511 characters and the terminator; longer text would come back cut.
std::wstring TextOf(HWND hwnd) {
  wchar_t buffer[512];
  GetWindowTextW(hwnd, buffer, 512);
  return buffer;
}

TEST(Controls, ButtonsClickOnlyWhenEnabledAndVisibleAndTellTheirParentTheirId) {
  HWND parent = MakeParent();
  HWND button = MakeControl(parent, L"BUTTON", L"Back", WS_VISIBLE | WS_DISABLED, 200);
  ASSERT_NE(button, nullptr) << "the class is predefined";
  EXPECT_EQ(TextOf(button), L"Back");
  g_heard.clear();
  EXPECT_FALSE(kelwin::ClickButton(button)) << "disabled";
  // TRUE reports the state before the call, not that enabling worked.
  EXPECT_TRUE(EnableWindow(button, TRUE)) << "it was disabled";
  EXPECT_TRUE(IsWindowEnabled(button));
  EXPECT_TRUE(kelwin::ClickButton(button));
  ShowWindow(button, SW_HIDE);
  EXPECT_FALSE(kelwin::ClickButton(button)) << "hidden";
  // Three clicks were tried and only the middle one arrived: id 200 in the low word, notification
  // code 0 in the high word.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"command 200/0"}));
  EXPECT_FALSE(kelwin::ClickButton(parent)) << "not a button";
  DestroyWindow(parent);
}

TEST(Controls, AnEditTakesTypedTextAndHandsOutItsLineWithinTheCallersLimit) {
  HWND parent = MakeParent();
  HWND edit = MakeControl(parent, L"EDIT", nullptr, WS_VISIBLE, 0);
  // Step by step the text is a, ab, a, ac, acd, and the final \x01 adds nothing.
  for (wchar_t c : std::wstring(L"ab\bcd\x01")) SendMessageW(edit, WM_CHAR, c, 0);
  EXPECT_EQ(TextOf(edit), L"acd") << "backspace takes one back; control characters are not text";
  EnableWindow(edit, FALSE);
  SendMessageW(edit, WM_CHAR, L'x', 0);
  EXPECT_EQ(TextOf(edit), L"acd") << "a disabled edit takes nothing";

  // The limit is what the caller says its line buffer holds, and copied is the expected result:
  // 300 characters with limit 255 give 255, "abcdef" with limit 3 gives "abc".
  struct Case {
    std::wstring text;
    WCHAR limit;
    LRESULT copied;
  } cases[] = {{L"", 255, 0}, {L"short", 255, 5}, {std::wstring(300, L'u'), 255, 255},
               {L"abcdef", 3, 3}};
  for (const Case& c : cases) {
    SetWindowTextW(edit, c.text.c_str());
    WCHAR line[400] = {};
    // EM_GETLINE takes the buffer's capacity from its first character, so this must be set again
    // before each send.
    line[0] = c.limit;
    const LRESULT copied = SendMessageW(edit, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line));
    EXPECT_EQ(copied, c.copied);
    // Built from the returned count, because EM_GETLINE does not promise a terminator.
    EXPECT_EQ(std::wstring(line, static_cast<size_t>(copied)), c.text.substr(0, static_cast<size_t>(c.copied)));
  }
  DestroyWindow(parent);
}

TEST(Controls, TextGoesThroughWmSetTextAndPropertiesStayUntilRemoved) {
  HWND parent = MakeParent();
  g_heard.clear();
  EXPECT_TRUE(SetWindowTextW(parent, L"caption"));
  // The test runs on the thread that made the window, so the text takes the message route and is
  // heard exactly once.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"settext"}));
  EXPECT_EQ(GetWindowTextLengthW(parent), 7);
  // Room for three characters and the terminator, so a seven-character caption is cut to "cap".
  wchar_t small[4];
  EXPECT_EQ(GetWindowTextW(parent, small, 4), 3);
  EXPECT_EQ(std::wstring(small), L"cap");

  // Only its address matters: it serves as a non-null handle that is easy to recognise.
  int value = 0;
  EXPECT_EQ(GetPropW(parent, L"P"), nullptr);
  EXPECT_TRUE(SetPropW(parent, L"P", &value));
  EXPECT_EQ(GetPropW(parent, L"P"), &value);
  EXPECT_EQ(RemovePropW(parent, L"P"), &value);
  EXPECT_EQ(GetPropW(parent, L"P"), nullptr);
  DestroyWindow(parent);
}

TEST(Controls, FocusMovesWithItsMessagesAndActivatesTopLevelWindows) {
  HWND first = MakeParent();
  HWND second = MakeParent();
  g_heard.clear();
  SetFocus(first);
  EXPECT_EQ(GetFocus(), first);
  SetFocus(second);
  // The first SetFocus finds no live window with the focus, so it sends only activate 1
  // (WA_ACTIVE) and setfocus. The second first tells the old window killfocus and activate 0
  // (WA_INACTIVE), then the new one activate 1 and setfocus.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"activate 1", "setfocus", "killfocus", "activate 0",
                                                "activate 1", "setfocus"}));
  // The window with the focus goes first, while the other is still alive: the focus must become
  // null, not fall back to first.
  DestroyWindow(second);
  EXPECT_EQ(GetFocus(), nullptr) << "a destroyed window has no focus";
  DestroyWindow(first);
}

TEST(Regions, CombinationsAnswerExactlyWhatTheyCover) {
  // Starts empty, so the first RGN_OR step yields just the title bar.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  struct Step {
    RECT rect;
    int mode;
    int kind;
  } steps[] = {
      {{0, 0, 100, 50}, RGN_OR, SIMPLEREGION},        // a title bar
      {{80, 0, 100, 20}, RGN_DIFF, COMPLEXREGION},    // less its close button
      {{0, 200, 10, 210}, RGN_OR, COMPLEXREGION},     // and a separate handle
      {{50, 10, 150, 60}, RGN_OR, COMPLEXREGION},     // overlapping the bar
  };
  for (const Step& s : steps) {
    HRGN part = CreateRectRgn(s.rect.left, s.rect.top, s.rect.right, s.rect.bottom);
    EXPECT_EQ(CombineRgn(region, region, part, s.mode), s.kind);
    // Deleted right after use, so the later checks also show that the combined region does not
    // depend on its parts.
    EXPECT_TRUE(DeleteObject(part));
  }
  // The points sit on edges and overlaps. (99, 9) was cut out with the close button, while (99,
  // 19) was cut out too but is covered again by the last rectangle, which starts at y = 10. Right
  // and bottom edges are outside: (149, 59) is in, (150, 59) is not.
  struct Point {
    int x, y;
    bool inside;
  } points[] = {{0, 0, true},    {79, 19, true},   {80, 0, false},  {99, 9, false},   {99, 19, true},
                {90, 25, true},  {100, 0, false},  {149, 59, true}, {150, 59, false},
                {5, 205, true},  {5, 210, false},  {20, 100, false}};
  for (const Point& p : points)
    EXPECT_EQ(PtInRegion(region, p.x, p.y) != FALSE, p.inside) << p.x << "," << p.y;
  std::vector<RECT> rects;
  // Checks only that there are rectangles, as how the area is split into them is not fixed here.
  ASSERT_TRUE(kelwin::RegionRectangles(region, &rects));
  EXPECT_FALSE(rects.empty());

  EXPECT_TRUE(SetRectRgn(region, 0, 0, 0, 0));
  EXPECT_FALSE(PtInRegion(region, 0, 0)) << "emptied";
  HRGN copy = CreateRectRgn(1, 1, 2, 2);
  EXPECT_EQ(CombineRgn(region, copy, nullptr, RGN_COPY), SIMPLEREGION);
  // An unsupported mode must be reported as an error, not treated as one of the others.
  EXPECT_EQ(CombineRgn(region, region, copy, RGN_XOR), RGN_ERROR) << "not a mode this layer has";
  EXPECT_TRUE(DeleteObject(copy));
  EXPECT_TRUE(DeleteObject(region));
  EXPECT_FALSE(DeleteObject(region)) << "already gone";
  EXPECT_FALSE(PtInRegion(region, 1, 1));
}

TEST(FindDialog, PressesFillTheRecordAndTellTheOwnerUntilTheDialogEnds) {
  HWND owner = MakeParent();
  WCHAR buffer[8] = {};
  FINDREPLACEW record{};
  record.lStructSize = sizeof(record);
  record.hwndOwner = owner;
  record.lpstrFindWhat = buffer;
  // The length is in bytes, not characters; the buffer itself holds seven characters and a
  // terminator, which is why "a longer text" arrives as "a longe".
  record.wFindWhatLen = sizeof(buffer);
  record.Flags = FR_HIDEWHOLEWORD | FR_DOWN;

  // A copy, so the record used for the real dialog keeps its buffer.
  FINDREPLACEW bad = record;
  bad.lpstrFindWhat = nullptr;
  EXPECT_EQ(FindTextW(&bad), nullptr);
  HWND dialog = FindTextW(&record);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(kelwin::FindDialogOf(owner), dialog);

  g_heard.clear();
  const std::string hide = std::to_string(FR_HIDEWHOLEWORD);
  EXPECT_TRUE(kelwin::PressFindDialog(dialog, L"word", FR_FINDNEXT | FR_DOWN));
  EXPECT_TRUE(kelwin::PressFindDialog(dialog, L"a longer text", FR_FINDNEXT | FR_MATCHCASE));
  EXPECT_TRUE(kelwin::PressFindDialog(dialog, L"", FR_DIALOGTERM));
  // FR_HIDEWHOLEWORD comes from the record and survives each press, while the flags of the press
  // replace the earlier ones: FR_DOWN is gone from the second message because that press did not
  // pass it.
  EXPECT_EQ(g_heard,
            (std::vector<std::string>{
                "find 'word' " + std::to_string(FR_HIDEWHOLEWORD | FR_FINDNEXT | FR_DOWN),
                "find 'a longe' " + std::to_string(FR_HIDEWHOLEWORD | FR_FINDNEXT | FR_MATCHCASE),
                "find '' " + std::to_string(FR_HIDEWHOLEWORD | FR_DIALOGTERM)}))
      << "the text is cut to the buffer";
  // The press with FR_DIALOGTERM ended the dialog itself, so no DestroyWindow is needed, the owner
  // no longer has a dialog and a further press is refused.
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(kelwin::FindDialogOf(owner), nullptr);
  EXPECT_FALSE(kelwin::PressFindDialog(dialog, L"x", FR_FINDNEXT));
  DestroyWindow(owner);
}

}  // namespace
