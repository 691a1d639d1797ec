// The view client's policies on recording browsers: keys, menus, dialogs, file
// choosers, dropped files, crashes and load errors, the closed step on disk, and the
// navigation and link policy, one row per rule.
#include "ApplyTestSupport.h"

#include "ClientHandler_p.h"
#include "NavigationUrls.h"
#include "SystemPlugins.h"
#include "ViewUrl.h"
#include "ViewServicesDouble.h"

#include <tessel/File.h>

#include <gtest/gtest.h>
#include <kel_test/HostileStrings.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <win/winuser.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace NSEditorApi;
using namespace apply_testing;
namespace fs = std::filesystem;

// The fixture's view that is no editor, with id 5. It adds only a way to the private part, so that
// tests can set up state directly and read it back.
class PlainView : public CCefView {
 public:
  using CCefView::CCefView;
  CCefView_Private* Private() { return m_pInternal.get(); }
};

// Context menu parameters cut down to the type flags, which let a test say whether the click was
// on a page, a frame or an editable field. The position is fixed at 0, 0.
class MenuParams : public CefContextMenuParams {
 public:
  explicit MenuParams(int flags) : m_flags(flags) {}
  int GetXCoord() override { return 0; }
  int GetYCoord() override { return 0; }
  int GetTypeFlags() override { return m_flags; }

 private:
  int m_flags;
};

// Writes down how a chooser ended: one entry for each path, or "(cancel)". An empty list means
// that no path and no cancel has arrived yet.
class RecordingChooser : public CefFileDialogCallback {
 public:
  void Continue(int, const std::vector<CefString>& paths) override {
    for (const CefString& p : paths) answers.push_back(p.ToString());
  }
  void Cancel() override { answers.push_back("(cancel)"); }
  std::vector<std::string> answers;
};

// Keeps the success flag of each run. An empty list therefore shows that the callback was let go
// without being run, which a single flag could not tell from a run with false.
class RecordingDialog : public CefJSDialogCallback {
 public:
  void Continue(bool success, const CefString&) override { runs.push_back(success); }
  std::vector<bool> runs;
};

// Drag data that holds file names only. With an empty list GetFileNames returns false, which is
// how a drag of plain text looks to the client.
class Files : public CefDragData {
 public:
  explicit Files(std::vector<CefString> names) : m_names(std::move(names)) {}
  bool GetFileNames(std::vector<CefString>& names) override {
    names = m_names;
    return !m_names.empty();
  }

 private:
  std::vector<CefString> m_names;
};

// Links a page writes, 100,000 characters long: "https://c.example/" followed by path
// segments ("ab/" repeated) or by one letter, with text placed at the end or the middle.
std::wstring LongLink(const std::wstring& fill, const std::wstring& middle = L"",
                      const std::wstring& end = L"") {
  // The length covers fill, middle and end; a site that the caller puts in front comes on top.
  // fill must not be empty, because the loops below would then never end.
  constexpr size_t kLength = 100000;
  std::wstring body;
  while (body.size() + fill.size() <= (kLength - end.size()) / 2) body += fill;
  // The middle goes in once about half the length is filled. With "ab/" and the end "edit" the
  // first loop stops at 49,998 characters and the second at 99,996, so the link has exactly
  // 100,000. A fill that does not divide evenly leaves it slightly shorter: "ab/" alone gives
  // 99,999.
  body += middle;
  while (body.size() + fill.size() <= kLength - end.size()) body += fill;
  return body + end;
}

// A request that carries only its address, the one part of it that the navigation tests vary.
CefRefPtr<CefRequest> Request(const std::string& url) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(url);
  return request;
}

// A view with a recording browser, its own client and a manager whose listener records.
class ClientPolicies : public ::testing::Test {
 protected:
  // The ids 4 and 5 are what tests expect as the sender of an event or the id in a record, so
  // changing them here breaks those checks.
  ClientPolicies() : editor(nullptr, 4), plain(nullptr, 5) {
    manager.SetEventListener(&listener);
    // The casts give both views one pointer type, without which the braced list has no common
    // element type.
    for (CCefView* v : {static_cast<CCefView*>(&editor), static_cast<CCefView*>(&plain)})
      v->SetAppManager(&manager);
    editorClient = Attach(editor.Private(), editorBrowser);
    plainClient = Attach(plain.Private(), plainBrowser);
  }

  // Puts a view in the state it has once its browser exists, without starting one: the client is
  // stored, the browser counts as requested, and the recording browser is handed over as the
  // created one. It raises no event, which the crash test relies on when it compares the whole
  // list without forgetting events first.
  CefRefPtr<CKelClientHandler> Attach(CCefView_Private* p, CefRefPtr<RecordingBrowser>& browser) {
    browser = new RecordingBrowser();
    CefRefPtr<CKelClientHandler> client = new CKelClientHandler(p);
    {
      // The block ends the lock before OnAfterCreated runs. The mutex is not recursive, so a
      // client that locks the view's state in that call would otherwise hang.
      std::lock_guard<std::mutex> guard(p->m_lock);
      p->m_pClient = client;
      p->m_bBrowserRequested = true;
      // Both views start on this local address. The navigation rows depend on it, since it decides
      // which file address counts as the view's own page.
      p->m_sUrl = L"file:///program/editors/web-apps/apps/documenteditor/main/index.html";
    }
    client->OnAfterCreated(browser.get());
    return client;
  }

  // Drops the events seen so far, with the references the listener kept.
  void ForgetEvents() {
    // Events may come without a record. A pointer taken from Last must not be used after this,
    // because the reference released here may be the last one.
    for (const auto& raised : listener.events)
      if (raised.record) raised.record->Release();
    listener.events.clear();
  }
  // The types in the order they were raised, so comparing the whole list also checks the order and
  // that nothing else was raised.
  std::vector<int> Types() {
    std::vector<int> types;
    for (const auto& raised : listener.events) types.push_back(raised.type);
    return types;
  }
  // The record of the newest event, or null when there is no event, when it carries no record or
  // when the record is of another type. That is why callers either assert on it or use it as the
  // condition of an if.
  template <class Record>
  Record* Last() {
    return listener.events.empty() ? nullptr : dynamic_cast<Record*>(listener.events.back().record);
  }

  // The order of these members matters, as they are destroyed from the last to the first: clients
  // and browsers, then the views, then the listener, and the manager at the end. Placed after the
  // views, the listener or the manager would be gone while a view is still being destroyed.
  CKelApplicationManager manager;
  kel_test::ViewServicesDouble services{&manager};
  RecordingListener listener;
  TestView editor;
  PlainView plain;
  CefRefPtr<RecordingBrowser> editorBrowser, plainBrowser;
  CefRefPtr<CKelClientHandler> editorClient, plainClient;
};

