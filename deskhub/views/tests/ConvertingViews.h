// Editor views whose conversions run for real with the stand-in converter program, on a
// recording page: the converter folder (program, new-document templates, a finished
// fonts check) set on the manager, and waits for what the converter threads send. The
// test target defines KEL_FMTCONV_DIR, the stand-in program's folder.
#pragma once

#include "RecordingPage.h"

#include <kel_test/WaitUntil.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace views_testing {

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits up to 30 s for a condition that other threads make true.
inline bool WaitUntil(const std::function<bool()>& done) {
  return kel_test::WaitUntil(done, 30000);
}

class ConvertingViews : public kel_test::RecordedRequests {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    RecordedRequests::SetUp();
    const fs::path scratch = m_scratch.Path();
    const fs::path converter = scratch / "converter";
    fs::create_directories(converter / "empty" / "en-US");
    fs::create_symlink(fs::path(KEL_FMTCONV_DIR) / "fmtconv", converter / "fmtconv");
    for (const char* name : {"new.docx", "new.xlsx", "new.pptx"})
      std::ofstream(converter / "empty" / "en-US" / name) << "template";
    fs::create_directories(scratch / "data" / "fonts");
    std::ofstream(scratch / "data" / "fonts" / "font_selection.bin") << "ready";
    m_manager.m_oSettings.converterPath = converter.wstring();
    m_manager.m_oSettings.editorPagePath = L"/app/index.html";
  }

  // An editor whose recording browser stands for one already made: loads navigate it.
  CCefViewEditor* AddEditor() {
    CCefView* view = AddView(true);
    CCefView_Private::Of(view)->m_bBrowserRequested = true;
    return static_cast<CCefViewEditor*>(view);
  }

  // The last message of that name the page got, waiting for it; null when none came.
  CefRefPtr<CefProcessMessage> WaitForMessage(CCefView* view, const std::string& name) {
    CefRefPtr<CefProcessMessage> found;
    WaitUntil([&] { return (found = BrowserOf(view)->LastSent(name)) != nullptr; });
    return found;
  }

  // Opens file as format, lets the page start, and answers the page's load end.
  CefRefPtr<CefProcessMessage> OpenAndLoad(CCefViewEditor* view, const std::filesystem::path& file,
                                           int format) {
    view->OpenLocalFile(file.wstring(), format);
    Run(LocalDocumentRequests(), view, "onlocaldocument_loadstart");
    return WaitForMessage(view, "onlocaldocument_loadend");
  }
};

}  // namespace views_testing
