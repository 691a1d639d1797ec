/*
 * Checks which switches the browser-process app adds to a Chromium command line, and in what
 * order. An empty process type stands for the browser process itself; a named child type must
 * leave the line as it was. A second app class is given the same empty type to show that it adds
 * neither the product version nor the debugging port.
 */
#include "manager/KelClientAppBrowser.h"

#include <deskhub/ApplicationManager.h>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Switches(CefRefPtr<CefCommandLine> line) {
  std::vector<CefString> argv;
  line->GetArgv(argv);
  std::vector<std::string> out;
  // Starts at 1 because the first argument is the program, so an untouched line gives an empty
  // list.
  for (size_t i = 1; i < argv.size(); ++i) out.push_back(argv[i].ToString());
  return out;
}

TEST(KelClientApps, BrowserProcessGetsTheCoreSwitchesInOrder) {
  CKelApplicationManager manager;
  manager.SetDebugInfoSupport(true);
  // The extra switch is expected first in the list and without its value "1".
  CefRefPtr<CKelClientAppBrowser> app = new CKelClientAppBrowser({{"disable-gpu", "1"}}, &manager);
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  app->OnBeforeCommandLineProcessing(CefString(), line);
  // System scaling is on here, so no device scale factor is forced.
  EXPECT_EQ(Switches(line),
            (std::vector<std::string>{
                "--disable-gpu", "--force-color-profile=srgb", "--disable-extensions",
                "--disable-plugins", "--enable-file-cookies", "--disable-pinch",
                "--enable-aggressive-domstorage-flushing", "--enable-color-correct-rendering",
                "--log-severity=disable", "--product-version=Chrome/3 KelWorkbench/7.1.0 windowsXP",
                "--remote-debugging-port=8080"}));

  CefRefPtr<CefCommandLine> child = CefCommandLine::CreateCommandLine();
  app->OnBeforeCommandLineProcessing("renderer", child);
  EXPECT_TRUE(Switches(child).empty());
  CefRefPtr<CKelClientAppOther> other = new CKelClientAppOther({});
  CefRefPtr<CefCommandLine> otherLine = CefCommandLine::CreateCommandLine();
  other->OnBeforeCommandLineProcessing(CefString(), otherLine);
  EXPECT_FALSE(otherLine->HasSwitch("product-version"));
  EXPECT_FALSE(otherLine->HasSwitch("remote-debugging-port"));
}

}  // namespace
