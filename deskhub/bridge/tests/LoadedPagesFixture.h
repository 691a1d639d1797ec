// A browser process with real renderer processes (the product's subhost) and a
// client that notes what pages send; pages come from a scratch folder and a fixed custom
// scheme. For tests of pages loaded end to end.
#pragma once

#include "bridge/NativeV8Handler.h"

#include <cef/cef_app.h>
#include <cef/cef_client.h>
#include <cef/cef_resource_handler.h>

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace loaded_pages {

namespace fs = std::filesystem;

constexpr auto kWait = std::chrono::seconds(20);

// Notes every message as "FRAME NAME ARG0 ARG1" (FRAME "main" for the main frame,
// "-" for none) and answers a spell check with fixed words.
class PageClient : public CefClient, public CefLifeSpanHandler, public CefLoadHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }

  void OnAfterCreated(CefRefPtr<CefBrowser> b) override {
    std::lock_guard<std::mutex> guard(lock_);
    browser = b;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { Note("closed"); }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int status) override {
    Note("loaded " + FrameName(frame) + " " + std::to_string(status));
  }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int code, const CefString&,
                   const CefString& url) override {
    Note("error " + FrameName(frame) + " " + std::to_string(code) + " " + url.ToString());
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> frame, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    std::string line = FrameName(frame) + " " + message->GetName().ToString();
    for (size_t i = 0; i < args->GetSize() && i < 2; ++i)
      if (args->GetType(i) == VTYPE_STRING) line += " " + args->GetString(i).ToString();
    if (message->GetName() == CefString("spell_check_task")) {
      // The answer names the frame that asked, as the views do.
      CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create("spell_check_response");
      answer->GetArgumentList()->SetString(0, "{\"words\":[\"the\",\"</script>\\\"\"]}");
      answer->GetArgumentList()->SetString(1, args->GetString(2));
      b->SendProcessMessage(PID_RENDERER, answer);
      line = FrameName(frame) + " spell_check_task " + args->GetString(1).ToString() +
             (frame && args->GetString(2) == CefString(std::to_string(frame->GetIdentifier()))
                  ? " from its frame"
                  : " from elsewhere");
    }
    Note(line);
    return true;
  }

  // Waits for the line; false when it did not come in time.
  bool WaitFor(const std::string& line) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, kWait, [&] {
      return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    });
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  CefRefPtr<CefBrowser> Browser() {
    std::lock_guard<std::mutex> guard(lock_);
    return browser;
  }

 private:
  static std::string FrameName(CefRefPtr<CefFrame> frame) {
    if (!frame) return "-";
    return frame->IsMain() ? "main" : frame->GetName().ToString();
  }
  void Note(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(line);
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  CefRefPtr<CefBrowser> browser;
};

// Serves fixed bytes for every url of its scheme it knows; others are not found.
class FixedHandler : public CefResourceHandler {
 public:
  FixedHandler(std::string mime, std::string bytes) : mime_(mime), bytes_(bytes) {}
  bool ProcessRequest(CefRefPtr<CefRequest>, CefRefPtr<CefCallback> callback) override {
    callback->Continue();
    return true;
  }
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& length, CefString&) override {
    response->SetStatus(200);
    response->SetMimeType(mime_);
    // Pages of any origin read these, as they read the core's own scheme.
    CefResponse::HeaderMap headers;
    headers.emplace("Access-Control-Allow-Origin", "*");
    response->SetHeaderMap(headers);
    length = static_cast<int64_t>(bytes_.size());
  }
  bool ReadResponse(void* out, int toRead, int& read, CefRefPtr<CefCallback>) override {
    read = static_cast<int>(std::min(bytes_.size() - offset_, static_cast<size_t>(toRead)));
    std::memcpy(out, bytes_.data() + offset_, static_cast<size_t>(read));
    offset_ += static_cast<size_t>(read);
    return read > 0;
  }
  void Cancel() override {}

 private:
  std::string mime_, bytes_;
  size_t offset_ = 0;
};

class FixedScheme : public CefSchemeHandlerFactory {
 public:
  std::map<std::string, std::string> files;  // url -> bytes
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest> request) override {
    auto it = files.find(request->GetURL().ToString());
    if (it == files.end()) return nullptr;
    bool html = it->first.find(".html") != std::string::npos;
    return new FixedHandler(html ? "text/html" : "application/octet-stream", it->second);
  }
};

class LoadedPages : public ::testing::Test {
 protected:
  void SetUp() override {
    CefSettings settings;
    settings.no_sandbox = 1;
    settings.multi_threaded_message_loop = 1;
    settings.browser_subprocess_path = SUBHOST_PROGRAM;
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    scheme->files["kelpage://fonts/data.bin"] = std::string("\x00\x01\xfe\xff", 4);
    CefRegisterSchemeHandlerFactory("kelpage", "", scheme.get());
    fs::create_directories(root / "side");
  }
  void TearDown() override {
    if (CefRefPtr<CefBrowser> browser = client->Browser()) {
      browser->GetHost()->CloseBrowser(true);
      EXPECT_TRUE(client->WaitFor("closed"));
    }
    CefShutdown();
    CefClearSchemeHandlerFactories();
  }
  void Open(const std::string& url) {
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), url,
                                              CefBrowserSettings(), nullptr));
  }
  // The value the main frame sent with js_message under name; fails when it never came.
  std::string Sent(const std::string& name) {
    const std::string head = "main js_message " + name + " ";
    for (const std::string& line : client->Lines())
      if (line.rfind(head, 0) == 0) return line.substr(head.size());
    ADD_FAILURE() << "the page sent no " << name;
    return "";
  }
  std::string AddFile(const std::string& name, const std::string& text) {
    std::ofstream(root / name, std::ios::binary) << text;
    return "file://" + (root / name).string();
  }

  kel_test::TempFolder scratch{"kel-loaded-pages"};
  fs::path root = scratch.Path();
  CefRefPtr<PageClient> client = new PageClient();
  CefRefPtr<FixedScheme> scheme = new FixedScheme();
};

}  // namespace loaded_pages
