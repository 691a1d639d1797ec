// Test stand-ins for running page-request rows without a renderer: a browser whose
// frames record the scripts they get and which records the messages sent to its
// renderer, a listener that keeps the host's events, and a fixture with a manager
// over a scratch user-data folder. Test programs only.
#pragma once

#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include "CefView_p.h"
#include "NullWidget.h"
#include "dispatch/PageRequest_p.h"
#include "ViewServicesDouble.h"

#include <tessel/Directory.h>
#include <tessel/File.h>

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kel_test {

class RecordingBrowser;

class RecordingFrame : public CefFrame {
 public:
  RecordingFrame(RecordingBrowser* browser, int64_t id, std::string name, std::string url)
      : m_browser(browser), m_id(id), m_name(std::move(name)), m_url(std::move(url)) {}
  int64_t GetIdentifier() override { return m_id; }
  CefString GetURL() override { return m_url; }
  CefString GetName() override { return m_name; }
  bool IsMain() override { return m_name.empty(); }
  CefRefPtr<CefBrowser> GetBrowser() override;
  void ExecuteJavaScript(const CefString& code, const CefString&, int) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_scripts.push_back(code.ToString());
  }
  std::vector<std::string> Scripts() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_scripts;
  }

 private:
  RecordingBrowser* m_browser;  // the browser owns its frames
  int64_t m_id;
  std::string m_name;
  std::string m_url;
  std::mutex m_lock;
  std::vector<std::string> m_scripts;
};

class RecordingBrowser : public CefBrowser {
 public:
  explicit RecordingBrowser(const std::string& url) { AddFrame(7, "", url); }
  RecordingFrame* AddFrame(int64_t id, const std::string& name, const std::string& url) {
    m_frames.push_back(new RecordingFrame(this, id, name, url));
    return static_cast<RecordingFrame*>(m_frames.back().get());
  }
  RecordingFrame* Main() { return static_cast<RecordingFrame*>(m_frames.front().get()); }
  int GetIdentifier() override { return 1; }
  CefRefPtr<CefFrame> GetMainFrame() override { return m_frames.front(); }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    if (target != PID_RENDERER) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    m_sent.push_back(message);
    return true;
  }
  std::vector<CefRefPtr<CefProcessMessage>> Sent() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sent;
  }
  // The last message of that name, or null.
  CefRefPtr<CefProcessMessage> LastSent(const std::string& name) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_sent.rbegin(); it != m_sent.rend(); ++it)
      if ((*it)->GetName().ToString() == name) return *it;
    return nullptr;
  }

 protected:
  std::vector<CefRefPtr<CefFrame>> AllFrames() override { return m_frames; }

 private:
  std::vector<CefRefPtr<CefFrame>> m_frames;
  std::mutex m_lock;
  std::vector<CefRefPtr<CefProcessMessage>> m_sent;
};

inline CefRefPtr<CefBrowser> RecordingFrame::GetBrowser() {
  return m_browser;
}

class RecordingListener : public NSEditorApi::CKelCefMenuEventListener {
 public:
  ~RecordingListener() override {
    for (auto* event : m_events) event->Release();
  }
  void OnEvent(NSEditorApi::CKelCefMenuEvent* event) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.push_back(event);
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_events.size();
  }
  // The last event, or null.
  NSEditorApi::CKelCefMenuEvent* Last() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_events.empty() ? nullptr : m_events.back();
  }
  // The event at index (in arrival order), or null.
  NSEditorApi::CKelCefMenuEvent* At(size_t index) {
    std::lock_guard<std::mutex> guard(m_lock);
    return index < m_events.size() ? m_events[index] : nullptr;
  }

 private:
  std::mutex m_lock;
  std::vector<NSEditorApi::CKelCefMenuEvent*> m_events;
};

// A manager over a scratch folder, one view of the kind asked with a recording
// browser, and a way to run a row by its name.
class RecordedRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(m_scratch.Path().string());
    NSDirectory::CreateDirectories(m_folder + L"/data/recover");
    CKelApplicationSettings& s = m_manager.m_oSettings;
    s.userDataPath = m_folder + L"/data";
    s.recoverPath = m_folder + L"/data/recover";
    s.cookiesPath = m_folder + L"/data";
    s.cachePath = m_folder + L"/data";
    s.fontsCachePath = m_folder + L"/data/fonts";
    m_manager.SetEventListener(&m_listener);
  }
  void TearDown() override {
    // The recording browsers have no host to close.
    for (CCefView* view : m_views) {
      CCefView_Private::Of(view)->m_pBrowser = nullptr;
      delete view;
    }
  }

  // A view with a recording browser showing url.
  CCefView* AddView(bool editor, const std::string& url = "file:///page.html") {
    CCefView* view = editor ? static_cast<CCefView*>(m_manager.CreateCefEditor(&m_widget))
                            : m_manager.CreateCefView(&m_widget);
    m_views.push_back(view);
    CefRefPtr<RecordingBrowser> browser = new RecordingBrowser(url);
    CCefView_Private* p = CCefView_Private::Of(view);
    p->m_pBrowser = browser;
    p->m_sUrl = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(url);
    m_browsers.push_back(browser);
    return view;
  }
  RecordingBrowser* BrowserOf(CCefView* view) {
    for (size_t i = 0; i < m_views.size(); ++i)
      if (m_views[i] == view) return m_browsers[i].get();
    return nullptr;
  }

  // Runs the row of name from rows with the arguments set by fill.
  void Run(const std::vector<CPageRequestRow>& rows, CCefView* view, const std::string& name,
           const std::function<void(CefListValue&)>& fill = nullptr) {
    CPageRequest request;
    request.view = CCefView_Private::Of(view);
    request.manager = &m_manager;
    request.listener = &m_listener;
    request.browser = BrowserOf(view);
    request.frame = request.browser ? request.browser->GetMainFrame() : nullptr;
    // The recorded file pages stand for the core's own; other addresses for portals.
    request.localSender = request.frame && request.frame->GetURL().ToString().rfind("file:", 0) == 0;
    request.message = CefProcessMessage::Create(name);
    request.args = request.message->GetArgumentList();
    if (fill) fill(*request.args);
    for (const CPageRequestRow& row : rows)
      if (name == row.name) return row.handle(request);
    ADD_FAILURE() << "no row " << name;
  }

  TempFolder m_scratch{"kel-rows"};
  std::wstring m_folder;
  CKelApplicationManager m_manager;
  ViewServicesDouble m_services{&m_manager};
  RecordingListener m_listener;
  NullWidget m_widget;
  std::vector<CCefView*> m_views;
  std::vector<CefRefPtr<RecordingBrowser>> m_browsers;
};

inline std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

}  // namespace kel_test
