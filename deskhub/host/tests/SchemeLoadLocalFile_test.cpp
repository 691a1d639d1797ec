// The script layer's loadLocalFile in a real renderer (the product's subhost) reading
// through the host's own scheme.
#include "bridge/tests/LoadedPagesFixture.h"
#include "host/SchemeHandler.h"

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

}  // namespace
