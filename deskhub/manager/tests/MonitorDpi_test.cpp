/*
 * Runs the monitor DPI and scale functions against a settable Windows layer: tests fill its
 * display table, device list and registry, then compare the results. OneMonitor sets up one
 * display with its EDID block in the registry. RawDpiForWindow and ScaleForWindow then answer from
 * the EDID size, or from system calls when the EDID can't be used. Clearing an entry point forces
 * the later fallbacks. The layer's state outlives a test, so the fixture resets it before and
 * after.
 */
#include "manager/MonitorDpi_p.h"

#include <deskhub/ApplicationManager.h>
#include <deskhub/DpiChecker.h>

#include "manager/ApplicationManager_p.h"

#include <win/winreg.h>

#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace NSMonitorDpi;

// Used both as the tail of the display device's id and as the registry instance's "Driver" value.
// The two must agree for the EDID to be accepted, as the "other driver" row shows.
const char kDriver[] = "{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001";
const char kInstances[] = "SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\GSM5B08";

// A 128-byte EDID block of "GSM5B08" with the given size in centimetres.
std::vector<BYTE> Edid(int cmWidth, int cmHeight, BYTE vendorLow = 0x6D) {
  std::vector<BYTE> edid(128, 0);
  const BYTE header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(std::begin(header), std::end(header), edid.begin());
  edid[8] = 0x1E;  // G S M, five bits each
  // With the default the two bytes are 0x1E6D, that is 7, 19 and 13 for G, S and M. A low byte of
  // 0x6E changes the last letter to N, which makes another maker.
  edid[9] = vendorLow;
  edid[10] = 0x08;  // product code 0x5B08, low byte first
  edid[11] = 0x5B;
  edid[18] = 1;  // version 1.4
  edid[19] = 4;
  edid[21] = static_cast<BYTE>(cmWidth);
  edid[22] = static_cast<BYTE>(cmHeight);
  unsigned sum = 0;
  for (size_t i = 0; i < 127; ++i) sum += edid[i];
  // The last byte brings the sum of the 128 bytes to 0 modulo 256, as EDID requires. A sum ending
  // in 0xF0 gives 0x10.
  edid[127] = static_cast<BYTE>(-sum & 0xFF);
  return edid;
}

class MonitorDpiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KelRegistryClear();
    KelResetMonitorSettings();
  }
  void TearDown() override {
    KelRegistryClear();
    KelResetMonitorSettings();
    KelSetDisplayTable({});
  }
  // One monitor of the pixel size whose registry EDID gives the centimetres.
  void OneMonitor(int width, int height, std::vector<BYTE> edid,
                  const std::string& driver = kDriver) {
    KelMonitor monitor;
    monitor.width = width;
    monitor.height = height;
    // Effective dpi 120, raw dpi 110 and the 92 computed from a 53 cm wide EDID all differ, so a
    // result tells which source answered.
    monitor.effectiveDpi = 120;
    monitor.rawDpi = 110;
    KelSetDisplayTable({monitor});
    // The wanted monitor is the second device; the first has another model code.
    KelSetDisplayDevices("\\\\.\\DISPLAY1", {{"MONITOR\\OTHER00\\x", DISPLAY_DEVICE_ATTACHED},
                                             {std::string("MONITOR\\GSM5B08\\") + kDriver}});
    const std::string instance = std::string(kInstances) + "\\5&1&0&UID4353";
    KelRegistrySetString(HKEY_LOCAL_MACHINE, instance, "Driver", driver);
    KelRegistrySetValue(HKEY_LOCAL_MACHINE, instance + "\\Device Parameters", "EDID", REG_BINARY,
                        edid);
  }
  EntryPoints AllPoints() { return LoadEntryPoints(); }
};