TEST_F(ClientPolicies, KeysReachTheHostAndOnlyTabSwitchingAndClosingAreSwallowed) {
  // raised says whether the host gets a KeyDown event, consumed whether the browser is kept from
  // seeing the key. The two are separate: a plain letter is raised and still goes on to the page,
  // while F1 with debug info is not raised and goes on too.
  struct Case {
    const char* label;
    cef_key_event_type_t type;
    int key;
    uint32_t modifiers;
    bool debug;
    bool raised;
    bool consumed;
  } cases[] = {
      {"letter", KEYEVENT_RAWKEYDOWN, 'A', 0, false, true, false},
      {"ctrl+tab", KEYEVENT_RAWKEYDOWN, 9, EVENTFLAG_CONTROL_DOWN, false, true, true},
      {"alt+f4", KEYEVENT_RAWKEYDOWN, 115, EVENTFLAG_ALT_DOWN, false, true, true},
      {"tab alone", KEYEVENT_RAWKEYDOWN, 9, 0, false, true, false},
      {"f1 without debug", KEYEVENT_RAWKEYDOWN, 112, 0, false, true, false},
      {"f1 with debug", KEYEVENT_RAWKEYDOWN, 112, 0, true, false, false},
      {"key up", KEYEVENT_KEYUP, 'A', 0, false, false, false},
      {"character", KEYEVENT_CHAR, 'A', 0, false, false, false},
      {"plain key-down", KEYEVENT_KEYDOWN, 'A', 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Set for each row, since the manager keeps the value from the row before.
    manager.SetDebugInfoSupport(c.debug);
    ForgetEvents();
    CefKeyEvent event;
    event.type = c.type;
    event.windows_key_code = c.key;
    // Shift is held in every row. This gives the IsShift check below something to find and shows
    // that Ctrl+Tab and Alt+F4 are swallowed with Shift down as well.
    event.modifiers = c.modifiers | EVENTFLAG_SHIFT_DOWN;
    EXPECT_EQ(editorClient->OnPreKeyEvent(editorBrowser.get(), event, nullptr, nullptr), c.consumed);
    ASSERT_EQ(listener.events.size(), c.raised ? 1u : 0u);
    if (!c.raised) continue;
    auto* key = Last<CKelKeyboardDown>();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(listener.events.back().type, MenuEventType::KeyDown);
    EXPECT_EQ(listener.events.back().sender, 4);
    EXPECT_EQ(key->get_KeyCode(), c.key);
    EXPECT_EQ(key->get_IsCtrl(), (c.modifiers & EVENTFLAG_CONTROL_DOWN) != 0);
    EXPECT_EQ(key->get_IsAlt(), (c.modifiers & EVENTFLAG_ALT_DOWN) != 0);
    EXPECT_TRUE(key->get_IsShift());
  }
}

// Flattens a menu into one list with "-" for a separator, so a single comparison covers entries,
// order and separators.
std::vector<std::string> Labels(CefRefPtr<CefMenuModel> model) {
  std::vector<std::string> labels;
  for (size_t i = 0; i < model->GetCount(); ++i)
    labels.push_back(model->GetTypeAt(static_cast<int>(i)) == MENUITEMTYPE_SEPARATOR
                         ? "-"
                         : model->GetLabelAt(static_cast<int>(i)).ToString());
  return labels;
}

TEST_F(ClientPolicies, ContextMenusLoseTheBrowsersEntriesAndGetDeveloperEntriesOnlyWithDebugInfo) {
  // Builds a new model for each call, because the handler edits the model it is given. Back,
  // Suggestion and View source are taken out, which leaves two separators, Copy and one more
  // separator; the separators at the edges then go too.
  auto menu = [] {
    CefRefPtr<CefMenuModel> model = CefMenuModel::Create();
    model->AddItem(100, "Back");
    model->AddSeparator();
    model->AddSeparator();
    model->AddItem(300, "Copy");
    model->AddItem(204, "Suggestion");
    model->AddSeparator();
    model->AddItem(132, "View source");
    return model;
  };
  CefRefPtr<CefMenuModel> model = menu();
  editorClient->OnBeforeContextMenu(editorBrowser.get(), nullptr, new MenuParams(CM_TYPEFLAG_PAGE), model);
  EXPECT_EQ(Labels(model), std::vector<std::string>{"Copy"}) << "leading and trailing separators go";

  CefRefPtr<CefMenuModel> onlySeparators = CefMenuModel::Create();
  // With Reload gone only separators remain, and both must go, leaving a menu with no entries at
  // all.
  onlySeparators->AddItem(102, "Reload");
  onlySeparators->AddSeparator();
  onlySeparators->AddSeparator();
  editorClient->OnBeforeContextMenu(editorBrowser.get(), nullptr, new MenuParams(CM_TYPEFLAG_PAGE),
                                    onlySeparators);
  EXPECT_EQ(onlySeparators->GetCount(), 0u);

  // From here on the developer entries are expected, for a page or a frame. They follow what is
  // left of the menu behind a separator: Copy, "-", the two tools entries, "-", Inspect Element.
  manager.SetDebugInfoSupport(true);
  model = menu();
  editorClient->OnBeforeContextMenu(editorBrowser.get(), nullptr, new MenuParams(CM_TYPEFLAG_FRAME), model);
  EXPECT_EQ(Labels(model), (std::vector<std::string>{"Copy", "-", "&Show DevTools", "Close DevTools",
                                                     "-", "Inspect Element"}));
  CefRefPtr<CefMenuModel> empty = CefMenuModel::Create();
  editorClient->OnBeforeContextMenu(editorBrowser.get(), nullptr, new MenuParams(CM_TYPEFLAG_PAGE), empty);
  EXPECT_EQ(Labels(empty).front(), "&Show DevTools") << "no leading separator in an empty menu";
  // The flags hold the editable bit alone, without page or frame, so the result is the same as
  // without debug info.
  CefRefPtr<CefMenuModel> field = menu();
  editorClient->OnBeforeContextMenu(editorBrowser.get(), nullptr,
                                    new MenuParams(CM_TYPEFLAG_EDITABLE), field);
  EXPECT_EQ(Labels(field), std::vector<std::string>{"Copy"}) << "not for an editable field alone";
}

TEST_F(ClientPolicies, ScriptDialogsAreNeverShownAndLeavingAPageAsksNobody) {
  CefRefPtr<CefJSDialogHandler> dialogs = editorClient->GetJSDialogHandler();
  ASSERT_TRUE(dialogs);
  for (cef_jsdialog_type_t type : {JSDIALOGTYPE_ALERT, JSDIALOGTYPE_CONFIRM, JSDIALOGTYPE_PROMPT}) {
    CefRefPtr<RecordingDialog> callback = new RecordingDialog();
    bool suppress = false;
    // Returning true tells the framework that the client deals with the dialog itself, so no
    // built-in one appears. The callback is left alone, and its empty list shows that no answer
    // was made up for the page.
    EXPECT_TRUE(dialogs->OnJSDialog(editorBrowser.get(), "file://", type, "text", "", callback, suppress));
    EXPECT_TRUE(callback->runs.empty()) << "released unrun: the page's call ends cancelled";
  }
  CefRefPtr<RecordingDialog> leave = new RecordingDialog();
  EXPECT_TRUE(dialogs->OnBeforeUnloadDialog(editorBrowser.get(), "", false, leave));
  EXPECT_TRUE(leave->runs.empty());
  // Sets the switch directly on the dialog handler. The same callback is used again, so the single
  // true in its list also proves that the first call did not run it.
  editorClient->ScriptDialogs().leavePagesAtOnce = true;
  EXPECT_TRUE(dialogs->OnBeforeUnloadDialog(editorBrowser.get(), "", false, leave));
  EXPECT_EQ(leave->runs, std::vector<bool>{true}) << "with debug info the page is left at once";
}

TEST_F(ClientPolicies, OpenChoosersWithoutFiltersAreTheHostsAndItsAnswerEndsThem) {
  // host says whether the client takes the chooser over. It does so for the two open modes without
  // filters; a filter, saving or choosing a folder leaves the chooser to the framework.
  struct Case {
    cef_file_dialog_mode_t mode;
    std::vector<CefString> filters;
    bool host;
  } cases[] = {{FILE_DIALOG_OPEN, {}, true},
               {FILE_DIALOG_OPEN_MULTIPLE, {}, true},
               {FILE_DIALOG_OPEN, {".png"}, false},
               {FILE_DIALOG_SAVE, {}, false},
               {FILE_DIALOG_OPEN_FOLDER, {}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ForgetEvents();
    CefRefPtr<RecordingChooser> chooser = new RecordingChooser();
    // The return value and the event must agree: true without an event would leave a page waiting
    // for an answer that nobody was asked for.
    EXPECT_EQ(editorClient->OnFileDialog(editorBrowser.get(), c.mode, "", "", c.filters, 0, chooser),
              c.host);
    ASSERT_EQ(listener.events.size(), c.host ? 1u : 0u);
    if (!c.host) continue;
    auto* asked = Last<CKelLocalOpenFileDialog>();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(listener.events.back().type, MenuEventType::OpenFileDialog);
    EXPECT_EQ(asked->get_Id(), 4);
    EXPECT_EQ(asked->get_Filter(), L"any");
    // The chooser's mode reaches the host only through this flag, as the event type is the same
    // for one file and for several.
    EXPECT_EQ(asked->get_IsMultiselect(), c.mode == FILE_DIALOG_OPEN_MULTIPLE);

    auto* answer = new CKelLocalOpenFileDialog();
    // The row for a single file gets two paths as well and passes both on, so the host's list is
    // not cut to the mode that was asked for.
    answer->get_Files() = {L"/home/u/a.png", L"/home/u/b.png"};
    CKelMenuEvent* event = new CKelMenuEvent(MenuEventType::OpenFileDialog);
    event->SetData(answer);
    editor.Apply(event);
    EXPECT_EQ(chooser->answers, (std::vector<std::string>{"/home/u/a.png", "/home/u/b.png"}));
  }
  CefRefPtr<RecordingChooser> cancelled = new RecordingChooser();
  editorClient->OnFileDialog(editorBrowser.get(), FILE_DIALOG_OPEN, "", "", {}, 0, cancelled);
  CKelMenuEvent* none = new CKelMenuEvent(MenuEventType::OpenFileDialog);
  // A record without a path or files is how the host says that the user chose nothing.
  none->SetData(new CKelLocalOpenFileDialog());
  editor.Apply(none);
  EXPECT_EQ(cancelled->answers, std::vector<std::string>{"(cancel)"}) << "no path cancels";
}

// The host's answer does not say which chooser it ends: a second one while the first
// waits is cancelled at once and never reaches the host; the first keeps the answer.
TEST_F(ClientPolicies, ASecondChooserWhileOneWaitsEndsCancelledAtOnce) {
  ForgetEvents();
  CefRefPtr<RecordingChooser> first = new RecordingChooser(), second = new RecordingChooser();
  EXPECT_TRUE(
      editorClient->OnFileDialog(editorBrowser.get(), FILE_DIALOG_OPEN, "", "", {}, 0, first));
  EXPECT_TRUE(
      editorClient->OnFileDialog(editorBrowser.get(), FILE_DIALOG_OPEN, "", "", {}, 0, second));
  EXPECT_EQ(second->answers, std::vector<std::string>{"(cancel)"});
  // Two calls but one event: the second chooser was ended inside OnFileDialog without asking the
  // host.
  EXPECT_EQ(Types(), std::vector<int>{MenuEventType::OpenFileDialog});
  auto* answer = new CKelLocalOpenFileDialog();
  // Here the path comes through put_Path, while the test before fills get_Files. Either one ends
  // the chooser.
  answer->put_Path(L"/home/u/a.png");
  CKelMenuEvent* event = new CKelMenuEvent(MenuEventType::OpenFileDialog);
  event->SetData(answer);
  editor.Apply(event);
  EXPECT_EQ(first->answers, std::vector<std::string>{"/home/u/a.png"});
  // Looked at again after the host's answer, which must not reach the chooser that was already
  // cancelled.
  EXPECT_EQ(second->answers, std::vector<std::string>{"(cancel)"});
  ForgetEvents();
}

TEST_F(ClientPolicies, AChooserTheHostShowedTakesItsOnePathOrIsCancelled) {
  // The page's own chooser waits beside it and is not the one 7036 ends.
  CefRefPtr<RecordingChooser> pages = new RecordingChooser();
  editorClient->OnFileDialog(editorBrowser.get(), FILE_DIALOG_OPEN, "", "", {}, 0, pages);
  struct Case {
    const char* name;
    IMenuEventDataBase* record;
    std::vector<std::string> answers;
  };
  // Builds the record this answer is expected to carry. An empty text stands for a chooser that
  // was closed without a choice.
  auto path = [](const wchar_t* text) {
    auto* record = new CKelFilePath();
    record->put_Path(text);
    return record;
  };
  auto files = new CKelLocalOpenFileDialog();  // not the record 7036 carries
  files->put_Path(L"/home/u/x.png");
  files->get_Files() = {L"/home/u/y.png"};
  // Only the first row gives a path. The last row does hold paths, but in a record of another
  // type, and it cancels just like an empty path or no record.
  const Case cases[] = {{"one path", path(L"/home/u/a b.png"), {"/home/u/a b.png"}},
                        {"no path cancels", path(L""), {"(cancel)"}},
                        {"no record cancels", nullptr, {"(cancel)"}},
                        {"another record cancels", files, {"(cancel)"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CefRefPtr<RecordingChooser> chooser = new RecordingChooser();
    // Stores the callback in a place of its own. The page's chooser, held since OnFileDialog, must
    // stay where it is throughout the loop.
    editorClient->HoldHostFileChooser(chooser);
    CKelMenuEvent* event = new CKelMenuEvent(MenuEventType::FileDialogResult);
    if (c.record) event->SetData(c.record);
    editor.Apply(event);
    EXPECT_EQ(chooser->answers, c.answers);
    // The callback was let go: a second answer finds nothing to end.
    CKelMenuEvent* again = new CKelMenuEvent(MenuEventType::FileDialogResult);
    again->SetData(path(L"/home/u/late.png"));
    editor.Apply(again);
    EXPECT_EQ(chooser->answers, c.answers);
  }
  EXPECT_TRUE(pages->answers.empty());
  // Asking with false gives back the page's chooser, which shows that none of the answers above
  // took it away.
  EXPECT_EQ(editorClient->TakeFileChooser(false), pages.get());
}

TEST_F(ClientPolicies, DroppedFilesGoToThePageAsTheyAreNamedAndTextSendsNothing) {
  // The result is false although the files were noted, so the framework carries on with the drag
  // as usual.
  EXPECT_FALSE(editorClient->OnDragEnter(editorBrowser.get(), new Files({"/home/u/a b.docx", "/tmp/c.txt"}),
                                         DRAG_OPERATION_COPY));
  std::vector<CefRefPtr<CefProcessMessage>> sent = editorBrowser->Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->GetName().ToString(), "set_drop_files");
  // Arguments puts "s:" before a string value. The space in "a b.docx" arrives as a space, not
  // percent-encoded.
  EXPECT_EQ(Arguments(sent[0]), (std::vector<std::string>{"s:/home/u/a b.docx", "s:/tmp/c.txt"}));
  EXPECT_FALSE(editorClient->OnDragEnter(editorBrowser.get(), new Files({}), DRAG_OPERATION_COPY));
  // Still the one message from the first drag: without file names the page is told nothing.
  EXPECT_EQ(editorBrowser->Sent().size(), 1u);
}

// A backslash is a character of a Linux file name: the page gets, and may read, the file
// that was dragged, never one that its name would spell with '/' separators.
TEST_F(ClientPolicies, ADroppedFileWhoseNameHoldsBackslashesIsThatFileAlone) {
  const kel_test::TempFolder scratch("kel-dropped-backslash");
  const fs::path inner = scratch.Path() / "a" / "b";
  fs::create_directories(inner);
  // On Linux this is a single name with three backslashes in it, lying in a/b. Read as separators
  // they would turn the same text into a way out of that folder.
  const fs::path dragged = inner / "x\\..\\..\\secret.txt";
  std::ofstream(dragged) << "dragged";
  std::ofstream(scratch.Path() / "secret.txt") << "never dragged";
  const std::wstring name = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(dragged.string());
  EXPECT_FALSE(editorClient->OnDragEnter(editorBrowser.get(), new Files({name}),
                                         DRAG_OPERATION_COPY));
  std::vector<CefRefPtr<CefProcessMessage>> sent = editorBrowser->Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Arguments(sent[0]), std::vector<std::string>{"s:" + dragged.string()});
  // Dragging a file also enters it in the manager's access list, and this asks that list.
  EXPECT_TRUE(manager.IsResolveLocalFile(name));
  const std::string slashed = (inner / "x/../../secret.txt").string();
  // Two paths must stay closed: the dragged name rewritten with slashes, and the secret.txt that
  // lies in the scratch folder itself.
  for (const std::string& other : {slashed, (scratch.Path() / "secret.txt").string()}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(manager.IsResolveLocalFile(NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(other)));
  }
}

// Each hostile name dragged onto a view reaches the page and the access list as that name:
// only that file becomes readable, never one its text would spell otherwise.
TEST_F(ClientPolicies, DraggedHostileNamesReachThePageAndTheAccessListUnchanged) {
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    SCOPED_TRACE(row.name);
    const std::wstring path = L"/home/u/" + row.text + L".docx";
    // The recording browser keeps every message, so each row compares with the count before it and
    // expects exactly one more.
    const size_t before = editorBrowser->Sent().size();
    EXPECT_FALSE(editorClient->OnDragEnter(editorBrowser.get(), new Files({path}),
                                           DRAG_OPERATION_COPY));
    const std::vector<CefRefPtr<CefProcessMessage>> sent = editorBrowser->Sent();
    ASSERT_EQ(sent.size(), before + 1);
    const std::wstring arrived = sent.back()->GetArgumentList()->GetString(0).ToWString();
    // A surrogate may come out replaced on its way through the message's string, so both forms
    // count as the same name. Any other change fails, and the first 30 characters are printed as
    // code points because such names may not be readable.
    EXPECT_TRUE(arrived == path || arrived == kel_test::WithSurrogatesReplaced(path))
        << kel_test::HexCodePoints(arrived.substr(0, 30));
    // Asks with the name as it arrived, since that is the one the page will use when it wants to
    // read the file.
    EXPECT_TRUE(manager.IsResolveLocalFile(arrived));
  }
}

TEST_F(ClientPolicies, ACrashShowsTheCrashPageMarksTheViewAndTellsTheHost) {
  editorClient->OnRenderProcessTerminated(editorBrowser.get(), TS_PROCESS_WAS_KILLED);
  EXPECT_EQ(editorBrowser->frames[0]->loads, std::vector<std::string>{"veveveduve://crash.html"});
  // The mark outlives the event. Closing the view and the question about building an encrypted
  // file both depend on it later, as other tests here show by setting it by hand.
  EXPECT_TRUE(editor.Private()->m_bRendererCrashed);
  EXPECT_EQ(Types(), std::vector<int>{MenuEventType::RendererCrashed});
}

TEST_F(ClientPolicies, OnlyMainFrameLoadErrorsThatWereNotAbortedShowTheErrorPage) {
  // The three calls differ in one respect at a time: an aborted load in the main frame, a real
  // error in a sub-frame, and a real error in the main frame. Only the last one may replace the
  // page.
  editorClient->OnLoadError(editorBrowser.get(), editorBrowser->frames[0], -3, "ERR_ABORTED", "http://a/");
  editorClient->OnLoadError(editorBrowser.get(), editorBrowser->frames[1], -6, "", "http://a/");
  EXPECT_FALSE(editor.Private()->m_bLoadErrorShown);
  EXPECT_TRUE(editorBrowser->frames[0]->loads.empty());
  editorClient->OnLoadError(editorBrowser.get(), editorBrowser->frames[0], -105, "", "http://a/");
  EXPECT_TRUE(editor.Private()->m_bLoadErrorShown);
  ASSERT_EQ(editorBrowser->frames[0]->loads.size(), 1u);
  // Checks that the address begins with the error page. What follows it is left open.
  EXPECT_EQ(editorBrowser->frames[0]->loads[0].find("veveveduve://loaderror.html"), 0u);
}

TEST_F(ClientPolicies, AStoppedLoadRaisesPageLoadedAndAsksForOneDoubleResize) {
  EXPECT_TRUE(editor.isDoubleResizeEvent()) << "without system scaling every resize is double";
  // The first flag tells whether the page is loading, so false means that a load has just ended.
  // That raises PageLoaded and switches zoom tracking on.
  editorClient->OnLoadingStateChange(editorBrowser.get(), false, false, false);
  EXPECT_EQ(Types(), std::vector<int>{MenuEventType::PageLoaded});
  EXPECT_TRUE(editor.Private()->m_bZoomTracking);
  editorClient->OnLoadingStateChange(editorBrowser.get(), true, false, false);
  // The count is still 1 from the stop above; the call with true added nothing.
  EXPECT_EQ(Types().size(), 1u) << "a start of loading raises nothing";
}

// The recovery folder of a closed view, on disk.
TEST_F(ClientPolicies, ClosingRemovesTheRecoveryFolderUnlessTheDocumentStillNeedsIt) {
  // The rows combine as follows. A reporter's folder is kept. Otherwise it needs a changes file to
  // be kept at all. With one, a crash keeps it even when it was to be discarded; without a crash,
  // discarding removes it, and if it is not discarded it stays while the document is modified, its
  // state was never reported or a save dialog is open.
  struct Case {
    const char* label;
    bool changes, modified, reported, crashed, discard, saveDialog, reporter;
    bool kept;
  } cases[] = {
      {"new document, nothing written", false, false, false, false, false, false, false, false},
      {"modified without changes file", false, true, true, false, false, false, false, false},
      {"modified with changes", true, true, true, false, false, false, false, true},
      {"state never reported", true, false, false, false, false, false, false, true},
      {"saved and reported", true, false, true, false, false, false, false, false},
      {"save dialog open", true, false, true, false, false, true, false, true},
      {"discarded though modified", true, true, true, false, true, false, false, false},
      {"crashed with changes, discarded", true, false, true, true, true, false, false, true},
      {"crashed without changes", false, false, true, true, false, false, false, false},
      {"reporter", false, false, false, false, false, false, true, true},
  };
  const kel_test::TempFolder scratch("kel-closed-step");
  // Counts up from 10, away from the fixture's ids 4 and 5. Each folder is named after the id of
  // the view that is made for it.
  int id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path folder = fs::path(scratch.Path()) / std::to_string(id);
    fs::create_directories(folder / "changes");
    // Present in every row, so this file alone is not what keeps a folder.
    std::ofstream(folder / "Editor.bin") << "bin";
    if (c.changes) std::ofstream(folder / "changes" / "changes0.json") << "[]";
    TestView view(nullptr, id++);
    view.SetAppManager(&manager);
    CCefView_Private& p = *view.Private();
    p.m_sRecoveryFolder = folder.wstring();
    p.m_bModified = c.modified;
    // Tells "not modified" from "not known yet": with a changes file, an unmodified document that
    // was reported loses its folder, while one that was never reported keeps it.
    p.m_bModifiedReported = c.reported;
    p.m_bRendererCrashed = c.crashed;
    p.m_bDiscardRecovery = c.discard;
    p.m_oDocWork.saveDialogPending = c.saveDialog;
    p.m_bPresentationReporter = c.reporter;
    p.m_nReporterParentId = editor.GetId();
    // The listener is shared by all rows, so earlier events have to go before the check for a
    // single ViewClosed.
    ForgetEvents();
    EXPECT_TRUE(p.MarkClosed());
    // Closing can be asked for more than once. The second call returns false and raises nothing,
    // as the single event below confirms.
    EXPECT_FALSE(p.MarkClosed()) << "once";
    EXPECT_EQ(fs::exists(folder), c.kept);
    EXPECT_EQ(Types(), std::vector<int>{MenuEventType::ViewClosed});
  }
}

