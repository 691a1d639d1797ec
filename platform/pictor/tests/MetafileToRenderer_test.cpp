// The drawing-command player: the calls a file makes, and damaged files refused cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawingCommandWriter.h"
#include "RecordingRenderer.h"
#include "pictor/MetafileToRenderer.h"

namespace {

// The player with the gradient calls recorded too.
class CGradientPlayer : public IMetafileToRenderter {
 public:
  explicit CGradientPlayer(CRecordingRenderer* renderer)
      : IMetafileToRenderter(renderer), m_pRecorder(renderer) {}
  void SetLinearGradiant(const double& x0, const double& y0, const double& x1,
                         const double& y1) override {
    m_pRecorder->m_arrCalls.push_back("linear " + std::to_string(int(x0)) + " " +
                                      std::to_string(int(y0)) + " " + std::to_string(int(x1)) +
                                      " " + std::to_string(int(y1)));
  }
  void SetRadialGradiant(const double&, const double&, const double& r0, const double&,
                         const double&, const double& r1) override {
    m_pRecorder->m_arrCalls.push_back("radial " + std::to_string(int(r0)) + " " +
                                      std::to_string(int(r1)));
  }

 private:
  CRecordingRenderer* m_pRecorder;
};

bool Play(const std::string& data, CRecordingRenderer& renderer) {
  CGradientPlayer player(&renderer);
  return NSWebSuiteBinToPdf::ConvertBufferToRenderer(
      reinterpret_cast<const uint8_t*>(data.data()), data.size(), &player);
}

TEST(DrawingCommands, PlaysPathsAndGradientsInOrder) {
  CDrawingCommandWriter file;
  file.Page(100, 50).Start().MoveTo(1.5, 2).LineTo(-3, 4).CurveTo(1, 2, 3, 4, 5, 6).Close()
      .Draw(c_nStroke).End().LinearBrush(1, 2, 30, 40, 0xFF, 0xFF00)
      .RadialBrush(0, 0, 5, 0, 0, 20, 0, 0);
  CRecordingRenderer renderer;
  ASSERT_TRUE(Play(file.Data(), renderer));
  const std::vector<std::string> expected = {"start", "m 1.5 2", "l -3 4", "c 1 2 3 4 5 6", "h",
                                             "n", "linear 1 2 30 40", "radial 5 20"};
  EXPECT_EQ(renderer.m_arrCalls, expected);
}

TEST(DrawingCommands, DamagedFilesFailAfterTheCommandsBeforeTheFault) {
  CDrawingCommandWriter good;
  good.Start().MoveTo(1, 2);
  struct TCase {
    const char* name;
    std::string data;
    size_t played;  // calls recorded before the fault
  };
  const TCase cases[] = {
      {"empty", "", 0},
      {"wrong magic", "KDC2" + good.Data().substr(4), 0},
      {"unknown command", good.Data() + "\x7f", 2},
      {"operand cut short", good.Data() + std::string("\x12\x01\x00", 3), 2},
      {"curve cut in its last value", good.Data() + CDrawingCommandWriter().CurveTo(1, 2, 3, 4, 5, 6)
                                          .Data().substr(4, 24), 2},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.name);
    CRecordingRenderer renderer;
    EXPECT_FALSE(Play(test.data, renderer));
    EXPECT_EQ(renderer.m_arrCalls.size(), test.played);
  }
  CRecordingRenderer renderer;
  EXPECT_TRUE(Play(good.Data(), renderer));
}

TEST(DrawingCommands, PicturePathsStayInsideTheMediaFolder) {
  CRecordingRenderer renderer;
  IMetafileToRenderter player(&renderer);
  player.SetMediaDirectory(L"/media");
  EXPECT_EQ(player.GetImagePath(L"image1.png"), L"/media/image1.png");
  EXPECT_EQ(player.GetImagePath(L"/abs/pic.png"), L"/abs/pic.png");
  EXPECT_EQ(player.GetImagePath(L"../secret.png"), L"");
  EXPECT_EQ(player.GetImagePath(L"a\\..\\..\\b.png"), L"");
}

}  // namespace