// The model code and size we read agree with what edid-decode reads from the block.
TEST(EdidBlock, ModelCodeAndSizeAgreeWithEdidDecode) {
  const std::vector<BYTE> edid = Edid(53, 30);
  // An array and not a pointer to a literal, because mkstemp writes the final name over the X
  // characters.
  char path[] = "/tmp/kel_edid_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(static_cast<ssize_t>(edid.size()), write(fd, edid.data(), edid.size()));
  close(fd);
  const kel_test::CommandResult judged =
      kel_test::RunCommand(std::string(EDID_DECODE) + " " + path + " 2>&1");
  ASSERT_NE(judged.exitCode, -1);
  const std::string& output = judged.output;
  unlink(path);

  // Gives the rest of the line after the label, or an empty string when the label is absent.
  auto valueOf = [&output](const std::string& label) {
    const size_t at = output.find(label);
    if (at == std::string::npos) return std::string();
    const size_t end = output.find('\n', at);
    return output.substr(at + label.size(), end - at - label.size());
  };
  const std::string maker = valueOf("Manufacturer: ");
  // The leading "0" makes a missing model parse as 0, where stoul would throw on an empty string.
  // It leaves a decimal number unchanged: 23304 is 0x5B08.
  const unsigned model = static_cast<unsigned>(std::stoul("0" + valueOf("Model: ")));
  char code[16];
  std::snprintf(code, sizeof code, "%s%04X", maker.c_str(), model);
  EXPECT_EQ(code, EdidModelCode(edid.data(), edid.size()));
  EXPECT_EQ("53 cm x 30 cm", valueOf("Maximum image size: "));
  // Eleven bytes end just before byte 11, the high half of the product code.
  EXPECT_EQ("", EdidModelCode(edid.data(), 11));  // too short for the code
}

// The dpi is pixels times 2.54 over centimetres, fraction dropped: 1920 on 53 cm is 92, and 2560
// on 31 cm is 209.75, so 209. Some rows expect a replaced value: 1600x900 on 20x10 cm would be 203
// by 228 but must give 96, and 3840 on 60 cm would be 162 but must give 192.
TEST_F(MonitorDpiTest, EdidSizesGiveDpiAndScale) {
  const struct {
    int width, height, cmWidth, cmHeight;
    UINT dpiX, dpiY;
    double scale;
  } cases[] = {
      {1920, 1080, 53, 30, 92, 91, 1.0},   {1600, 900, 20, 10, 96, 96, 1.0},
      {3840, 2160, 60, 34, 192, 192, 2.0}, {2560, 1440, 31, 17, 209, 215, 2.0},
      {3000, 1800, 40, 24, 190, 190, 2.0}, {3840, 1900, 60, 30, 192, 160, 1.75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << "x" << c.height << " " << c.cmWidth << "x" << c.cmHeight);
    OneMonitor(c.width, c.height, Edid(c.cmWidth, c.cmHeight));
    // A new cache for each row, because sizes are remembered by display name and the rows share
    // one name.
    MonitorSizeCache cache;
    UINT x = 0, y = 0;
    ASSERT_EQ(0, RawDpiForWindow(AllPoints(), false, cache, nullptr, &x, &y));
    EXPECT_EQ(c.dpiX, x);
    EXPECT_EQ(c.dpiY, y);
    EXPECT_EQ(c.scale, ScaleForWindow(AllPoints(), false, cache, nullptr));
  }
}

