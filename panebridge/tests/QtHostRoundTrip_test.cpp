// A small Qt host embedding the core for real: a QApplication and a QKelApplicationManager,
// the core's start-up run inside the Qt event loop through the external message loop, two
// editor views as QCefView widgets whose pages run in real subhost renderer processes, a page
// request reaching the host's listener, the host's answer applied back to the page, resizes,
// a view closed while its browser is still being made, and the host's loop ended by the core
// when the last browser window is gone; and a signing the widget's answer lets go on.
//
// The listener hears the core on the browser's threads; like any Qt host it hands every event
// to the GUI thread through the external loop and answers there.
#include <panebridge/QCefView.h>
#include <panebridge/QExternalMessageLoop.h>
#include <panebridge/QKelApplicationManager.h>

#include <deskhub/ApplicationCEF.h>
#include <deskhub/MenuEvents.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <kel_test/TestData.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using NSEditorApi::CKelCefMenuEvent;
namespace MenuEventType = NSEditorApi::MenuEventType;

typedef std::function<void()> HostCommand;

// Runs the commands the loop brings to the GUI thread.
class HostManager : public QKelApplicationManager {
 public:
  void ExternalMessageLoop_OnExecute(void* data) override {
    std::unique_ptr<HostCommand> command(static_cast<HostCommand*>(data));
    onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
    (*command)();
  }
  bool onGuiThread = true;
};

// Passes every event, with its reference, to a handler on the GUI thread.
class HostListener : public NSEditorApi::CKelCefMenuEventListener {
 public:
  HostListener(IExternalMessageLoop* loop, std::function<void(CKelCefMenuEvent*)> handler)
      : loop_(loop), handler_(std::move(handler)) {}
  void OnEvent(CKelCefMenuEvent* event) override {
    auto handler = handler_;
    loop_->Execute(new HostCommand([handler, event] {
      handler(event);
      event->Release();
    }));
  }

 private:
  IExternalMessageLoop* loop_;
  std::function<void(CKelCefMenuEvent*)> handler_;
};

// Names itself to the host when it loads, and again with the host's answer.
const char kPage[] =
    "<html><body><script>\n"
    "window.on_native_message = function(command, parameter) {\n"
    "  window.KelWorkbench.SetDocumentName(command + ':' + parameter);\n"
    "};\n"
    "window.KelWorkbench.SetDocumentName('loaded');\n"
    "</script></body></html>\n";

