// A bridge page for the editor page's own requests: messages described as text for
// tables, fresh frames (each with a handler of its own) and the process properties
// each test changes put back afterwards.
#pragma once

#include "PageFixture.h"

#include "bridge/LocalDocumentFolder.h"
#include "bridge/RendererProperties.h"

#include <sstream>
#include <string>
#include <vector>

// name(arg,...): texts in single quotes, numbers in the C locale.
inline std::string Described(const CefRefPtr<CefProcessMessage>& m) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << m->GetName().ToString() << "(";
  CefRefPtr<CefListValue> args = m->GetArgumentList();
  for (size_t i = 0; i < args->GetSize(); ++i) {
    if (i) out << ",";
    switch (args->GetType(i)) {
      case VTYPE_STRING:
        out << "'" << args->GetString(i).ToString() << "'";
        break;
      case VTYPE_INT:
        out << args->GetInt(i);
        break;
      case VTYPE_BOOL:
        out << (args->GetBool(i) ? "true" : "false");
        break;
      case VTYPE_DOUBLE:
        out << "d" << args->GetDouble(i);
        break;
      default:
        out << "?";
    }
  }
  out << ")";
  return out.str();
}

class EditorPageTest : public BridgePageTest {
 protected:
  void TearDown() override {
    GetRendererProperties().StoreStartupProperties({"fonts_cache_path=", "cryptomode=0"});
    GetRendererProperties().SetRendererProperty("cryptoEngineId", "");
    BridgePageTest::TearDown();
  }

  // The messages sent since the last call, described.
  std::vector<std::string> Take() {
    std::vector<std::string> described;
    for (const CefRefPtr<CefProcessMessage>& m : sent) described.push_back(Described(m));
    sent.clear();
    return described;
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

  // Gives the frame's window the text value under key, without going through script.
  static void SetGlobal(CefRefPtr<CefFrame> frame, const std::string& key,
                        const std::string& value) {
    frame->GetV8Context()->Enter();
    frame->GetV8Context()->GetGlobal()->SetValue(key, CefV8Value::CreateString(value),
                                                 V8_PROPERTY_ATTRIBUTE_NONE);
    frame->GetV8Context()->Exit();
  }

 private:
  int64_t nextFrameId_ = 10;
};
