// A bridge page for the editor page's own requests: fresh frames (each with a
// handler of its own) and the process properties each test changes put back
// afterwards.
#pragma once

#include "PageFixture.h"

#include "bridge/LocalDocumentFolder.h"
#include "bridge/RendererProperties.h"

#include <string>
#include <vector>

// A page call and the requests it must send, described as Take() gives them.
struct RequestStep {
  const char* call;
  std::vector<std::string> expected;
};

class EditorPageTest : public BridgePageTest {
 protected:
  // Each call, made in frame, answers nothing and sends exactly its requests.
  template <size_t N>
  void ExpectRequests(CefRefPtr<CefFrame> frame, const RequestStep (&steps)[N]) {
    for (const RequestStep& step : steps) {
      SCOPED_TRACE(step.call);
      EXPECT_EQ(Eval(frame, std::string("typeof KelWorkbench.") + step.call), "undefined");
      EXPECT_EQ(Take(), step.expected);
    }
  }

  void TearDown() override {
    GetRendererProperties().StoreStartupProperties({"fonts_cache_path=", "cryptomode=0"});
    GetRendererProperties().SetRendererProperty("cryptoEngineId", "");
    BridgePageTest::TearDown();
  }

  // Opens the page (see OpenPage) and drops what opening it sent.
  void Open(const std::string& url, bool subFrames = true) {
    OpenPage(url, subFrames);
    Take();
  }

  // A frame below parent (the main frame by default) with a fresh script context
  // and so a fresh handler; what its creation sent is dropped.
  CefRefPtr<CefFrame> NewFrame(const std::string& url, const std::string& name = "case",
                               int64_t parent = 1) {
    CefRefPtr<CefFrame> frame = CefAddFrameForTests(page, nextFrameId_++, name, url, parent);
    EXPECT_TRUE(frame.get() != nullptr) << url;
    Take();
    return frame;
  }

  // The frame shows the local document in folder, as the browser's load end makes it:
  // the browser names the folder, then the page takes it.
  void ShowLocalDocument(CefRefPtr<CefFrame> frame, const std::string& folder) {
    kel_client_renderer::AnnounceLocalDocumentFolder(frame->GetIdentifier(),
                                                     std::wstring(folder.begin(), folder.end()));
    SetGlobal(frame, "FOLDER", folder);
    Eval(frame, "KelWorkbench.LocalFileRecoverFolder(FOLDER)");
  }

 private:
  int64_t nextFrameId_ = 10;
};