TEST_F(ClientPolicies, AClosedReporterTellsItsParentThatItEnded) {
  CKelReporterData data;
  data.ParentId = editor.GetId();
  // The parent is found through the manager's registry.
  CCefView* parent = manager.CreateCefEditor(nullptr);
  ASSERT_NE(parent, nullptr);
  TestView reporter(nullptr, 77);
  reporter.SetAppManager(&manager);
  reporter.Private()->m_bPresentationReporter = true;
  // The reporter knows its parent by id alone, so the parent must still be registered when
  // MarkClosed runs. That is why it is deleted only afterwards.
  reporter.Private()->m_nReporterParentId = parent->GetId();
  reporter.Private()->MarkClosed();
  EXPECT_EQ(Types(), std::vector<int>{MenuEventType::ViewClosed});
  delete parent;
}

// One rule of the navigation policy. cancelled is what OnBeforeBrowse returns, where true stops
// the navigation, and events lists everything the host hears, in order.
struct NavigationRow {
  const char* rule;
  bool plainView;
  const char* url;
  bool cancelled;
  std::vector<int> events;
  const char* loaded;  // what the view loads instead, or ""
};

TEST_F(ClientPolicies, NavigationFollowsThePolicyOneRowPerRule) {
  // Local addresses are compared after tidying. In the row with backslashes "\" becomes "/", "/./"
  // shrinks to "/" and "x/.." drops out, which leaves the address that Attach gave the view. The
  // rows with another spelling of the scheme still name /etc/other.html and are stopped.
  const NavigationRow rows[] = {
      {"mailto becomes a new window", false, "mailto:a@b.example?subject=x\");evil(\"", true, {}, ""},
      {"a local page may not wander", false, "file:///etc/other.html", true, {}, ""},
      // Schemes are read without regard to case, and one slash names a local file too.
      {"nor with the scheme in capitals", false, "FILE:///etc/other.html", true, {}, ""},
      {"nor in mixed case", false, "File:///etc/other.html", true, {}, ""},
      {"nor with a single slash", false, "file:/etc/other.html", true, {}, ""},
      {"the view's own local page is let through", false,
       "file:///program/editors/web-apps/apps/documenteditor/main/index.html", false, {}, ""},
      {"written with backslashes and dot segments it is the same page", false,
       "file:///program\\editors/./web-apps/x/../apps/documenteditor/main/index.html", false, {}, ""},
      {"portal document on the start page opens a tab", true,
       "https://portal.example/Products/Files/DocEditor.aspx?fileid=7", true,
       {MenuEventType::OpenInNewTab}, ""},
      {"file handler download on the start page", true,
       "https://portal.example/Products/Files/HttpHandlers/filehandler.ashx?action=download&fileid=7",
       true, {}, ""},
      {"ordinary page of a portal view goes through", true, "https://portal.example/Products/Files/",
       false, {}, ""},
      {"editor pages navigate freely", false, "https://portal.example/page", false, {}, ""},
  };
  for (const NavigationRow& row : rows) {
    SCOPED_TRACE(row.rule);
    ForgetEvents();
    CefRefPtr<CKelClientHandler> client = row.plainView ? plainClient : editorClient;
    CefRefPtr<RecordingBrowser> browser = row.plainView ? plainBrowser : editorBrowser;
    browser->frames[0]->scripts.clear();
    // The client counts navigations, so each row starts again from zero and does not depend on the
    // rows before it.
    client->ResetNavigationCount();
    // One navigation went through already: the view's page is loaded.
    EXPECT_FALSE(client->OnBeforeBrowse(browser.get(), browser->frames[1], Request("about:blank"), false));
    // Forgets whatever the preparing navigation raised, so that the list below belongs to the
    // row's address alone.
    ForgetEvents();
    EXPECT_EQ(client->OnBeforeBrowse(browser.get(), browser->frames[0], Request(row.url), false),
              row.cancelled);
    EXPECT_EQ(Types(), row.events);
  }
}

