// A renderer-side page whose contexts are announced to a render delegate, as the
// renderer client app does; for the bridge's tests.
#pragma once

#include "bridge/NativeV8Handler.h"
#include "bridge/PageProtocol.h"
#include "bridge/RenderDelegate.h"
#include "bridge/tests/DelegateForwarder.h"

#define KEL_CEF_TESTING
#include <cef/test/cef_page_testing.h>

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>
#include <vector>

// A browser-to-page message; arguments written as "s:text", "i:number" or
// "b:true"/"b:false".
inline CefRefPtr<CefProcessMessage> Make(const std::string& name,
                                         const std::vector<std::string>& args) {
  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(name);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v = a.substr(2);
    if (a[0] == 's') m->GetArgumentList()->SetString(i, v);
    if (a[0] == 'i') m->GetArgumentList()->SetInt(i, std::stoi(v));
    if (a[0] == 'b') m->GetArgumentList()->SetBool(i, v == "true");
  }
  return m;
}

// Texts that would break out of a script string or run as script if inserted raw:
// quotes, backslashes, line breaks, a script end tag, a closed call.
inline const std::vector<std::string>& HostileTexts() {
  static const std::vector<std::string> texts = {"\"",
                                                 "\\",
                                                 "a\nb\r\tc",
                                                 "</script><script>alert(1)</script>",
                                                 "\"); alert(1); (\"",
                                                 "\\\"); alert(1); //",
                                                 "\xe2\x80\xa8x"};
  return texts;
}

// One message of a table: delivered to the page, then check (script in the frame
// with id frame) must give "true".
struct PageRow {
  const char* name;
  std::vector<std::string> args;
  int frame;
  const char* check;
};

class BridgePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kel_client_renderer::ResetProcessAccessListForTests();
    delegate->OnWebKitInitialized(nullptr);
  }
  void TearDown() override { kel_client_renderer::ResetProcessAccessListForTests(); }

  // A main frame (id 1) and, when asked, sub-frames "frameEditor" (2) and "side" (3).
  void OpenPage(const std::string& url, bool subFrames = true) {
    main = CefAddFrameForTests(page, 1, "", url, -1);
    if (subFrames) {
      editor = CefAddFrameForTests(page, 2, "frameEditor", url + "#editor", 1);
      side = CefAddFrameForTests(page, 3, "side", url + "#side", 1);
    }
  }

  // Runs script in every frame of the page and gives each the global EVIL = evil.
  void PrepareFrames(const std::string& script, const std::string& evil) {
    for (CefRefPtr<CefFrame> f : {main, editor, side})
      if (f) PrepareFrame(f, script, evil);
  }
  static void PrepareFrame(CefRefPtr<CefFrame> f, const std::string& script,
                           const std::string& evil) {
    f->ExecuteJavaScript(script, "", 0);
    SetGlobal(f, "EVIL", evil);
  }
  // Gives the frame's window the text value under key, without going through script.
  static void SetGlobal(CefRefPtr<CefFrame> frame, const std::string& key,
                        const std::string& value) {
    frame->GetV8Context()->Enter();
    frame->GetV8Context()->GetGlobal()->SetValue(key, CefV8Value::CreateString(value),
                                                 V8_PROPERTY_ATTRIBUTE_NONE);
    frame->GetV8Context()->Exit();
  }
  bool Deliver(CefRefPtr<CefProcessMessage> m) {
    return delegate->OnProcessMessageReceived(nullptr, page.get(), PID_BROWSER, m);
  }
  CefRefPtr<CefFrame> FrameOf(int id) { return id == 1 ? main : id == 2 ? editor : side; }
  // Delivers the row's message expecting answer, checks its effect and that no
  // frame ran foreign script (window.pwned).
  void ExpectRow(const PageRow& row, bool answer) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Deliver(Make(row.name, row.args)), answer);
    EXPECT_EQ(Eval(FrameOf(row.frame), row.check), "true") << Eval(FrameOf(row.frame), "last()");
    for (CefRefPtr<CefFrame> f : {main, editor, side})
      EXPECT_EQ(Eval(f, "typeof window.pwned"), "undefined");
  }

  // name(arg,...): texts in single quotes, numbers in the C locale.
  static std::string Described(const CefRefPtr<CefProcessMessage>& m) {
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

  // The messages sent since the last call, described.
  std::vector<std::string> Take() {
    std::vector<std::string> described;
    for (const CefRefPtr<CefProcessMessage>& m : sent) described.push_back(Described(m));
    sent.clear();
    return described;
  }

  std::string Eval(CefRefPtr<CefFrame> frame, const std::string& code) {
    CefRefPtr<CefV8Value> r;
    CefRefPtr<CefV8Exception> e;
    if (!frame->GetV8Context()->Eval(code, "", 0, r, e))
      return "error: " + e->GetMessage().ToString();
    if (r->IsString()) return r->GetStringValue().ToString();
    if (r->IsBool()) return r->GetBoolValue() ? "true" : "false";
    if (r->IsInt()) return std::to_string(r->GetIntValue());
    return r->IsUndefined() ? "undefined" : "?";
  }

  CefRefPtr<kel_client_renderer::ClientRenderDelegate> delegate =
      new kel_client_renderer::ClientRenderDelegate();
  std::vector<CefRefPtr<CefProcessMessage>> sent;
  CefRefPtr<CefBrowser> page = CefCreatePageForTests(
      7, new DelegateForwarder(delegate),
      [this](CefRefPtr<CefFrame>, CefRefPtr<CefProcessMessage> m) {
        // What the renderer sends is a request of the page protocol, as its row says.
        EXPECT_TRUE(NSPageProtocol::Conforms(m->GetName().ToString(),
                                             NSPageProtocol::Direction::kToBrowser,
                                             m->GetArgumentList()))
            << m->GetName().ToString();
        sent.push_back(m);
      },
      [this](const std::string& url, std::string* bytes) { return loader && loader(url, bytes); });
  CefRefPtr<CefFrame> main, editor, side;
  // What the page's linked scripts and requests load; none when unset.
  CefTestResourceLoader loader;
};
