// https page loads through libcurl: a refused certificate reaches the request
// handler with the chain the server sent, judged against the openssl command line.
#include <cef/cef_app.h>
#include <cef/cef_client.h>
#include <cef/cef_ssl_info.h>

#include <gtest/gtest.h>

#include "line_log.h"
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <kel_test/TlsTestServer.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Copies the value out so it can be compared as a string. A missing value becomes an empty string,
// which makes the comparison fail without a crash.
std::string Bytes(CefRefPtr<CefBinaryValue> value) {
  if (!value) return std::string();
  std::string bytes(value->GetSize(), '\0');
  value->GetData(&bytes[0], bytes.size(), 0);
  return bytes;
}

// Turns callbacks into lines of a log, so the test can wait for one and then compare the whole
// sequence. Browser, info and onUi are set from callbacks and read by the test under lock.
class CertificateClient : public CefClient,
                          public CefLifeSpanHandler,
                          public CefLoadHandler,
                          public CefRequestHandler,
                          public LineLog {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

  void OnAfterCreated(CefRefPtr<CefBrowser> b) override { Note("created", b); }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { Note("closed", nullptr); }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int code, const CefString&,
                   const CefString&) override {
    Note("error " + std::to_string(code), nullptr);
  }
  // Stores the certificate details before noting the line, so a test that has seen the line finds
  // them set. Answering false, with the callback unused, refuses the certificate.
  bool OnCertificateError(CefRefPtr<CefBrowser>, int certError, const CefString& requestUrl,
                          CefRefPtr<CefSSLInfo> sslInfo, CefRefPtr<CefRequestCallback>) override {
    {
      std::lock_guard<std::mutex> guard(lock);
      info = sslInfo;
      onUi = CefCurrentlyOn(TID_UI);
    }
    Note("certificate " + std::to_string(certError) + " " + requestUrl.ToString(), nullptr);
    return false;
  }

  // The lock is released before NoteLine, which leaves that call free to take it. On "closed" the
  // browser reference goes before the line is noted, so it is already dropped when the waiting
  // test moves on to CefShutdown.
  void Note(const std::string& line, CefRefPtr<CefBrowser> b) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (b) browser = b;
      if (line == "closed") browser = nullptr;
    }
    NoteLine(line);
  }

  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefSSLInfo> info;
  bool onUi = false;
};

std::string Openssl(const std::string& arguments) {
  return kel_test::RunCommand("openssl " + arguments).output;
}

TEST(BrowserHttps, ASelfSignedServerReachesTheRequestHandlerWithItsCertificate) {
  kel_test::TempFolder scratch("kel-cef-https");
  kel_test::TlsTestServer server(scratch.Path(), "kel.test");
  ASSERT_TRUE(server.Ready());
  CefSettings settings;
  settings.no_sandbox = 1;
  settings.multi_threaded_message_loop = 1;
  settings.browser_subprocess_path = CEF_TEST_RENDERER;
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  CefRefPtr<CertificateClient> client = new CertificateClient();
  const std::string url = server.Url("/page.html");
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), url,
                                            CefBrowserSettings(), nullptr));
  // The handler answered false: the load ends as cancelled, leaving the frame to it.
  std::vector<std::string> lines = client->WaitFor("error -3");
  // Compares the whole log, so an additional, missing or reordered callback fails too.
  EXPECT_EQ(lines, (std::vector<std::string>{"created", "certificate -202 " + url, "error -3"}));

  const std::string cert = server.CertificateFile().string();
  std::string pem;
  {
    std::ifstream in(cert, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    pem = text.str();
  }
  // The command's raw output is the expected value, byte for byte, so it must not be trimmed the
  // way the text outputs are.
  const std::string der = kel_test::RunCommand("openssl x509 -in '" + cert + "' -outform DER").output;
  // "serial=0A1B..." and "notBefore=Mar  5 09:07:03 2021 GMT"
  std::string serial = Openssl("x509 -noout -serial -in '" + cert + "'");
  // Keeps what follows the '=', then drops the newline, so "serial=0A1B" leaves "0A1B".
  serial = serial.substr(serial.find('=') + 1);
  serial.erase(serial.find_last_not_of("\n") + 1);
  std::vector<uint8_t> serialBytes;
  // Each pair of hex digits becomes one byte: "0A1B" gives 0x0A and 0x1B. The i + 1 bound keeps
  // substr from taking half a pair at the end.
  for (size_t i = 0; i + 1 < serial.size(); i += 2)
    serialBytes.push_back(static_cast<uint8_t>(std::stoi(serial.substr(i, 2), nullptr, 16)));
  std::string start = Openssl("x509 -noout -startdate -in '" + cert + "'");
  // The trailing newline is kept here, which is why the format further down ends in one.
  start = start.substr(start.find('=') + 1);

  CefRefPtr<CefSSLInfo> info;
  CefRefPtr<CefBrowser> browser;
  {
    // Takes its own references under the lock, since the client drops its browser on closing while
    // the details are still to be checked.
    std::lock_guard<std::mutex> guard(client->lock);
    EXPECT_TRUE(client->onUi);
    info = client->info;
    browser = client->browser;
  }
  if (browser) browser->GetHost()->CloseBrowser(true);
  client->WaitFor("closed");
  CefShutdown();
  // The fatal checks on the certificate wait until after CefShutdown: an ASSERT returns from the
  // test at once, and would otherwise leave the browser running.
  ASSERT_TRUE(info);
  EXPECT_EQ(info->GetCertStatus(), static_cast<uint32_t>(CERT_STATUS_AUTHORITY_INVALID));
  CefRefPtr<CefX509Certificate> x509 = info->GetX509Certificate();
  ASSERT_TRUE(x509);
  ASSERT_TRUE(x509->GetSubject() && x509->GetIssuer());
  EXPECT_EQ(x509->GetSubject()->GetDisplayName().ToString(), "kel.test");
  // Subject and issuer are the same name because the certificate is self-signed, and for the same
  // reason the issuer chain is expected to be empty.
  EXPECT_EQ(x509->GetIssuer()->GetDisplayName().ToString(), "kel.test");
  EXPECT_EQ(Bytes(x509->GetSerialNumber()), std::string(serialBytes.begin(), serialBytes.end()));
  EXPECT_EQ(Bytes(x509->GetDEREncoded()), der);
  EXPECT_EQ(Bytes(x509->GetPEMEncoded()), pem);
  EXPECT_EQ(x509->GetIssuerChainSize(), 0u);
  // The start as openssl prints it, read back through the same calendar fields.
  const CefTime valid = x509->GetValidStart();
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char printed[64];
  // %2d pads a one-digit day with a space, as openssl does in "Mar  5". Months count from 1, hence
  // the - 1, and the range check keeps a bad month from reading outside the table.
  std::snprintf(printed, sizeof(printed), "%s %2d %02d:%02d:%02d %d GMT\n",
                valid.month >= 1 && valid.month <= 12 ? kMonths[valid.month - 1] : "?",
                valid.day_of_month, valid.hour, valid.minute, valid.second, valid.year);
  EXPECT_EQ(printed, start);
  // Compared as seconds, because only the start was checked field by field; this shows that the
  // expiry is filled in and lies later.
  EXPECT_GT(cef_time_to_timet(x509->GetValidExpiry()), cef_time_to_timet(valid));

}

}  // namespace
