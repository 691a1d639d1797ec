// The script layer's loadLocalFile in a real renderer (the product's subhost) reading
// through the host's own scheme.
#include "bridge/ScriptText.h"
#include "bridge/tests/LoadedPagesFixture.h"
#include "host/AsyncFileReader.h"
#include "host/SchemeHandler.h"

#include <kel_test/LoopbackServer.h>
#include <kel_test/WaitUntil.h>

#include <gtest/gtest.h>

namespace {

using namespace loaded_pages;

// The script layer's loadLocalFile asks the host's own scheme for a byte range of a
// local file: a permitted file gives exactly those bytes, another gives null.
TEST_F(LoadedPages, LoadLocalFileGetsAPermittedFilesRangeThroughTheHostsScheme) {
  std::string bytes;
  for (int i = 0; i < 10; ++i) bytes += static_cast<char>(i * 25);
  AddFile("a.bin", bytes);
  AddFile("secret.bin", bytes);
  const std::wstring permitted = (root / "a.bin").wstring();
  CKelSchemeServices services;
  services.isLocalPage = [](const std::wstring&) { return false; };
  services.isResolveLocalFile = [permitted](const std::wstring& path) { return path == permitted; };
  ASSERT_TRUE(RegisterKelSchemeFactory(services));
  const std::string report =
      "function (name) { return function (d) {"
      "  KelWorkbench.js_message(name, d ? Array.prototype.join.call(d, ',') : String(d)); }; }";
  auto load = [&](const char* file, const char* rest) {
    return "KelWorkbench.loadLocalFile('" + (root / file).string() + "', " + rest + ");";
  };
  const std::string index =
      AddFile("index.html", "<script>var report = " + report + ";" +
                                load("a.bin", "report('range'), 2, 5") +
                                load("a.bin", "report('tail'), 8") +
                                load("secret.bin", "report('secret')") + "</script>");
  Open(index);
  EXPECT_TRUE(client->WaitFor("main js_message range 50,75,100,125,150"));
  EXPECT_TRUE(client->WaitFor("main js_message tail 200,225"));
  EXPECT_TRUE(client->WaitFor("main js_message secret null"));
}

// Names with the characters of an address ("#", "?", "%", escapes, spaces, other
// scripts) are read as the files they name, never as a shorter name beside them.
TEST_F(LoadedPages, LoadLocalFileReadsTheNamedFileWhateverItsNameHolds) {
  const struct {
    const char* name;
    const char* bytes;
  } files[] = {{"r", "decoy r"},
               {"r#1.docx", "hash"},
               {"q", "decoy q"},
               {"q?x=1.docx", "query"},
               {"100%.docx", "percent"},
               {"a%23b.docx", "escaped hash"},
               {"a#b.docx", "plain hash"},
               {"a%2Fb", "escaped slash"},
               {"with space & more;+.docx", "spaces"},
               {"\xc3\xa9t\xc3\xa9 \xe6\x96\x87.docx", "non-ascii"}};
  const std::wstring folder = CefString(root.string() + "/").ToWString();
  CKelSchemeServices services;
  services.isLocalPage = [](const std::wstring&) { return false; };
  services.isResolveLocalFile = [folder](const std::wstring& path) {
    return path.rfind(folder, 0) == 0;
  };
  ASSERT_TRUE(RegisterKelSchemeFactory(services));
  std::string script =
      "<meta charset=\"utf-8\"><script>function report(i) { return function (d) {"
      "  KelWorkbench.js_message('file' + i, d ? String.fromCharCode.apply(null, d) : 'null');"
      "}; }";
  for (size_t i = 0; i < std::size(files); ++i) {
    AddFile(files[i].name, files[i].bytes);
    script += "var path" + std::to_string(i) + " = " +
              JsStringLiteral(CefString((root / files[i].name).string()).ToWString()) + ";";
    script += "KelWorkbench.loadLocalFile(path" + std::to_string(i) + ", report(" +
              std::to_string(i) + "));";
  }
  Open(AddFile("index.html", script + "</script>"));
  for (size_t i = 0; i < std::size(files); ++i)
    EXPECT_TRUE(client->WaitFor("main js_message file" + std::to_string(i) + " " + files[i].bytes))
        << files[i].name;
}

// A foreign page framed by the core's own local page asks the scheme for files
// outside every permitted folder, by XMLHttpRequest and through the workbench
// object: it reads nothing and has no loadLocalFile, while the local page itself
// still reads the same file.
TEST_F(LoadedPages, AForeignFrameInsideALocalPageReadsNoLocalFile) {
  AddFile("secret.bin", "SECRET");
  const std::string secret = (root / "secret.bin").string();
  const std::string report =
      "function (name) { return function (d) {"
      "  KelWorkbench.js_message(name, d ? String(d.length) : String(d)); }; }";
  const std::string ask =
      "function ask(name, path) { var x = new XMLHttpRequest();"
      "  x.open('GET', 'veveveduve://fonts/' + path, true);"
      "  x.onload = function () { KelWorkbench.js_message(name, 'read ' + x.responseText.length); };"
      "  x.onerror = function () { KelWorkbench.js_message(name, 'refused'); };"
      "  x.send(null); }";
  const std::string evil = "<script>" + ask + ";ask('passwd', '/etc/passwd');ask('secret', '" +
                           secret + "');KelWorkbench.js_message('binding', typeof "
                           "KelWorkbench.loadLocalFile);</script>";
  kel_test::LoopbackServer server(
      [&](int fd, const std::string&, const std::atomic<bool>&) {
        kel_test::LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                           "Content-Length: " + std::to_string(evil.size()) +
                                           "\r\n\r\n" + evil);
      });
  const std::wstring program = CefString("file://" + root.string() + "/").ToWString();
  CKelSchemeServices services;
  services.isLocalPage = [program](const std::wstring& url) { return url.rfind(program, 0) == 0; };
  services.isResolveLocalFile = [](const std::wstring&) { return false; };
  ASSERT_TRUE(RegisterKelSchemeFactory(services));
  const std::string index = AddFile(
      "index.html", "<script>var report = " + report + ";KelWorkbench.loadLocalFile('" + secret +
                        "', report('own'));</script><iframe name=\"evil\" src=\"" +
                        server.Url("/evil.html") + "\"></iframe>");
  Open(index);
  EXPECT_TRUE(client->WaitFor("main js_message own 6"));
  EXPECT_TRUE(client->WaitFor("evil js_message binding undefined"));
  EXPECT_TRUE(client->WaitFor("evil js_message passwd refused"));
  EXPECT_TRUE(client->WaitFor("evil js_message secret refused"));
}

