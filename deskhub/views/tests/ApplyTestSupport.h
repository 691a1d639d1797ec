// Test stand-ins for the host-to-page dispatcher: a browser that records the messages
// and scripts a view sends, a listener that records raised events, and a view whose
// private part the test may reach.
#pragma once

#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include "CefView_p.h"

#include <cef/cef_browser.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kel_test {
class TempFolder;
}

namespace apply_testing {

// Arguments of a process message as "s:text", "i:12", "b:true" or "d:1.5".
std::vector<std::string> Arguments(CefRefPtr<CefProcessMessage> message);

class RecordingBrowser;

class RecordingFrame : public CefFrame {
 public:
  RecordingFrame(RecordingBrowser* browser, int64_t id, std::string url)
      : m_browser(browser), m_id(id), m_url(std::move(url)) {}
  int64_t GetIdentifier() override { return m_id; }
  CefString GetURL() override { return m_url; }
  CefRefPtr<CefBrowser> GetBrowser() override;
  bool IsMain() override { return m_id == 1; }
  void ExecuteJavaScript(const CefString& code, const CefString& url, int line) override {
    scripts.push_back(code.ToString() + " @" + url.ToString() + ":" + std::to_string(line));
  }
  void LoadURL(const CefString& url) override { loads.push_back(url.ToString()); }
  std::vector<std::string> scripts;
  std::vector<std::string> loads;

 private:
  RecordingBrowser* m_browser;
  int64_t m_id;
  std::string m_url;
};

class RecordingHost : public CefBrowserHost {
 public:
  explicit RecordingHost(CefBrowser* browser) : m_browser(browser) {}
  CefRefPtr<CefBrowser> GetBrowser() override { return m_browser; }
  void CloseBrowser(bool force) override { closes.push_back(force); }
  void SetFocus(bool) override {}
  HWND GetWindowHandle() override { return window; }
  CefRefPtr<CefClient> GetClient() override { return nullptr; }
  std::vector<bool> closes;
  HWND window = nullptr;  // the browser's window, when a test gives it one

 private:
  CefBrowser* m_browser;
};

// Frames 1 (main), 2 and 3; records what is sent to the renderer.
class RecordingBrowser : public CefBrowser {
 public:
  RecordingBrowser();
  int GetIdentifier() override { return 7; }
  CefRefPtr<CefFrame> GetMainFrame() override { return frames[0]; }
  CefRefPtr<CefBrowserHost> GetHost() override { return host; }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    std::lock_guard<std::mutex> guard(lock);
    if (target == PID_RENDERER) sent.push_back(message);
    return target == PID_RENDERER;
  }
  std::vector<CefRefPtr<CefProcessMessage>> Sent() {
    std::lock_guard<std::mutex> guard(lock);
    return sent;
  }

  std::vector<CefRefPtr<RecordingFrame>> frames;
  CefRefPtr<RecordingHost> host;
  std::mutex lock;
  std::vector<CefRefPtr<CefProcessMessage>> sent;

 protected:
  std::vector<CefRefPtr<CefFrame>> AllFrames() override;
};

// Records each event's type, sender and record; keeps one reference of the record.
class RecordingListener : public NSEditorApi::CKelCefMenuEventListener {
 public:
  struct Raised {
    int type;
    int sender;
    NSEditorApi::IMenuEventDataBase* record;
  };
  ~RecordingListener() override;
  void OnEvent(NSEditorApi::CKelCefMenuEvent* event) override;
  std::vector<Raised> events;
};

class TestView : public CCefViewEditor {
 public:
  using CCefViewEditor::CCefViewEditor;
  CCefView_Private* Private() { return m_pInternal.get(); }
  // Gives the view a browser as if its client had made one.
  void Attach(CefRefPtr<CefBrowser> browser);
};

}  // namespace apply_testing

namespace apply_testing {

// A scratch folder (kel_test::TempFolder) under the system temporary folder, removed on
// destruction.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  std::string Path(const std::string& name) const { return m_path + "/" + name; }
  std::wstring WidePath(const std::string& name) const;

 private:
  std::unique_ptr<kel_test::TempFolder> m_folder;
  std::string m_path;
};

// Runs the openssl command line with the arguments (no shell); true when it exits 0.
bool Openssl(const std::vector<std::string>& arguments);

// A self-signed RSA certificate for the common name, with its key unencrypted.
bool MakeCertificate(const std::string& certPath, const std::string& keyPath,
                     const std::string& commonName);

}  // namespace apply_testing