TEST(QtHostRoundTrip, TwoEditorViewsTalkToTheirPagesAndTheLastCloseEndsTheLoop) {
  kel_test::TempFolder root("panebridge-host");
  // Local pages may talk to the core only from the user's data folders.
  std::filesystem::create_directories(root / "data");
  std::ofstream(root / "data" / "page.html") << kPage;
  const std::wstring pageUrl = L"file://" + (root / "data" / "page.html").wstring();

  HostManager manager;
  manager.m_oSettings.SetUserDataPath((root / "data").wstring());
  manager.m_oSettings.systemPluginsPath = (root / "system-plugins").wstring();
  std::unique_ptr<IExternalMessageLoop> loop(manager.GetExternalMessageLoop());
  CApplicationCEF application;

  QWidget window;
  window.resize(900, 600);
  std::vector<QCefView*> widgets;
  std::map<int, QCefView*> widgetOfView;
  std::map<int, std::vector<std::wstring>> names;  // document names per view, in order
  int closed = 0;
  int keyboardChecks = 0;
  bool timedOut = false;

  auto closeAll = [&] {
    // The third view closes while its browser is still being made.
    QCefView* early = new QCefView(&window, QSize(100, 100));
    early->Create(&manager, cvwtEditor);
    QObject::connect(early, &QCefView::_closed, [&] { ++closed; });
    early->GetCefView()->load(pageUrl);
    manager.DestroyCefView(early->GetCefView()->GetId());
    widgets.push_back(early);
    for (QCefView* widget : {widgets[0], widgets[1]})
      manager.DestroyCefView(widget->GetCefView()->GetId());
  };

  HostListener listener(loop.get(), [&](CKelCefMenuEvent* event) {
    if (event->GetType() == MenuEventType::CheckKeyboard) {
      // What the host's check asks of the platform, on the GUI thread.
      if (manager.GetPlatformKeyboardLayout() != -1) ++keyboardChecks;
      return;
    }
    if (event->GetType() != MenuEventType::DocumentName) return;
    auto* record = static_cast<NSEditorApi::CKelDocumentName*>(event->GetData());
    const int id = event->GetSenderId();
    names[id].push_back(record ? record->get_Name() : L"?");
    QCefView* widget = widgetOfView[id];
    ASSERT_NE(widget, nullptr);
    if (names[id].size() == 1) {
      // Answer the page through its view.
      auto* answer = new NSEditorApi::CKelNativeMessage();
      answer->put_First(L"ping");
      answer->put_Second(L"view" + std::to_wstring(id));
      auto* apply = new NSEditorApi::CKelMenuEvent(MenuEventType::NativeMessage);
      apply->SetData(answer);
      widget->GetCefView()->Apply(apply);
      return;
    }
    widget->resize(widget->width() + 50, widget->height() + 20);
    size_t answered = 0;
    for (const auto& entry : names) answered += entry.second.size() == 2;
    if (answered == 2) closeAll();
  });
  manager.SetEventListener(&listener);

  char program[] = "panebridge-host";
  char* argv[] = {program, nullptr};
  loop->Execute(new HostCommand([&] {
    ASSERT_EQ(application.Init_CEF(&manager, 1, argv), 0);
    ASSERT_FALSE(application.IsChromiumSubprocess());
    window.show();
    for (int i = 0; i < 2; ++i) {
      QCefView* widget = new QCefView(&window, QSize(400, 300));
      widget->move(i * 420, 0);
      widget->show();
      widget->Create(&manager, cvwtEditor);
      ASSERT_NE(widget->GetCefView(), nullptr);
      widgetOfView[widget->GetCefView()->GetId()] = widget;
      QObject::connect(widget, &QCefView::_closed, [&] { ++closed; });
      widgets.push_back(widget);
      widget->GetCefView()->load(pageUrl);
    }
    // The core's keyboard timer asks from its own thread.
    std::thread([&] { manager.OnNeedCheckKeyboard(); }).join();
  }));
  QTimer::singleShot(60000, [&] {
    timedOut = true;
    loop->Exit();
  });
  // The browsers close on the core's threads after the views said they were closing; the
  // core ends the host's loop once the last browser window is gone, so the framework stops
  // only after every close has run.
  loop->Run();

  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(manager.onGuiThread);
  EXPECT_EQ(keyboardChecks, 1);
  EXPECT_EQ(names.size(), 2u);
  for (const auto& entry : names) {
    SCOPED_TRACE(entry.first);
    EXPECT_EQ(entry.second, (std::vector<std::wstring>{
                                L"loaded", L"ping:view" + std::to_wstring(entry.first)}));
    QCefView* widget = widgetOfView[entry.first];
    EXPECT_EQ(widget->cef_width, 450) << "the recorded size follows the widget";
    EXPECT_EQ(widget->cef_height, 320);
    EXPECT_TRUE(widget->GetCefView()->IsDestroy());
  }
  EXPECT_EQ(closed, 3);

  manager.SetEventListener(nullptr);
  // Commands the listener queued after the loop ended run here, and release their events.
  QCoreApplication::processEvents();
  application.Close();
  for (QCefView* widget : widgets) {
    delete widget->GetCefView();
    delete widget;
  }
}

// The editor page signs its local document with the user's default certificate, a choice of
// its own: the core asks the host (9002), the host hands the question to the view's widget,
// whose answer lets the signing go on. Python's zipfile judges the signed package.
const char kSigningPage[] =
    "<html><body><script>\n"
    "window.OnNativeReturnCallback = function(name, data) {\n"
    "  if (name == 'on_signature_defaultcertificate_ret')\n"
    "    window.KelWorkbench.Sign(data.id, '{7}', '', '');\n"
    "};\n"
    "window.DesktopOfflineAppDocumentSignatures = function(list) {\n"
    "  window.KelWorkbench.SetDocumentName('signatures:' + JSON.parse(list).count);\n"
    "};\n"
    "window.KelWorkbench.GetDefaultCertificate();\n"
    "</script></body></html>\n";