TEST_F(MonitorDpiTest, UnusableEdidFallsBackToTheSystemAndIsCached) {
  const std::vector<BYTE> full = Edid(53, 30);
  const struct {
    const char* name;
    std::vector<BYTE> edid;
    std::string driver;
  } cases[] = {
      {"zero size", Edid(0, 30), kDriver},
      {"other maker", Edid(53, 30, 0x6E), kDriver},
      {"other driver", Edid(53, 30), "{x}\\0002"},
      {"short block", std::vector<BYTE>(full.begin(), full.begin() + 20), kDriver},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OneMonitor(1920, 1080, c.edid, c.driver);
    MonitorSizeCache cache;
    UINT x = 0, y = 0;
    EXPECT_FALSE(EdidMonitorDpi(reinterpret_cast<HMONITOR>(1), cache, &x, &y));
    // On failure the output is still set, to the default of 96.
    EXPECT_EQ(96u, x);
    ASSERT_EQ(0, RawDpiForWindow(AllPoints(), false, cache, nullptr, &x, &y));
    EXPECT_EQ(120u, x);  // GetDpiForWindow: the effective dpi
    MonitorSize size;
    ASSERT_TRUE(cache.Find("\\\\.\\DISPLAY1", &size));
    // Either form counts as sizeless: a width of -1, or a size in centimetres below 1.
    EXPECT_TRUE(size.width == -1 || size.cmWidth < 1);  // remembered as sizeless
  }
  // A good EDID read later does not change a cached failure.
  OneMonitor(1920, 1080, Edid(0, 30));
  MonitorSizeCache cache;
  UINT x = 0, y = 0;
  EXPECT_FALSE(EdidMonitorDpi(reinterpret_cast<HMONITOR>(1), cache, &x, &y));
  OneMonitor(1920, 1080, Edid(53, 30));
  EXPECT_FALSE(EdidMonitorDpi(reinterpret_cast<HMONITOR>(1), cache, &x, &y));
}

// Removes one entry point after another: GetDpiForWindow gives 120, then GetDpiForMonitor gives
// 110, then there is no source left and the call returns -1 with a dpi of 0.
TEST_F(MonitorDpiTest, WindowDpiFallsBackThroughTheEntryPoints) {
  OneMonitor(1920, 1080, Edid(53, 30));
  MonitorSizeCache cache;
  EntryPoints points = AllPoints();
  UINT x = 0, y = 0;
  // The system scales: the EDID is not asked.
  ASSERT_EQ(0, RawDpiForWindow(points, true, cache, nullptr, &x, &y));
  EXPECT_EQ(120u, x);
  points.getDpiForWindow = nullptr;
  ASSERT_EQ(0, RawDpiForWindow(points, true, cache, nullptr, &x, &y));
  EXPECT_EQ(110u, x);  // raw dpi of the monitor
  // 110 / 96 is about 1.15, and the nearest quarter is 1.25.
  EXPECT_EQ(1.25, ScaleForWindow(points, true, cache, nullptr));
  points.getDpiForMonitor = nullptr;
  EXPECT_EQ(-1, RawDpiForWindow(points, true, cache, nullptr, &x, &y));
  EXPECT_EQ(0u, x);
  EXPECT_EQ(1.0, ScaleForWindow(points, true, cache, nullptr));
}

TEST_F(MonitorDpiTest, MonitorByIndex) {
  OneMonitor(1920, 1080, Edid(53, 30));
  MonitorSizeCache cache;
  EntryPoints points = AllPoints();
  UINT x = 1, y = 1;
  // With one monitor only index 0 is valid; the index past the end and the negative one are both
  // refused.
  EXPECT_EQ(-1, RawDpiForIndex(points, false, cache, 1, &x, &y));
  EXPECT_EQ(-1, RawDpiForIndex(points, false, cache, -1, &x, &y));
  ASSERT_EQ(0, RawDpiForIndex(points, false, cache, 0, &x, &y));
  EXPECT_EQ(92u, x);
  points.getDpiForMonitor = nullptr;
  // Unlike the window lookup, this one reports success with a dpi of 0 when it has no source, so a
  // caller can't rely on the return value alone.
  ASSERT_EQ(0, RawDpiForIndex(points, true, cache, 0, &x, &y));
  EXPECT_EQ(0u, x);
  EXPECT_EQ(0u, y);
}

TEST_F(MonitorDpiTest, MissingEntryPointsAreNull) {
  // Must come before LoadEntryPoints, which does the lookup.
  KelSetMissingEntryPoints({"GetDpiForMonitor", "GetDpiForWindow"});
  EntryPoints points = LoadEntryPoints();
  EXPECT_EQ(nullptr, points.getDpiForMonitor);
  EXPECT_EQ(nullptr, points.setProcessDpiAwareness);  // looked up only after GetDpiForMonitor
  EXPECT_EQ(nullptr, points.getDpiForWindow);
  EXPECT_NE(nullptr, points.setProcessDpiAwarenessContext);
  FreeModules(points);
}

