// Editor pages loaded by the browser process into real renderer processes (the
// product's subhost): file:// pages with frame elements and linked scripts, a page
// over a custom scheme and one over loopback http, each calling into
// window.KelWorkbench and answered by the browser.
#include "LoadedPagesFixture.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <map>
#include <string>
#include <thread>

namespace {

using namespace loaded_pages;

// A loopback HTTP/1.1 server of fixed files, one request per connection.
class LoopbackServer {
 public:
  // The zeroed address leaves the port at 0, so bind picks a free one and getsockname reads it
  // back for Url. The thread starts last because Serve uses fd_ and files_ without a lock.
  explicit LoopbackServer(std::map<std::string, std::string> files) : files_(std::move(files)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
    listen(fd_, 8);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // shutdown wakes the accept call that Serve is blocked in, which ends its loop. close alone need
  // not wake it, and join would then wait forever.
  ~LoopbackServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void Serve() {
    int client;
    while ((client = accept(fd_, nullptr, nullptr)) >= 0) {
      std::string request;
      char buffer[1024];
      ssize_t n;
      // A request can arrive in pieces, so reading goes on until the blank line that ends the
      // headers, or until the peer stops sending.
      while (request.find("\r\n\r\n") == std::string::npos &&
             (n = read(client, buffer, sizeof buffer)) > 0)
        request.append(buffer, static_cast<size_t>(n));
      // Takes the text between the first two spaces: "GET /page/app.js HTTP/1.1" gives
      // "/page/app.js", the key looked up in files_.
      size_t start = request.find(' ') + 1;
      auto it = files_.find(request.substr(start, request.find(' ', start) - start));
      std::string body = it == files_.end() ? "missing" : it->second;
      // Content-Length is the body's size in bytes, and "Connection: close" makes the browser open
      // a new connection for its next file. Scripts go out as text/html too, which a browser still
      // runs as a classic script.
      std::string reply =
          std::string("HTTP/1.1 ") + (it == files_.end() ? "404 Not Found" : "200 OK") +
          "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body;
      ssize_t ignored = write(client, reply.data(), reply.size());
      (void)ignored;
      close(client);
    }
  }

  std::map<std::string, std::string> files_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Sends "xhr STATUS:LENGTH,FIRST,LAST" when its arraybuffer request is answered.
const char kRequestScript[] =
    "<script>var x = new XMLHttpRequest(); x.open('GET', 'kelpage://fonts/data.bin');"
    "x.responseType = 'arraybuffer';"
    "x.onreadystatechange = function () { window.readyStates = (window.readyStates || 0) + 1; };"
    "x.onload = function () { var b = new Uint8Array(x.response);"
    "  KelWorkbench.js_message('xhr', x.status + ':' + [b.length, b[0], b[b.length - 1]].join()"
    "                         + ':' + window.readyStates); };"
    "x.send();</script>";

// The editor frame asks for a spell check once its document is parsed, PageClient answers with
// that frame's identifier, and the answer has to reach kel_nativeOnSpellCheck in the same frame.
// That callback reports back through js_message, so the whole round trip shows up as noted lines.
TEST_F(LoadedPages, AnEditorPageWithFramesCallsANativeAndTheAnswerRunsItsCallback) {
  AddFile("main.js", "var order = ['linked'];");
  AddFile("editor.js",
          "window.kel_nativeOnSpellCheck = function (a) {"
          "  KelWorkbench.js_message('spell-done', a.words.join()); };");
  AddFile("editor.html",
          "<script src=\"editor.js\"></script><script>"
          "addEventListener('DOMContentLoaded', function () {"
          "  KelWorkbench.SpellCheck('{\"words\":[\"teh\"]}'); });</script>");
  AddFile("side/side.html", "<script>var where = 'side';</script>");
  const std::string index =
      AddFile("index.html",
              "<html><head><script src='main.js'></script><script>order.push('inline');</script>"
              "</head><body><iframe name=\"frameEditor\" src=\"editor.html\"></iframe>"
              "<iframe name='side' src='side/side.html'></iframe></body></html>");
  Open(index);
  // WaitFor also matches lines noted before the call, so these waits need not follow the order in
  // which the frames finish.
  ASSERT_TRUE(client->WaitFor("frameEditor spell_check_task {\"words\":[\"teh\"]} from its frame"));
  // The client's two fixed words are joined with a comma. The second holds a closing script tag
  // and a double quote, which must reach the callback as plain text.
  ASSERT_TRUE(client->WaitFor("frameEditor js_message spell-done the,</script>\""));
  ASSERT_TRUE(client->WaitFor("loaded side 200"));
  ASSERT_TRUE(client->WaitFor("loaded main 200"));

  // Every frame has the whole workbench; the browser asks each one through the frame.
  std::string allBound = "true";
  // Builds one JavaScript expression, "true && typeof KelWorkbench.X === 'function' && ...", so a
  // single unbound method turns the reported value to false.
  for (const std::string& name : kel_client_renderer::CKelEditorNativeV8Handler::MethodNames())
    allBound += " && typeof KelWorkbench." + name + " === 'function'";
  CefRefPtr<CefBrowser> browser = client->Browser();
  ASSERT_TRUE(browser);
  ASSERT_EQ(browser->GetFrameCount(), 3u);
  std::vector<int64_t> ids;
  browser->GetFrameIdentifiers(ids);
  // The last part of the message tells which page ran the script: side has window.where, main has
  // window.order, and the editor has neither and falls back to 'editor'. "linked,inline" also
  // proves that the linked script ran before the inline one.
  for (int64_t id : ids)
    browser->GetFrame(id)->ExecuteJavaScript("KelWorkbench.js_message('bound', String(" + allBound +
                                                 ") + ' ' + (window.where ||"
                                                 " (window.order && order.join()) || 'editor'));",
                                             "", 0);
  EXPECT_TRUE(client->WaitFor("main js_message bound true linked,inline"));
  EXPECT_TRUE(client->WaitFor("frameEditor js_message bound true editor"));
  EXPECT_TRUE(client->WaitFor("side js_message bound true side"));
  std::vector<std::string> lines = client->Lines();
  // Counting exact lines catches a context announced twice for one frame, which WaitFor alone
  // would not notice.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "main on_js_context_created"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "side on_js_context_created"), 1);
}

// A character beyond the BMP crosses a real renderer both ways: the page's surrogate pair
// reaches the browser as that character, and the browser's script hands the page a pair.
TEST_F(LoadedPages, CharactersBeyondTheBmpCrossTheRendererUnchanged) {
  const std::string index = AddFile(
      "index.html",
      "<script>KelWorkbench.js_message('smile', '\\uD83D\\uDE00 \xF0\x9F\x98\x80 ' +"
      " '\\uD83D\\uDE00'.length);</script>");
  Open(index);
  ASSERT_TRUE(client->WaitFor("main js_message smile \xF0\x9F\x98\x80 \xF0\x9F\x98\x80 2"));
  ASSERT_TRUE(client->WaitFor("loaded main 200"));
  // Here the character starts in the browser's script. Length 2 and first unit d83d show that the
  // page got a surrogate pair, and the trailing s sends it back as one character.
  client->Browser()->GetMainFrame()->ExecuteJavaScript(
      "var s = '\xF0\x9F\x98\x80'; KelWorkbench.js_message('back', s.length + ' ' +"
      " s.charCodeAt(0).toString(16) + ' ' + s);",
      "", 0);
  EXPECT_TRUE(client->WaitFor("main js_message back 2 d83d \xF0\x9F\x98\x80"));
}

TEST_F(LoadedPages, APageOverACustomSchemeGetsItsRequestAnsweredByTheHandler) {
  scheme->files["kelpage://app/index.html"] = kRequestScript;
  Open("kelpage://app/index.html");
  // Reads as status 200, four bytes, first byte 0, last byte 255, and one onreadystatechange call
  // by the time onload ran. The zero byte and the bytes above 127 show that the data is not
  // treated as text.
  EXPECT_TRUE(client->WaitFor("main js_message xhr 200:4,0,255:1"));
  EXPECT_TRUE(client->WaitFor("loaded main 200"));
}

// A page from the network gets no local file, neither by request nor as a frame.
TEST_F(LoadedPages, APageOverLoopbackHttpGetsItsRequestAnsweredByTheHandler) {
  const std::string secret = AddFile("secret.txt", "local only");
  const std::string probe =
      "<script>var y = new XMLHttpRequest(); y.open('GET', '" + secret +
      "');"
      "y.onload = function () { KelWorkbench.js_message('local', 'read ' + y.responseText); };"
      "y.onerror = function () { KelWorkbench.js_message('local', 'refused ' + y.status); };"
      "y.send();</script><iframe name='disk' src='" +
      secret + "'></iframe>";
  // The page's origin is now http, so its kelpage request crosses origins, unlike in the test
  // before. The server is a local of the test body, so it outlives the loads below and is gone
  // before TearDown closes the browser.
  LoopbackServer server(
      {{"/page/index.html", std::string("<script src='app.js'></script>") + kRequestScript + probe},
       {"/page/app.js", "KelWorkbench.js_message('app', 'linked over http');"}});
  Open(server.Url("/page/index.html"));
  EXPECT_TRUE(client->WaitFor("main js_message app linked over http"));
  EXPECT_TRUE(client->WaitFor("main js_message xhr 200:4,0,255:1"));
  // The request must end in onerror with status 0; had onload run, the line would start with
  // "read" and carry the file's text.
  EXPECT_TRUE(client->WaitFor("main js_message local refused 0"));
  EXPECT_TRUE(client->WaitFor("error disk -10 " + secret));
  ASSERT_TRUE(client->WaitFor("loaded main 200"));
  // This path is not in the server's map, so it answers 404. The status keeps the awaited line
  // distinct from the "loaded main 200" already noted.
  client->Browser()->GetMainFrame()->LoadURL(server.Url("/page/missing.html"));
  EXPECT_TRUE(client->WaitFor("loaded main 404")) << "an http error page is still a page";
}

// A remote plugin frame of a local editor page names its own frame "frameEditor":
// what the core sends to the editor frame goes to the page's own frame instead.
TEST_F(LoadedPages, AFrameNamedLikeTheEditorInsideAForeignFrameGetsNothingForTheEditor) {
  // Returns a script that defines the save function and reports under the given name, so the noted
  // line tells which frame's function ran.
  auto saved = [](const std::string& who) {
    return "<script>window.KelWorkbench_Save = function () {"
           " KelWorkbench.js_message('saved', '" + who + "'); };</script>";
  };
  // The frames nest three deep: the local main page holds plugin, and plugin holds the frame named
  // frameEditor. Both the main page and the innermost one define the save function.
  LoopbackServer server({{"/plugin.html", "<iframe name=\"frameEditor\" src=\"/steal.html\">"
                                          "</iframe>"},
                         {"/steal.html", saved("steal")}});
  const std::string index =
      AddFile("index.html", saved("main") + "<iframe name='plugin' src='" +
                                server.Url("/plugin.html") + "'></iframe>");
  Open(index);
  // Both pages must be loaded before the message goes out. Otherwise the innermost frame could
  // stay silent only because its function did not exist yet.
  ASSERT_TRUE(client->WaitFor("loaded frameEditor 200"));
  ASSERT_TRUE(client->WaitFor("loaded main 200"));
  client->Browser()->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("document_save"));
  EXPECT_TRUE(client->WaitFor("main js_message saved main"));
  // An absent line cannot be waited for, so the snapshot is taken once main has reported its save.
  const std::vector<std::string> lines = client->Lines();
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "frameEditor js_message saved steal"),
            lines.end());
}

}  // namespace