TEST_F(ClientPolicies, MailAddressesOpenAsAWindowWhoseAddressCannotAddScript) {
  EXPECT_TRUE(editorClient->OnBeforeBrowse(editorBrowser.get(), editorBrowser->frames[0],
                                           Request("mailto:a@b.example?subject=x\");evil(\""), false));
  ASSERT_EQ(editorBrowser->frames[0]->scripts.size(), 1u);
  // The quotes in the link are escaped, so evil( stays part of the string given to window.open and
  // does not become a call. After the "@" the recorder adds the script's address and line.
  EXPECT_EQ(editorBrowser->frames[0]->scripts[0],
            "window.open(\"mailto:a@b.example?subject=x\\\");evil(\\\"\"); @https://portal.example/doc:0");
}

TEST_F(ClientPolicies, PopupsAndLinksFromTabsFollowTheLinkTableOneRowPerRule) {
  // fromTab picks the entry point: OnOpenURLFromTab if true, OnBeforePopup if false. The
  // disposition decides active: a background tab gives false, the other kinds used here give true.
  struct Row {
    const char* rule;
    bool plainView;
    bool fromTab;
    cef_window_open_disposition_t disposition;
    const char* url;
    std::vector<int> events;
    const char* tabUrl;  // the new tab's address, or the external link's
    bool active;
  } rows[] = {
      {"portal document opens a tab", true, false, WOD_NEW_FOREGROUND_TAB,
       "https://portal.example/products/files/doceditor?fileid=1", {MenuEventType::OpenInNewTab},
       "https://portal.example/products/files/doceditor?fileid=1&placement=desktop", true},
      {"in the background for a background tab", true, false, WOD_NEW_BACKGROUND_TAB,
       "https://portal.example/Products/Files/DocEditor.aspx?FileId=2", {MenuEventType::OpenInNewTab},
       "https://portal.example/Products/Files/DocEditor.aspx?FileId=2&placement=desktop", false},
      {"about:blank is swallowed", false, false, WOD_NEW_FOREGROUND_TAB, "about:blank", {}, "", true},
      {"other popups leave as external links", false, false, WOD_NEW_FOREGROUND_TAB,
       "https://elsewhere.example/", {MenuEventType::OpenExternalLink}, "https://elsewhere.example/", true},
      {"mailto windows leave as external links", false, false, WOD_NEW_POPUP,
       "mailto:a@b.example", {MenuEventType::OpenExternalLink}, "mailto:a@b.example", true},
      {"the start page drops the bare editor page", true, false, WOD_NEW_FOREGROUND_TAB,
       "https://portal.example/products/files/doceditor", {}, "", true},
      {"links from tabs that are no documents are dropped", false, true, WOD_NEW_FOREGROUND_TAB,
       "https://elsewhere.example/", {}, "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    ForgetEvents();
    CefRefPtr<CKelClientHandler> client = row.plainView ? plainClient : editorClient;
    CefRefPtr<RecordingBrowser> browser = row.plainView ? plainBrowser : editorBrowser;
    CefWindowInfo info;
    CefRefPtr<CefClient> popupClient;
    CefBrowserSettings settings;
    // For both calls true means that the framework must not go on by itself. The tab or the
    // external link exists only as an event to the host.
    const bool answer =
        row.fromTab ? client->OnOpenURLFromTab(browser.get(), browser->frames[0], row.url,
                                               row.disposition, true)
                    : client->OnBeforePopup(browser.get(), browser->frames[0], row.url, "",
                                            row.disposition, true, CefPopupFeatures(), info,
                                            popupClient, settings, nullptr);
    EXPECT_TRUE(answer) << "no popup window is ever made";
    EXPECT_EQ(Types(), row.events);
    // The address is compared only when the last event carries a record of the matching type. In
    // rows without events tabUrl and active are therefore not looked at; the empty event list is
    // their whole check.
    if (auto* tab = Last<CKelCreateTab>()) {
      EXPECT_EQ(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(tab->get_Url()), row.tabUrl);
      EXPECT_EQ(tab->get_Active(), row.active);
    }
    if (auto* link = Last<CKelOnOpenExternalLink>()) {
      EXPECT_EQ(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(link->get_Url()), row.tabUrl);
      // The id tells which view the link came from: 5 for the plain one, 4 for the editor.
      EXPECT_EQ(link->get_Id(), row.plainView ? 5 : 4);
    }
  }
}

// A link written relative to a local document resolves against the document's folder:
// a '\\' in the document's Linux name is a character of it, not a folder to look in.
TEST_F(ClientPolicies, LinksRelativeToALocalDocumentNamedWithABackslashStayInItsFolder) {
  const kel_test::TempFolder scratch("kel-link-backslash");
  fs::create_directories(scratch.Path() / "x");
  std::ofstream(scratch.Path() / "pic.png") << "beside the document";
  // A decoy: this is the picture that would be found if "x\y.docx" were taken for a file y.docx in
  // a folder x.
  std::ofstream(scratch.Path() / "x" / "pic.png") << "in another folder";
  {
    CCefView_Private* p = editor.Private();
    std::lock_guard<std::mutex> guard(p->m_lock);
    // Makes the editor show a document from disk. The folder of this path, and not that of the
    // editor's own page, is what the link must resolve against.
    p->m_bOwnFile = true;
    p->m_sLocalFilePath =
        NSFile::CUtf8Converter::GetUnicodeStringFromUTF8((scratch.Path() / "x\\y.docx").string());
  }
  ForgetEvents();
  CefWindowInfo info;
  CefRefPtr<CefClient> popupClient;
  CefBrowserSettings settings;
  // The page sees the link relative to its own address, so the picture seems to lie in the
  // program's folder. The client has to move it beside the document.
  EXPECT_TRUE(editorClient->OnBeforePopup(
      editorBrowser.get(), editorBrowser->frames[0],
      "file:///program/editors/web-apps/apps/documenteditor/main/pic.png", "",
      WOD_NEW_FOREGROUND_TAB, true, CefPopupFeatures(), info, popupClient, settings, nullptr));
  auto* link = Last<CKelOnOpenExternalLink>();
  ASSERT_NE(link, nullptr);
  const std::string url = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(link->get_Url());
  // Looks for the path within the address, so the check does not depend on how the address begins.
  EXPECT_NE(url.find((scratch.Path() / "pic.png").string()), std::string::npos) << url;
  EXPECT_EQ(url.find("/x/pic.png"), std::string::npos) << url;
}

// A provider's document link from an external-cloud view opens a tab whose address
// names the provider; the editor view that loads it becomes that provider's view and
// its address loses the parameter. A recent entry's provider does the same.
// A page's popup to a provider document of 100,000 characters opens as a tab; one that
// is no document leaves as an external link. Neither ends the process.
TEST_F(ClientPolicies, LongProviderLinksFromPopupsAreAnsweredWholeByThePattern) {
  {
    // Sets the provider's fields directly, under the lock that guards them, so the test depends
    // only on how the link is matched and not on how a view becomes a provider's view.
    std::lock_guard<std::mutex> guard(editor.Private()->m_lock);
    editor.Private()->m_bExternalCloud = true;
    editor.Private()->m_sExternalCloudId = L"box";
    // The prefix "regex:" makes the rest an expression; without it a pattern is plain text to look
    // for. The repeated group in front of "edit" has to take in more than 33,000 segments of the
    // links below.
    editor.Private()->m_sExternalCloudPattern = L"regex:^https://[^/]+/(\\w+/)*edit";
  }
  // Both links have the same site and segments. The first ends in "edit", which completes the
  // pattern, while the second ends after its last "ab/" and so matches nothing.
  const struct {
    const char* label;
    std::wstring url;
    int event;
  } rows[] = {
      {"a document", L"https://box.example/" + LongLink(L"ab/", L"", L"edit"),
       MenuEventType::OpenInNewTab},
      {"no document", L"https://box.example/" + LongLink(L"ab/"), MenuEventType::OpenExternalLink},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    ForgetEvents();
    CefWindowInfo info;
    CefRefPtr<CefClient> popupClient;
    CefBrowserSettings settings;
    EXPECT_TRUE(editorClient->OnBeforePopup(editorBrowser.get(), editorBrowser->frames[0], row.url,
                                            "", WOD_NEW_FOREGROUND_TAB, true, CefPopupFeatures(),
                                            info, popupClient, settings, nullptr));
    EXPECT_EQ(Types(), std::vector<int>{row.event});
  }
  ForgetEvents();
}

TEST_F(ClientPolicies, ProviderDocumentsOpenAsExternalCloudViewsWithoutTheParameter) {
  // The last argument is the provider's crypto support, which the loop below finds again in the
  // view for "box" only.
  services.AddProvider(L"box", L"/edit", true);
  {
    std::lock_guard<std::mutex> guard(editor.Private()->m_lock);
    editor.Private()->m_bExternalCloud = true;
    editor.Private()->m_sExternalCloudId = L"box";
    editor.Private()->m_sExternalCloudPattern = L"/edit";
  }
  ForgetEvents();
  std::wstring link = L"https://box.example/edit?f=1";
  EXPECT_TRUE(editorClient->OpenUrl(link, true, false, false));
  auto* tab = Last<CKelCreateTab>();
  ASSERT_NE(tab, nullptr);
  // A copy, so the address stays usable for the first row after the event and its record are gone.
  const std::wstring tabUrl = tab->get_Url();
  EXPECT_EQ(tabUrl, L"https://box.example/edit?f=1desktop_editor_cloud_type_external=box_ext_id"
                    L"&placement=desktop");

  // An unknown provider still marks the view (its documents stay its own), without a
  // pattern or crypto support.
  const struct {
    const char* how;
    std::wstring url, pending;
    bool external;
    std::wstring provider, pattern;
    std::wstring address;
  } cases[] = {
      {"the tab's address", tabUrl, L"", true, L"box", L"/edit",
       L"https://box.example/edit?f=1&placement=desktop&desktop=true"},
      {"a recent entry's provider", L"https://box.example/edit?f=2", L"box", true, L"box", L"/edit",
       L"https://box.example/edit?f=2&desktop=true"},
      {"an unknown provider", L"https://x.example/e?desktop_editor_cloud_type_external=nope_ext_id",
       L"", true, L"nope", L"", L"https://x.example/e?&desktop=true"},
      {"an unknown recent entry's provider", L"https://x.example/e", L"provider-x", true,
       L"provider-x", L"", L"https://x.example/e?desktop=true"},
      {"no provider", L"https://x.example/e", L"", false, L"", L"", L"https://x.example/e?desktop=true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    std::unique_ptr<CCefViewEditor> opened(manager.CreateCefEditor(nullptr));
    CCefView_Private* p = CCefView_Private::Of(opened.get());
    // This has to be set before load, which takes the provider from here when the address names
    // none and then empties the field.
    p->m_sPendingExternalCloud = c.pending;
    opened->load(c.url);
    // For the tab's address load cuts out "desktop_editor_cloud_type_external=box_ext_id", which
    // leaves "?f=1&placement=desktop", and then appends "&desktop=true". An address without a
    // query gets "?desktop=true".
    EXPECT_EQ(opened->GetUrl(), c.address);
    {
      std::lock_guard<std::mutex> guard(p->m_lock);
      EXPECT_EQ(p->m_bExternalCloud, c.external);
      EXPECT_EQ(p->m_sExternalCloudId, c.provider);
      EXPECT_EQ(p->m_sExternalCloudPattern, c.pattern);
      // Crypto support comes from the registered provider, so "nope" and "provider-x" mark the
      // view but leave this false.
      EXPECT_EQ(p->m_bProviderCryptoSupport, c.provider == L"box");
      EXPECT_TRUE(p->m_sPendingExternalCloud.empty());
    }
    manager.DestroyCefView(opened->GetId(), true);  // the host's order: close, then delete
  }
  ForgetEvents();
}

TEST(NavigationUrls, BasesPatternsComparisonAndEncoding) {
  using namespace NSNavigationUrls;
  // The base ends before the first slash after the host and keeps the port; the flag adds the
  // scheme. An address with no slash after its host has no base, so the third check expects an
  // empty text.
  EXPECT_EQ(GetUrlBase(L"https://portal.example:8080/auth.aspx", false), L"portal.example:8080");
  EXPECT_EQ(GetUrlBase(L"https://portal.example:8080/auth.aspx", true), L"https://portal.example:8080");
  EXPECT_EQ(GetUrlBase(L"https://portal.example", false), L"");
  EXPECT_TRUE(UrlMatchesPattern(L"https://c.example/edit?id=1", L"regex:c\\.example/edit\\?id=\\d"));
  EXPECT_FALSE(UrlMatchesPattern(L"https://c.example/view", L"regex:c\\.example/edit"));
  EXPECT_FALSE(UrlMatchesPattern(L"https://c.example/(", L"regex:(")) << "a broken expression matches nothing";
  EXPECT_TRUE(UrlMatchesPattern(L"https://c.example/edit", L"/edit"));
  EXPECT_EQ(ComparableUrl(L"file:/a/./b/../c d\\e.html"), L"file:///a/c%20d/e.html");
  // Unlike the comparison above, a backslash stays a character of the name here and becomes %5C.
  // The é is written as its two UTF-8 bytes, C3 A9, while "~" and "." need no encoding.
  EXPECT_EQ(PercentEncodePath(L"/home/u/a b\"%<>[\\]^\u00e9~.docx"),
            "/home/u/a%20b%22%25%3C%3E%5B%5C%5D%5E%C3%A9~.docx");
  // Left as they are, "#" would start a fragment and "?" a query, and the rest of the file name
  // would be lost.
  EXPECT_EQ(PercentEncodePath(L"/home/u/a#b?c.docx"), "/home/u/a%23b%3Fc.docx");
}

// Every answer is python's re.search on the same pattern and link, asked once for the
// whole table; the rows are those python answers at once.
TEST(NavigationUrls, RegexPatternsAnswerLongLinksAsPythonsReDoes) {
  using NSNavigationUrls::UrlMatchesPattern;
  const std::wstring site = L"https://c.example/";
  // Most rows repeat a group or a wildcard over the whole link, where a search that tries one way
  // after another can take very long or nest very deeply.
  const struct {
    const char* label;
    std::wstring expression, url;
  } rows[] = {
      {"a word among any text", L".*edit.*", LongLink(L"x", L"edit")},
      {"nested segments, then the word", L"^https://[^/]+/(\\w+/)*edit",
       site + LongLink(L"ab/", L"", L"edit")},
      {"nested segments without the word", L"^https://[^/]+/(\\w+/)*edit", site + LongLink(L"ab/")},
      {"nested repetition to the end", L"(a+)+$", LongLink(L"a")},
      {"a word in any case", L"(?i)EDIT", LongLink(L"x", L"edit")},
      {"a counted run", L"c\\.example/(ab/){3}ab", site + LongLink(L"ab/")},
      {"a class that never matches", L"[0-9]{2}edit", LongLink(L"x", L"edit")},
  };
  const kel_test::TempFolder scratch("kel-url-patterns");
  const fs::path table = scratch.Path() / "rows.txt";
  {
    // One row to a line, with a tab between expression and link, so neither may contain a tab or a
    // line break.
    std::ofstream out(table, std::ios::binary);
    for (const auto& row : rows)
      out << NSFile::CUtf8Converter::GetUtf8StringFromUnicode(row.expression) << '\t'
          << NSFile::CUtf8Converter::GetUtf8StringFromUnicode(row.url) << '\n';
  }
  // The script splits at the first tab and prints 1 or 0 for each line, in the order of the table.
  // The file's path stands in single quotes for the shell and so must not contain one.
  const kel_test::CommandResult judged = kel_test::RunCommand(
      "/usr/bin/python3 -c \"import re, sys\n"
      "for line in open(sys.argv[1], encoding='utf-8'):\n"
      "  p, u = line.rstrip('\\n').split('\\t', 1)\n"
      "  print(1 if re.search(p, u) else 0)\" '" +
      table.string() + "'");
  // Stops here if python fails, and shows its output, since the rows have nothing to be compared
  // with in that case.
  ASSERT_EQ(judged.exitCode, 0) << judged.output;
  std::istringstream answers(judged.output);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    int expected = -1;
    // Reads one answer per row. If python printed fewer, the test ends instead of comparing with
    // the -1 set above.
    ASSERT_TRUE(answers >> expected);
    EXPECT_EQ(UrlMatchesPattern(row.url, L"regex:" + row.expression), expected == 1);
  }
}

// Forms the engine does not take match nothing, like an expression that does not compile.
TEST(NavigationUrls, RegexFormsWithoutALinearSearchMatchNothing) {
  using NSNavigationUrls::UrlMatchesPattern;
  // A look-ahead, a back reference, a repetition that multiplies to 1,000,000 copies and an
  // unclosed group.
  for (const wchar_t* expression : {L"(?=edit)", L"(e)\\1", L"x{1000}{1000}", L"("}) {
    SCOPED_TRACE(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(expression));
    // The link is a long run of "e" with "edit" in it, where the first two expressions would find
    // a match if they were supported. False therefore means that the form was refused.
    EXPECT_FALSE(UrlMatchesPattern(LongLink(L"e", L"edit"), std::wstring(L"regex:") + expression));
  }
}

TEST(ViewDisplay, ZoomFollowsTheMonitorScaleInStepsOfOnePointTwo) {
  // The level is the power of 1.2 that gives the scale: 1.44 is 1.2 twice, so level 2, and 2.0736
  // is 1.2 four times, so level 4. Scales of 1.05 and 1.1 do not reach the first step and stay at
  // 0.
  struct Case {
    double scale, level;
  } cases[] = {{1.0, 0.0}, {1.05, 0.0}, {1.1, 0.0}, {1.2, 1.0}, {1.44, 2.0}, {2.0736, 4.0}};
  // Compared with a small tolerance, because powers of 1.2 are not exact in a double.
  for (const Case& c : cases) EXPECT_NEAR(NSViewUrl::ZoomLevelForScale(c.scale), c.level, 1e-9) << c.scale;
}

// Gives the test's windows default behaviour only, so a change of parent can be put down to
// DoClose.
LRESULT PlainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(ClientPolicies, AClosingBrowsersWindowLeavesTheHostsWidgetFirst) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = PlainWindowProc;
  wc.lpszClassName = L"KelPolicyTestWindow";
  RegisterClassExW(&wc);
  HWND widget = CreateWindowExW(0, L"KelPolicyTestWindow", nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                100, nullptr, nullptr, nullptr, nullptr);
  // A child of the widget, as a browser's window is inside the host. The recording browser then
  // reports it as its own window.
  HWND browserWindow = CreateWindowExW(0, L"KelPolicyTestWindow", nullptr, WS_CHILD | WS_VISIBLE,
                                       0, 0, 100, 100, widget, nullptr, nullptr, nullptr);
  editorBrowser->host->window = browserWindow;
  EXPECT_FALSE(editorClient->DoClose(editorBrowser.get())) << "the framework goes on closing";
  // Destroying a window destroys its children with it. The browser's window must therefore have no
  // parent left by the time the host destroys the widget.
  EXPECT_EQ(GetParent(browserWindow), nullptr);
  EXPECT_EQ(GetWindow(widget, GW_CHILD), nullptr) << "the widget may go now";
  // Cleared before the window is destroyed, so the browser does not hold a dead handle while the
  // fixture is taken down.
  editorBrowser->host->window = nullptr;
  // No longer a child, so destroying the widget would not remove it and it needs a call of its
  // own.
  DestroyWindow(browserWindow);
  DestroyWindow(widget);
}

