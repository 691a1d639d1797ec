// The dispatcher's frame: who may send what, and where unknown names go.
#include "CefView_p.h"
#include "ClientHandler_p.h"
#include "tests/PageRequestHarness.h"

#include <filesystem>
#include <fstream>

using namespace NSEditorApi;
using kel_test::HostEvent;
using kel_test::PageArg;
using kel_test::PageRequestHarness;

namespace {

// Raised turns a sent request into a yes or no by looking at the host's events. Tests that need to
// know where an unheard name went read HookNames, Received or the view's private fields as well.
class ClientHandlerMessages : public PageRequestHarness {
 public:
  // Whether the request raised its event (and nothing else reached the host).
  bool Raised(CCefView* view, const std::string& frame, const std::string& name,
              const std::vector<PageArg>& args, int type) {
    // Drops events left over from opening the view or from an earlier request, which would
    // otherwise be counted as this one's.
    TakeEvents();
    Send(view, frame, name, args);
    std::vector<HostEvent> events = TakeEvents();
    // The right event together with a second one gives false too, so false means "not exactly this
    // event" rather than "nothing happened".
    return events.size() == 1 && events[0]->GetType() == type;
  }
};

// Answers every query of the router with its own text behind "re:".
class EchoQueries : public CefMessageRouterBrowserSide::Handler {
 public:
  bool OnQuery(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, const CefString& request, bool,
               CefRefPtr<CefMessageRouterBrowserSide::Callback> callback) override {
    // Answers within the call: "ping" goes back as "re:ping", the text the router test looks for.
    callback->Success("re:" + request.ToString());
    return true;
  }
};

TEST_F(ClientHandlerMessages, OnlyPermittedFramesAreHeard) {
  const std::wstring portal = PortalUrl("/products/files/");
  CCefView* configured = OpenView(kPlainView, portal);  // the host configures the portal
  ASSERT_NE(configured, nullptr);
  // Cuts the 16 characters of "/products/files/", so the origin ends before the slash and
  // "/editor" can follow it.
  const std::string origin(portal.begin(), portal.end() - 16);
  CCefView* view = OpenLocalView(kEditorView, "",
                                 {{"portal", origin + "/editor"},
                                  {"evil", "https://evil.example/editor"},
                                  {"other", "http://127.0.0.1:1/editor"}});
  ASSERT_NE(view, nullptr);
  const std::vector<PageArg> message = {PageArg::Text("n"), PageArg::Text("v")};
  const std::vector<PageArg> media = {PageArg::Text("clip.mp4"), PageArg::Int(0)};
  // The empty frame name is the local page itself, which is heard for both names. The portal's
  // frame is heard for js_message but not for media_start, and the two foreign frames for neither.
  struct Case {
    const char* frame;
    const char* name;
    const std::vector<PageArg>* args;
    int type;
    bool heard;
  } cases[] = {
      {"", "js_message", &message, MenuEventType::JsMessage, true},
      {"", "media_start", &media, MenuEventType::MediaStart, true},
      {"portal", "js_message", &message, MenuEventType::JsMessage, true},
      {"portal", "media_start", &media, MenuEventType::MediaStart, false},
      {"evil", "js_message", &message, MenuEventType::JsMessage, false},
      {"evil", "media_start", &media, MenuEventType::MediaStart, false},
      {"other", "js_message", &message, MenuEventType::JsMessage, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.frame) + " " + c.name);
    EXPECT_EQ(Raised(view, c.frame, c.name, *c.args, c.type), c.heard);
  }
  EXPECT_TRUE(HookNames().empty()) << "a refused request is offered to nobody";
  EXPECT_TRUE(Raised(configured, "", "js_message", message, MenuEventType::JsMessage));
  // Being the configured portal is enough for js_message but not for having a local file opened by
  // its path.
  EXPECT_FALSE(Raised(configured, "", "onlocaldocument_open", {PageArg::Text("/etc/passwd")},
                      MenuEventType::OpenLocalFile));
}

TEST_F(ClientHandlerMessages, AFilePageOutsideTheCoresFoldersIsNotLocal) {
  std::filesystem::path page =
      std::filesystem::path(DataFolder()).parent_path() / "elsewhere" / "page.html";
  std::filesystem::create_directories(page.parent_path());
  // The unnamed stream is closed at the end of the statement, so the page is complete on disk
  // before the view opens it.
  std::ofstream(page) << "<html><body></body></html>";
  CCefView* view = OpenView(kEditorView, L"file://" + page.wstring());
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(Raised(view, "", "js_message", {PageArg::Text("n")}, MenuEventType::JsMessage));
  EXPECT_FALSE(Raised(view, "", "onDocumentModifiedChanged", {PageArg::Bool(true)},
                      MenuEventType::DocumentModified));
  EXPECT_FALSE(view->GetModified()) << "a refused request changes nothing";
}

TEST_F(ClientHandlerMessages, ASecondEditorTypeGoesToTheHookAndTheRouter) {
  CCefView* view = OpenLocalView(kEditorView);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(Raised(view, "", "EditorType", {PageArg::Int(2)}, MenuEventType::TabEditorType));
  EXPECT_FALSE(Raised(view, "", "EditorType", {PageArg::Int(1)}, MenuEventType::TabEditorType));
  // Only the second request got here, as the first had set the type to 2 and raised its event.
  // Read this before sending the lower-case name, since unknown names are offered to the hook as
  // well.
  EXPECT_EQ(HookNames(), (std::vector<std::string>{"EditorType"}));
  EXPECT_EQ(PrivateOf(view)->m_nPageEditorType, 2);
  EXPECT_FALSE(Raised(view, "", "editortype", {PageArg::Int(1)}, MenuEventType::TabEditorType))
      << "names match case-sensitively";
}

TEST_F(ClientHandlerMessages, UnknownNamesGoToTheHookThenTheRouter) {
  CCefView* view = OpenLocalView(kEditorView);
  ASSERT_NE(view, nullptr);
  auto* client = dynamic_cast<CKelClientHandler*>(PrivateOf(view)->m_pClient.get());
  ASSERT_NE(client, nullptr);
  EchoQueries echo;
  // The router keeps a plain pointer to this local object, so RemoveHandler must run before the
  // test returns. The checks in between are EXPECT and not ASSERT for that reason: an early return
  // would skip the removal.
  client->GetMessageRouter()->AddHandler(&echo, false);
  const std::vector<PageArg> query = {PageArg::Int(5), PageArg::Text("ping"), PageArg::Bool(false)};

  Send(view, "", "cefQueryMsg", query);
  EXPECT_NE(Received(view).find("[\"cefQueryMsg\",5,true,\"re:ping\",0]"), std::string::npos)
      << "the router answers the page";
  EXPECT_EQ(HookNames(), (std::vector<std::string>{"cefQueryMsg"})) << "the hook was asked first";

  SetHookAnswer([](const std::string& name) { return name == "cefQueryMsg"; });
  Send(view, "", "cefQueryMsg", query);
  // Counts on the earlier Received call having used up the first answer, which would otherwise be
  // found here.
  EXPECT_EQ(Received(view).find("cefQueryMsg"), std::string::npos)
      << "what the hook handles never reaches the router";
  client->GetMessageRouter()->RemoveHandler(&echo);
}

}  // namespace
