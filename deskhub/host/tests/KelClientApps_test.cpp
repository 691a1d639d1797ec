/*
 * Pins down how start-up input becomes settled values: a command line gives a process kind, a
 * parameter map gives GPU and colour options, and a list of name=value strings fills the store
 * that GetRendererProperties returns. The first two tests walk a table and build a fresh object
 * for each row; the third hands one list to the renderer app and reads the store afterwards.
 */
#include "host/KelClientApps.h"

#include "bridge/RendererProperties.h"

#include <gtest/gtest.h>

namespace {

TEST(KelClientApps, ProcessKindComesFromTheTypeSwitch) {
  const struct {
    // Only a missing switch means the browser process: an empty value still counts as a switch and
    // gives Other, and Renderer with a capital does not match.
    const wchar_t* line;
    ClientProcessKind kind;
  } cases[] = {{L"p", ClientProcessKind_Browser},
               {L"p --type=renderer", ClientProcessKind_Renderer},
               {L"p --type=gpu-process", ClientProcessKind_Other},
               {L"p --type=", ClientProcessKind_Other},
               {L"p --type=Renderer", ClientProcessKind_Other}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.line));
    CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
    line->InitFromString(c.line);
    EXPECT_EQ(client::ClientApp::GetProcessKind(line), c.kind);
  }
}

TEST(KelClientApps, GpuAndColourOptionsFollowTheParameters) {
  const struct {
    std::map<std::string, std::string> parameters;
    bool gpu, canvas;
    // A missing key gives srgb, while both default and an empty value give an empty profile.
    std::string profile;
  } cases[] = {
      {{}, true, true, "srgb"},
      {{{"disable-gpu", "1"}, {"disable-gpu-canvas2d", "1"}}, false, false, "srgb"},
      {{{"disable-gpu", ""}, {"disable-gpu-canvas2d", "yes"}}, true, true, "srgb"},
      {{{"force-color-profile", "default"}}, true, true, ""},
      {{{"force-color-profile", ""}}, true, true, ""},
      {{{"force-color-profile", "display-p3"}}, true, true, "display-p3"},
  };
  for (const auto& c : cases) {
    CAppSettings s(c.parameters);
    EXPECT_EQ(s.gpuEnabled, c.gpu);
    EXPECT_EQ(s.canvasGpuEnabled, c.canvas);
    EXPECT_EQ(s.colorProfile, c.profile);
  }
}

TEST(KelClientApps, RendererStoresTheStartupPropertiesSplitAtTheFirstEquals) {
  CefRefPtr<CKelClientAppRenderer> app = new CKelClientAppRenderer({});
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetString(0, "cryptomode=2");
  list->SetString(1, "renderer_process_variable={\"a\":\"b=c\"}");
  list->SetString(2, "empty=");
  list->SetString(3, "no-equals");
  // A repeated name replaces the earlier value, so the store must end with 3.
  list->SetString(4, "cryptomode=3");
  app->OnRenderThreadCreated(list);
  const CRendererProperties& store = GetRendererProperties();
  EXPECT_EQ(store.Get("cryptomode"), "3");
  EXPECT_EQ(store.Get("renderer_process_variable"), "{\"a\":\"b=c\"}");
  EXPECT_TRUE(store.Has("empty"));
  EXPECT_FALSE(store.Has("no-equals"));
  EXPECT_FALSE(
      app->OnProcessMessageReceived(nullptr, PID_BROWSER, CefProcessMessage::Create("unknown")));
}

}  // namespace