TEST(SystemPlugins, ItemsNameThePluginsAndTheirPagesInTheirFolders) {
  // The last field decides the folder: false takes the first path given to Items, true the second
  // one, which is the user's.
  const std::vector<CPluginCatalog::ExternalPluginRecord> records = {
      {"kel.{AA-1}", "Alpha", "{\"de\":\"Alfa\"}", false},
      {"{BB-2}", "Beta \xc3\xa9", "", true},
  };
  // Both folders are tidied before use: "/./" shrinks to "/" and "x/.." drops out. The query is
  // put unchanged behind each index.html.
  const auto items = NSSystemPlugins::Items(records, L"file:/prog/editors/./zirid-plugins",
                                            L"/home/u/data/x/../zirid-plugins", L"?lang=de&desktop=true");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, L"Alpha");
  EXPECT_EQ(items[0].text, L"{\"de\":\"Alfa\"}");
  EXPECT_EQ(items[0].id, L"system_kel.{AA-1}") << "the leading kel. goes";
  EXPECT_EQ(items[0].url, L"file:///prog/editors/zirid-plugins/{AA-1}/index.html?lang=de&desktop=true");
  EXPECT_EQ(items[1].name, L"Beta \u00e9");
  // This id has no "kel." to lose, yet it gets the same "system_kel." in front, so both kinds of
  // plugin end up with one form of id.
  EXPECT_EQ(items[1].id, L"system_kel.{BB-2}");
  EXPECT_EQ(items[1].url, L"/home/u/data/zirid-plugins/{BB-2}/index.html?lang=de&desktop=true")
      << "a user plugin's page is in the user folder";
}