// Globals, because the entry points are plain function pointers and can't carry a counter of their
// own.
int g_contextCalls, g_awarenessCalls;
BOOL RefuseContext(DPI_AWARENESS_CONTEXT context) {
  ++g_contextCalls;
  EXPECT_EQ(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, context);
  return FALSE;
}
BOOL AcceptContext(DPI_AWARENESS_CONTEXT) {
  ++g_contextCalls;
  return TRUE;
}
HRESULT CountAwareness(PROCESS_DPI_AWARENESS value) {
  ++g_awarenessCalls;
  EXPECT_EQ(PROCESS_PER_MONITOR_DPI_AWARE, value);
  // The refusal is deliberate: SetAwareness is still expected to return 0 once this call was made.
  return E_ACCESSDENIED;
}

// The older awareness call is made only when the context call is absent or refuses. The result is
// 1 when there is no awareness call to fall back on.
TEST_F(MonitorDpiTest, AwarenessPrefersTheContextThenFallsBack) {
  const struct {
    SetProcessDpiAwarenessContextFn context;
    SetProcessDpiAwarenessFn awareness;
    int result, contextCalls, awarenessCalls;
  } cases[] = {
      {&AcceptContext, &CountAwareness, 0, 1, 0},
      {&RefuseContext, &CountAwareness, 0, 1, 1},
      {nullptr, &CountAwareness, 0, 0, 1},
      {&RefuseContext, nullptr, 1, 1, 0},
      {nullptr, nullptr, 1, 0, 0},
  };
  for (const auto& c : cases) {
    g_contextCalls = g_awarenessCalls = 0;
    EntryPoints points;
    points.setProcessDpiAwarenessContext = c.context;
    points.setProcessDpiAwareness = c.awareness;
    EXPECT_EQ(c.result, SetAwareness(points));
    EXPECT_EQ(c.contextCalls, g_contextCalls);
    EXPECT_EQ(c.awarenessCalls, g_awarenessCalls);
  }
}

// Rounds to the nearest quarter and clamps to 1 and 2: 108 / 96 is 1.125, halfway, and goes up to
// 1.25. Unequal axes fit their mean: 96 and 144 give 120, so 1.25.
TEST(MonitorScale, StepsOfAQuarterFromOneToTwo) {
  const struct {
    UINT x, y;
    double scale;
  } cases[] = {{96, 96, 1.0},   {0, 0, 1.0},      {120, 120, 1.25}, {108, 108, 1.25},
               {144, 144, 1.5}, {168, 168, 1.75}, {192, 192, 2.0},  {400, 400, 2.0},
               {92, 91, 1.0},   {96, 144, 1.25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(c.scale, Core_GetMonitorScale(c.x, c.y));
  }
}

TEST(MonitorScale, ForcedScaleOverridesTheMonitor) {
  CKelApplicationManager manager;
  CKelDpiChecker checker(&manager);
  UINT x = 0, y = 0;
  EXPECT_EQ(-1, checker.GetForceScale(&x, &y));
  manager.m_pInternal->m_dForceDisplayScale = 1.5;
  EXPECT_EQ(1.5, checker.GetForceScale(&x, &y));
  // The dpi follows from the forced scale: 1.5 times 96 is 144.
  EXPECT_EQ(144u, x);
  EXPECT_EQ(144u, y);
  EXPECT_EQ(1.5, manager.GetMonitorScaleByIndex(0, nullptr, nullptr));
  // A null widget or a null manager gives -1, the same answer as when no scale is forced.
  EXPECT_EQ(-1, checker.GetWidgetImplDpi(nullptr, &x, &y));
  EXPECT_EQ(-1, CKelDpiChecker(nullptr).GetForceScale(nullptr, nullptr));
}

}  // namespace
