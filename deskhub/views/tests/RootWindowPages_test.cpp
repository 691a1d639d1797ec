// Pages in the browser shell's root windows with real subhost renderers: a server whose
// certificate is refused shows the certificate's table, windows a page opens become root
// windows of their own that close with the others, and normal root windows share one
// request context.
#include <deskhub/ApplicationCEF.h>
#include <deskhub/ApplicationManager.h>

#include <cef/cef_parser.h>

#include "host/MainContext.h"
#include "host/MainMessageLoop.h"
#include "host/RootWindowManager.h"
#include "HostStart.h"
#include "MainThreadSteps.h"

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>
#include <kel_test/TlsTestServer.h>
#include <tessel/Base64.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The page a data: address holds, decoded.
std::string DataPage(const std::string& url) {
  const size_t comma = url.find(',');
  if (url.rfind("data:", 0) != 0 || comma == std::string::npos) return std::string();
  std::string body = url.substr(comma + 1);
  if (url.substr(0, comma).find(";base64") != std::string::npos) {
    std::string decoded;
    std::vector<uint8_t> bytes;
    if (NSBase64::Decode(body, bytes)) decoded.assign(bytes.begin(), bytes.end());
    return decoded;
  }
  const auto all = static_cast<cef_uri_unescape_rule_t>(UU_NORMAL | UU_SPACES | UU_PATH_SEPARATORS |
                                                        UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS);
  return CefURIDecode(body, true, all).ToString();
}

TEST(RootWindowPages, CertificatePagesPopupsAndTheSharedContextInRealRenderers) {
  const kel_test::TempFolder scratch("kel-root-pages");
  const fs::path root = scratch.Path();
  fs::create_directories(root / "data");
  kel_test::TlsTestServer server(root, "kel.test");
  ASSERT_TRUE(server.Ready());
  std::ofstream(root / "target.html") << "<p>opened</p>";
  const std::string target = "file://" + (root / "target.html").string();
  std::ofstream(root / "opener.html")
      << "<script>for (var i = 0; i < 3; ++i) window.open('" << target << "');</script>";
  const std::string opener = "file://" + (root / "opener.html").string();
  CKelApplicationManager manager;
  CApplicationCEF application;
  ASSERT_TRUE(kel_test::StartHost(manager, application, root / "data"));

  std::thread driver([&] {
    client::RootWindowManager* windows = client::MainContext::Get()->WindowManager();
    ASSERT_NE(windows, nullptr);
    auto onMain = [](std::function<bool()> step) { return kel_test::OnMainUntil(step); };
    CefRefPtr<client::RootWindow> secure, pages;

    // A self-signed server: the main frame shows the certificate's table.
    ASSERT_TRUE(onMain([&] {
      secure = windows->OpenRootWindow(true, false, CefRect{0, 0, 640, 480}, server.Url("/"));
      return true;
    }));
    std::string page;
    EXPECT_TRUE(onMain([&] {
      CefRefPtr<CefBrowser> b = secure->GetBrowser();
      page = b ? DataPage(b->GetMainFrame()->GetURL().ToString()) : std::string();
      return page.find("</table>") != std::string::npos;
    })) << page;
    EXPECT_NE(page.find("Error: ERR_CERT_AUTHORITY_INVALID (-202)<br/>X.509 Certificate Information:"),
              std::string::npos) << page;
    EXPECT_NE(page.find("<tr><td>Subject</td><td>kel.test</td></tr><tr><td>Issuer</td><td>kel.test</td></tr>"),
              std::string::npos) << page;
    EXPECT_NE(page.find("CERT_STATUS_AUTHORITY_INVALID<br/>"), std::string::npos);
    EXPECT_NE(page.find("PEM Encoded*"), std::string::npos);

    // Normal root windows share one context, made from the global one.
    ASSERT_TRUE(onMain([&] {
      pages = windows->OpenRootWindow(true, false, CefRect{0, 0, 640, 480}, opener);
      return true;
    }));
    // The page's three windows each become a root window with a browser of its own.
    EXPECT_TRUE(onMain([&] {
      if (windows->WindowCount() != 5) return false;
      for (CefRefPtr<client::RootWindow>& w : windows->Windows())
        if (!w->GetBrowser() || !w->GetWindowHandle()) return false;
      return true;
    })) << windows->WindowCount();
    EXPECT_TRUE(onMain([&] {
      CefRefPtr<CefRequestContext> a = secure->GetBrowser()->GetHost()->GetRequestContext();
      CefRefPtr<CefRequestContext> b = pages->GetBrowser()->GetHost()->GetRequestContext();
      EXPECT_TRUE(a->IsSame(b));
      EXPECT_TRUE(a->IsSharingWith(CefRequestContext::GetGlobalContext()));
      EXPECT_FALSE(a->IsGlobal());
      return true;
    }));
    // Closing them all leaves none behind.
    windows->CloseAllWindows(false);
    EXPECT_TRUE(onMain([&] { return windows->WindowCount() == 0; })) << windows->WindowCount();
    // Closed by force, the windows take their browsers with them and leave the set too.
    ASSERT_TRUE(onMain([&] {
      pages = windows->OpenRootWindow(true, false, CefRect{0, 0, 640, 480}, opener);
      return true;
    }));
    EXPECT_TRUE(onMain([&] {
      if (windows->WindowCount() != 4) return false;
      for (CefRefPtr<client::RootWindow>& w : windows->Windows())
        if (!w->GetBrowser()) return false;
      return true;
    })) << windows->WindowCount();
    windows->CloseAllWindows(true);
    EXPECT_TRUE(onMain([&] { return windows->WindowCount() == 0; })) << windows->WindowCount();
    secure = nullptr;
    pages = nullptr;
    client::MainMessageLoop::Get()->PostCallback([&] { application.ExitMessageLoop(); });
  });
  bool started = false;
  EXPECT_EQ(application.RunMessageLoop(started), 0);
  driver.join();
  application.Close();
}

}  // namespace