TEST_F(ClientPolicies, OnlyTheLocalStartPageWithTheCryptoFlagHearsOfTheSystemPlugins) {
  services.Settings().systemPluginsPath = L"/prog/editors/zirid-plugins";
  services.SetStartPageParams(L"?desktop=true", L"default");
  const std::vector<CPluginCatalog::ExternalPluginRecord> one = {{"kel.{AA-1}", "Alpha", "", false}};
  // The first row meets every condition, and each of the others breaks exactly one of them, so a
  // failure names the condition that is no longer checked.
  struct Row {
    const char* label;
    bool plainView;
    const wchar_t* url;
    bool cryptoFlag;
    bool mainFrame;
    bool plugins;
    bool raised;
  } rows[] = {
      {"a plain local view with the flag", true, L"file:///prog/index.html", true, true, true, true},
      {"an editor", false, L"file:///prog/index.html", true, true, true, false},
      {"a remote page", true, L"https://portal.example/", true, true, true, false},
      {"without the crypto flag", true, L"file:///prog/index.html", false, true, true, false},
      {"a sub-frame", true, L"file:///prog/index.html", true, false, true, false},
      {"no external plugins", true, L"file:///prog/index.html", true, true, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ForgetEvents();
    CCefView_Private* p = row.plainView ? plain.Private() : editor.Private();
    {
      std::lock_guard<std::mutex> guard(p->m_lock);
      p->m_sUrl = row.url;
    }
    // Set in each row, since both views live through the whole loop and would keep the value from
    // an earlier row.
    p->m_bOnlyPassCryptoFlag = row.cryptoFlag;
    services.SetExternalPlugins(row.plugins ? one : std::vector<CPluginCatalog::ExternalPluginRecord>{});
    CefRefPtr<CKelClientHandler> client = row.plainView ? plainClient : editorClient;
    CefRefPtr<RecordingBrowser> browser = row.plainView ? plainBrowser : editorBrowser;
    client->OnLoadEnd(browser.get(), browser->frames[row.mainFrame ? 0 : 1], 200);
    const std::vector<int> types = Types();
    // Searches the list instead of comparing all of it, as the end of a load may raise other
    // events too.
    const auto raised = std::find(types.begin(), types.end(), MenuEventType::SystemPlugins);
    ASSERT_EQ(raised != types.end(), row.raised);
    if (!row.raised) continue;
    // types was built from the same list in the same order, and nothing is raised in between, so
    // the position found there is valid here.
    auto* list = dynamic_cast<CKelSystemExternalPlugins*>(listener.events[raised - types.begin()].record);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->get_Items().size(), 1u);
    // Made of the folder from the settings, the plugin's id without "kel." and the query set as
    // the start page's above.
    EXPECT_EQ(list->get_Items()[0].url, L"/prog/editors/zirid-plugins/{AA-1}/index.html?desktop=true");
    EXPECT_EQ(listener.events[raised - types.begin()].sender, 5);
  }
}

