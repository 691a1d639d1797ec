// The unsupported-fill probe: for every fill the drawing interface can ask for, the probe's
// verdict agrees with what the Qt renderer really draws on a picture.
#include <panebridge/QKelPrinterContext.h>
#include <panebridge/QRenderer.h>

#include <pictor/MetafileToRenderer.h>

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include <QImage>

#include <functional>
#include <memory>
#include <string>

namespace {

using NSQRenderer::CQRenderer;

// Runs each brush of one table down two independent paths and holds both to the same expected
// answer. On the first, the checker's player and renderer take the brush, and an int thrown from
// DrawPath means the fill is refused. On the second, a printer context paints the same square on a
// white picture and the middle pixel tells whether anything was drawn. The setters take a player
// rather than a renderer, since gradients are set on the player; this lets both paths run the same
// setter. The last two tests cover a probe reused across brushes and its fixed answers.
struct Fill {
  const char* name;
  // Sets the brush through the player (for the gradients) or its renderer.
  std::function<void(IMetafileToRenderter* player, const std::wstring& texture)> set;
  // Expected of both sides: the probe lets the fill through, and the middle pixel changes.
  bool drawnByQt;
};

const Fill kFills[] = {
    {"solid", [](IMetafileToRenderter* p, auto&) {
       p->GetRenderer()->put_BrushType(c_BrushTypeSolid);
     }, true},
    {"solid at half alpha", [](IMetafileToRenderter* p, auto&) {
       p->GetRenderer()->put_BrushType(c_BrushTypeSolid);
       p->GetRenderer()->put_BrushAlpha1(128);
     }, true},
    {"texture", [](IMetafileToRenderter* p, const std::wstring& texture) {
       p->GetRenderer()->put_BrushType(c_BrushTypeTexture);
       p->GetRenderer()->put_BrushTexturePath(texture);
     }, true},
    {"texture at half alpha", [](IMetafileToRenderter* p, const std::wstring& texture) {
       p->GetRenderer()->put_BrushType(c_BrushTypeTexture);
       p->GetRenderer()->put_BrushTexturePath(texture);
       p->GetRenderer()->put_BrushTextureAlpha(128);
     }, true},
    {"linear gradient", [](IMetafileToRenderter* p, auto&) {
       p->GetRenderer()->put_BrushType(c_BrushTypePathGradient1);
       p->SetLinearGradiant(0, 0, 100, 0);
     }, false},
    {"radial gradient", [](IMetafileToRenderter* p, auto&) {
       p->GetRenderer()->put_BrushType(c_BrushTypePathGradient2);
       p->SetRadialGradiant(50, 50, 0, 50, 50, 50);
     }, false},
    {"path gradient", [](IMetafileToRenderter* p, auto&) {
       // No gradient geometry is given here, so the brush type alone has to decide the verdict.
       p->GetRenderer()->put_BrushType(c_BrushTypePathGradient1);
     }, false},
    {"second path gradient", [](IMetafileToRenderter* p, auto&) {
       p->GetRenderer()->put_BrushType(c_BrushTypePathGradient2);
     }, false},
    {"first hatch", [](IMetafileToRenderter* p, auto&) {
       p->GetRenderer()->put_BrushType(c_BrushTypeHatch1);
     }, false},
    {"last hatch", [](IMetafileToRenderter* p, auto&) {
       // With the row above, this tries the two ends of a run of 54 consecutive type values, not
       // those between.
       p->GetRenderer()->put_BrushType(c_BrushTypeHatch1 + 53);
     }, false},
};

// The square is centred on (50, 50) with its edges 40 units away, so the pixel read there shows
// the fill.
void Square(IRenderer* renderer) {
  renderer->PathCommandStart();
  renderer->PathCommandMoveTo(10, 10);
  renderer->PathCommandLineTo(90, 10);
  renderer->PathCommandLineTo(90, 90);
  renderer->PathCommandLineTo(10, 90);
  renderer->PathCommandClose();
}

// Whether the probe lets a fill with the brush through.
bool ProbePasses(const Fill& fill, long flags, const std::wstring& texture) {
  // A new probe for each call keeps one row's brush from leaking into the next.
  std::unique_ptr<IMetafileToRenderter> probe(CQRenderer::GetChecker());
  IRenderer* renderer = probe->GetRenderer();
  fill.set(probe.get(), texture);
  Square(renderer);
  try {
    // The refusal is expected here, not while the brush is being set. Any other int also counts as
    // refused but fails the test.
    renderer->DrawPath(flags);
  } catch (int code) {
    EXPECT_EQ(code, 21);
    return false;
  }
  return true;
}

// Whether the Qt renderer, given the same brush, paints the square's middle.
bool QtPaints(const Fill& fill, const std::wstring& texture) {
  QImage image(100, 100, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QKelPrinterContext context(static_cast<QPaintDevice*>(&image));
  EXPECT_TRUE(context.BeginPaint());
  auto* renderer = static_cast<IRenderer*>(context.GetNativeRenderer());
  // A 100 x 100 page on 100 x 100 pixels makes one unit one pixel, so (50, 50) is the square's
  // middle.
  renderer->put_Width(100);
  renderer->put_Height(100);
  // Red, set before the row's setter because the solid rows choose no colour. At alpha 128 over
  // white it gives about (255, 127, 127), still not white.
  renderer->put_BrushColor1(0x0000FF);
  IMetafileToRenderter player(renderer);
  fill.set(&player, texture);
  Square(renderer);
  renderer->DrawPath(c_nWindingFillMode);
  renderer->Release();
  context.EndPaint();
  return image.pixelColor(50, 50) != QColor(Qt::white);
}

TEST(UnsupportedFillProbe, EveryFillIsPassedExactlyWhenTheQtRendererDrawsIt) {
  kel_test::TempFolder folder;
  QImage picture(4, 4, QImage::Format_ARGB32);
  // Any colour but white would do: a white texture would look like an unpainted square.
  picture.fill(Qt::darkGreen);
  const std::string path = folder.Path().string() + "/texture.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(path)));
  const std::wstring texture(path.begin(), path.end());

  for (const Fill& fill : kFills) {
    SCOPED_TRACE(fill.name);
    EXPECT_EQ(ProbePasses(fill, c_nWindingFillMode, texture), fill.drawnByQt);
    // A stroke beside the fill must not rescue a refused brush.
    EXPECT_EQ(ProbePasses(fill, c_nEvenOddFillMode | c_nStroke, texture), fill.drawnByQt);
    // Strokes never need a fill brush.
    EXPECT_TRUE(ProbePasses(fill, c_nStroke, texture));
    EXPECT_EQ(QtPaints(fill, texture), fill.drawnByQt);
  }
}

TEST(UnsupportedFillProbe, ASolidBrushAfterAGradientPassesAgain) {
  std::unique_ptr<IMetafileToRenderter> probe(CQRenderer::GetChecker());
  IRenderer* renderer = probe->GetRenderer();
  // The gradient call alone, with no brush type put, must be enough for a refusal. No path is
  // built, so the verdict rests on brush and flags.
  probe->SetLinearGradiant(0, 0, 1, 1);
  EXPECT_THROW(renderer->DrawPath(c_nWindingFillMode), int);
  renderer->put_BrushType(c_BrushTypeSolid);
  EXPECT_NO_THROW(renderer->DrawPath(c_nWindingFillMode));
  probe->SetRadialGradiant(0, 0, 0, 1, 1, 1);
  EXPECT_THROW(renderer->DrawPath(c_nEvenOddFillMode), int);
}

TEST(UnsupportedFillProbe, AnswersLikeTheQtRendererAndOpensNoPicture) {
  std::unique_ptr<IMetafileToRenderter> probe(CQRenderer::GetChecker());
  long type = 0;
  EXPECT_EQ(probe->GetRenderer()->get_Type(&type), 0);
  EXPECT_EQ(type, c_nQRenderer);
  EXPECT_EQ(probe->GetImagePath(L"/tmp/picture.png"), L"");
  EXPECT_EQ(probe->GetImagePath(L"media/image1.png"), L"");
}

}  // namespace