// A page asks for many pictures the fonts check has not written: its browser gets a
// bounded number of waiting readers, and they all end when the page closes.
TEST_F(LoadedPages, WaitingReadersAreBoundedAndEndWithTheirPage) {
  const size_t before = AsyncFileReaderCount();
  CKelSchemeServices services;
  services.fontsCachePath = CefString((root / "side").string()).ToWString();
  ASSERT_TRUE(RegisterKelSchemeFactory(services));
  const std::string index = AddFile(
      "index.html",
      "<script>for (var i = 0; i < 40; ++i) { var x = new XMLHttpRequest();"
      "  x.open('GET', 'veveveduve://fonts/fonts_thumbnail_' + i + '.png', true); x.send(null); }"
      "KelWorkbench.js_message('asked', '40');</script>");
  Open(index);
  ASSERT_TRUE(client->WaitFor("main js_message asked 40"));
  // The browser runs only a few of a page's loads at once, fewer than the bound (which
  // AsyncFileReader's own tests reach): each one it runs waits in a reader.
  EXPECT_TRUE(kel_test::WaitUntil([&] { return AsyncFileReaderCount() > before; }));
  EXPECT_LE(AsyncFileReaderCount(), before + kMaxAsyncReadersPerOwner);
  client->Browser()->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(client->WaitFor("closed"));
  EXPECT_TRUE(kel_test::WaitUntil([&] { return AsyncFileReaderCount() == before; }));
}

}  // namespace