TEST_F(ClientPolicies, PrintPagesTellTheirOrientation) {
  std::vector<CPrintPageRecord>& pages = editor.Private()->m_oPrintData.m_arPages;
  pages.resize(2);
  // 297 by 210 is wider than high and gives 1; 210 by 297 gives 0.
  pages[0].Width = 297, pages[0].Height = 210;
  pages[1].Width = 210, pages[1].Height = 297;
  EXPECT_EQ(editor.GetPrintPageOrientation(0), 1);
  EXPECT_EQ(editor.GetPrintPageOrientation(1), 0);
  // With two pages, -1 and 2 lie just outside the range. They give 0, the same as an upright page,
  // so a caller cannot tell the two apart by the result.
  EXPECT_EQ(editor.GetPrintPageOrientation(-1), 0);
  EXPECT_EQ(editor.GetPrintPageOrientation(2), 0);
}

TEST_F(ClientPolicies, OnlyARunningEncryptedDocumentIsAskedToBuildItsFile) {
  EXPECT_FALSE(editor.CheckCloudCryptoNeedBuild());
  editor.Private()->m_bEncryptedDocument = true;
  // True goes together with a message to the page, which is the one that knows whether the file
  // has to be built.
  EXPECT_TRUE(editor.CheckCloudCryptoNeedBuild());
  ASSERT_FALSE(editorBrowser->Sent().empty());
  EXPECT_EQ(editorBrowser->Sent().back()->GetName().ToString(), "is_need_build_crypted_file");
  // With the renderer gone there is no page left to answer, so the result is false although the
  // document is still encrypted.
  editor.Private()->m_bRendererCrashed = true;
  EXPECT_FALSE(editor.CheckCloudCryptoNeedBuild());
}

}  // namespace