// A widget whose user says yes, and remembers what it was asked.
class ConsentingView : public QCefView {
 public:
  using QCefView::QCefView;
  std::vector<std::wstring> asked;

 protected:
  bool AskSignatureConfirm(const NSEditorApi::CKelSignatureConfirm& question) override {
    asked.push_back(question.get_CertificateName());
    return true;
  }
};

TEST(QtHostRoundTrip, TheWidgetsAnswerToTheSigningQuestionLetsThePageSign) {
  kel_test::TempFolder root("panebridge-sign");
  std::filesystem::create_directories(root / "data");
  std::filesystem::create_directories(root / "store");
  std::ofstream(root / "data" / "editor.html") << kSigningPage;
  const std::filesystem::path document = root / "data" / "doc.docx";
  std::filesystem::copy_file(kel_test::OwnTestData() / "office-formats" / "hello.docx", document);
  const std::string store = (root / "store").string();
  ASSERT_EQ(kel_test::RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -sha256 -keyout " +
                                 store + "/a.key -out " + store +
                                 "/a.crt -subj /CN=Signer -days 30 2>&1")
                .exitCode,
            0);
  setenv("KEL_CERT_STORE", store.c_str(), 1);
  setenv("KEL_USER_NAME", "Signer", 1);

  HostManager manager;
  manager.m_oSettings.SetUserDataPath((root / "data").wstring());
  manager.m_oSettings.systemPluginsPath = (root / "system-plugins").wstring();
  manager.m_oSettings.editorPagePath = (root / "data" / "editor.html").wstring();
  std::unique_ptr<IExternalMessageLoop> loop(manager.GetExternalMessageLoop());
  CApplicationCEF application;

  QWidget window;
  ConsentingView* widget = nullptr;
  std::vector<std::wstring> names;
  bool timedOut = false;
  HostListener listener(loop.get(), [&](CKelCefMenuEvent* event) {
    if (event->GetType() == MenuEventType::ConfirmSignature) {
      widget->OnSignatureConfirm(
          static_cast<NSEditorApi::CKelSignatureConfirm*>(event->GetData()));
      return;
    }
    if (event->GetType() != MenuEventType::DocumentName) return;
    auto* record = static_cast<NSEditorApi::CKelDocumentName*>(event->GetData());
    const std::wstring name = record ? record->get_Name() : L"?";
    if (name.rfind(L"signatures:", 0) != 0) return;
    names.push_back(name);
    manager.DestroyCefView(widget->GetCefView()->GetId());
  });
  manager.SetEventListener(&listener);

  char program[] = "panebridge-host";
  char* argv[] = {program, nullptr};
  loop->Execute(new HostCommand([&] {
    ASSERT_EQ(application.Init_CEF(&manager, 1, argv), 0);
    widget = new ConsentingView(&window, QSize(400, 300));
    widget->Create(&manager, cvwtEditor);
    ASSERT_NE(widget->GetCefView(), nullptr);
    static_cast<CCefViewEditor*>(widget->GetCefView())->OpenLocalFile(document.wstring(), 65);
  }));
  QTimer::singleShot(60000, [&] {
    timedOut = true;
    loop->Exit();
  });
  loop->Run();

  EXPECT_FALSE(timedOut);
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->asked, std::vector<std::wstring>{L"Signer"});
  EXPECT_EQ(names, std::vector<std::wstring>{L"signatures:1"});
  const auto judged = kel_test::RunCommand(
      "/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
      "print(z.testzip(), '_xmlsignatures/sig1.xml' in z.namelist())\" " +
      document.string() + " 2>&1");
  EXPECT_EQ(judged.output, "None True\n");

  manager.SetEventListener(nullptr);
  QCoreApplication::processEvents();
  application.Close();
  delete widget->GetCefView();
  delete widget;
}

}  // namespace