namespace {

TEST_F(ClientPolicies, TheFirstViewsQueryAndLanguageAreKeptForTheStartPage) {
  std::unique_ptr<CCefView> first(manager.CreateCefView(nullptr));
  // The rule depends on id 1, the first that this manager gives out. The fixture's own views do
  // not use it up, because they are built directly with the ids 4 and 5.
  ASSERT_EQ(first->GetId(), 1);
  first->load(L"file:///start/index.html?lang=de-DE&x=1");
  EXPECT_EQ(services.StartPageQuery(), L"?lang=de-DE&x=1&desktop=true");
  EXPECT_EQ(services.StartPageLanguage(), L"de-DE");
  // Loading again replaces both values and does not merge them: "x=1" is gone from the query, and
  // the language falls back.
  first->load(L"file:///start/index.html");
  EXPECT_EQ(services.StartPageQuery(), L"?desktop=true");
  EXPECT_EQ(services.StartPageLanguage(), L"default") << "no lang parameter";
  std::unique_ptr<CCefView> second(manager.CreateCefView(nullptr));
  second->load(L"file:///other.html?lang=fr");
  // "fr" would show up here if the second view's address had been taken over.
  EXPECT_EQ(services.StartPageLanguage(), L"default") << "only view 1 is the start page";
}

TEST(ViewUrl, QueryValuesAreWholeParameterNames) {
  EXPECT_EQ(NSViewUrl::QueryValue(L"a?lang=en&b=1", L"lang", L"default"), L"en");
  EXPECT_EQ(NSViewUrl::QueryValue(L"a?b=1&lang=ru", L"lang", L"default"), L"ru");
  // "xlang" merely ends in "lang", so it must not be taken for it.
  EXPECT_EQ(NSViewUrl::QueryValue(L"a?xlang=ru", L"lang", L"default"), L"default");
  // A parameter that is there but empty gives an empty text. The default is for a name that does
  // not occur, as in the address without a query below.
  EXPECT_EQ(NSViewUrl::QueryValue(L"a?b=1&lang=", L"lang", L"default"), L"");
  EXPECT_EQ(NSViewUrl::QueryValue(L"a", L"lang", L"default"), L"default");
}

}  // namespace
