// NSQRenderer::CQRenderer: the drawing interface over the QPainter of a printer context,
// used when a Qt host prints. It strokes and fills paths with solid colours and picture
// textures, draws text as filled glyph outlines, draws raster pictures and metafiles (WMF and
// EMF, rastered 1000 pixels wide first) and clips. CommandLong type 16 switches the font
// manager's default font (value 1 on, anything else off). It does
// not fill gradients or hatches: the probe made by GetChecker finds pages that need them, and
// the core prints those as rasters.
//
// Coordinates arrive in millimetres; put_Width and put_Height scale them to the device's
// pixels, PrepareBitBlt places the page on the device. Text needs a font manager
// (SetFontsManager or InitFonts); without one the renderer takes one of the installed fonts
// when text first arrives.
//
// Owner: counted (IGrObject), made by QKelPrinterContext::GetNativeRenderer; the context is
// borrowed and must outlive it. Thread: the context's (the GUI thread). Failure: operations
// answer 1 as the interface says; nothing is thrown, a picture that cannot be read is skipped.
#pragma once

#include <deskhub/KelRef.h>
#include <panebridge/PanebridgeExport.h>

#include <pictor/IRenderer.h>
#include <pictor/PathConverter.h>
#include <pictor/Structures.h>

#include <QPainterPath>
#include <QTransform>

class QImage;
class QKelPrinterContext;
class IMetafileToRenderter;
namespace NSFonts {
class IApplicationFonts;
class IFontManager;
}

namespace NSQRenderer {

class PANEBRIDGE_EXPORT CQRenderer : public IRenderer {
 public:
  // CommandLong's type that switches the font manager's default font.
  static constexpr long kCommandUseDefaultFont = 16;

  explicit CQRenderer(QKelPrinterContext* context);
  ~CQRenderer() override;

  // Keeps the manager (with a reference); takes its application fonts when none are kept.
  void SetFontsManager(NSFonts::IFontManager* manager);
  // Keeps the fonts (with a reference) and a new font manager of theirs.
  void InitFonts(NSFonts::IApplicationFonts* fonts);
  void SetUseTextAsPath(const bool& value) { m_bTextAsPath = value; }
  // Places the page on the device: `width` x `height` device pixels at (x, y), turned by a
  // quarter about the page's centre when `angle` (radians) is within a degree of 90 or 270.
  void PrepareBitBlt(const int& sourceX, const int& sourceY, const int& width,
                     const int& height, const double& x, const double& y,
                     const double& pageWidth, const double& pageHeight, const double& angle);
  // Millimetres to device pixels; a change takes effect with the next transform change.
  QTransform& GetCoordTransform() { return m_coordTransform; }
  void GetBaseTransform(double& m11, double& m12, double& m21, double& m22, double& dx,
                        double& dy) const;
  void ResetBaseTransform();
  // The unsupported-fill probe: a player whose renderer throws the int 21 when a path is
  // filled with a brush other than a solid colour or a texture. The caller deletes it.
  static IMetafileToRenderter* GetChecker();

  long get_Type(long* type) override;
  long NewPage() override;
  long get_Height(double* value) override;
  long put_Height(const double& value) override;
  long get_Width(double* value) override;
  long put_Width(const double& value) override;
  long get_DpiX(double* value) override;
  long get_DpiY(double* value) override;

  long get_PenColor(long* value) override;
  long put_PenColor(const long& value) override;
  long get_PenAlpha(long* value) override;
  long put_PenAlpha(const long& value) override;
  long get_PenSize(double* value) override;
  long put_PenSize(const double& value) override;
  long get_PenDashStyle(unsigned char* value) override;
  long put_PenDashStyle(const unsigned char& value) override;
  long get_PenLineStartCap(unsigned char* value) override;
  long put_PenLineStartCap(const unsigned char& value) override;
  long get_PenLineEndCap(unsigned char* value) override;
  long put_PenLineEndCap(const unsigned char& value) override;
  long get_PenLineJoin(unsigned char* value) override;
  long put_PenLineJoin(const unsigned char& value) override;
  long get_PenDashOffset(double* value) override;
  long put_PenDashOffset(const double& value) override;
  long get_PenAlign(long* value) override;
  long put_PenAlign(const long& value) override;
  long get_PenMiterLimit(double* value) override;
  long put_PenMiterLimit(const double& value) override;
  long PenDashPattern(double* pattern, long count) override;

  long get_BrushType(long* value) override;
  long put_BrushType(const long& value) override;
  long get_BrushColor1(long* value) override;
  long put_BrushColor1(const long& value) override;
  long get_BrushAlpha1(long* value) override;
  long put_BrushAlpha1(const long& value) override;
  long get_BrushColor2(long* value) override;
  long put_BrushColor2(const long& value) override;
  long get_BrushAlpha2(long* value) override;
  long put_BrushAlpha2(const long& value) override;
  long get_BrushTexturePath(std::wstring* value) override;
  long put_BrushTexturePath(const std::wstring& value) override;
  long get_BrushTextureMode(long* value) override;
  long put_BrushTextureMode(const long& value) override;
  long get_BrushTextureAlpha(long* value) override;
  long put_BrushTextureAlpha(const long& value) override;
  long get_BrushLinearAngle(double* value) override;
  long put_BrushLinearAngle(const double& value) override;
  long BrushRect(const int& enabled, const double& left, const double& top, const double& width,
                 const double& height) override;
  long BrushBounds(const double& left, const double& top, const double& width,
                   const double& height) override;
  long put_BrushGradientColors(long* colors, double* positions, long count) override;

  long get_FontName(std::wstring* value) override;
  long put_FontName(const std::wstring& value) override;
  long get_FontPath(std::wstring* value) override;
  long put_FontPath(const std::wstring& value) override;
  long get_FontSize(double* value) override;
  long put_FontSize(const double& value) override;
  long get_FontStyle(long* value) override;
  long put_FontStyle(const long& value) override;
  long get_FontStringGID(int* value) override;
  long put_FontStringGID(const int& value) override;
  long get_FontCharSpace(double* value) override;
  long put_FontCharSpace(const double& value) override;
  long get_FontFaceIndex(int* value) override;
  long put_FontFaceIndex(const int& value) override;

  long CommandDrawTextCHAR(const long& code, const double& x, const double& y, const double& w,
                           const double& h) override;
  long CommandDrawText(const std::wstring& text, const double& x, const double& y,
                       const double& w, const double& h) override;
  long CommandDrawTextExCHAR(const long& unicode, const long& gid, const double& x,
                             const double& y, const double& w, const double& h) override;
  long CommandDrawTextEx(const std::wstring& text, const uint32_t* gids, uint32_t count,
                         const double& x, const double& y, const double& w,
                         const double& h) override;

  long BeginCommand(const unsigned long& type) override;
  long EndCommand(const unsigned long& type) override;

  long PathCommandMoveTo(const double& x, const double& y) override;
  long PathCommandLineTo(const double& x, const double& y) override;
  long PathCommandLinesTo(double* points, const int& count) override;
  long PathCommandCurveTo(const double& x1, const double& y1, const double& x2, const double& y2,
                          const double& x3, const double& y3) override;
  long PathCommandCurvesTo(double* points, const int& count) override;
  long PathCommandArcTo(const double& x, const double& y, const double& w, const double& h,
                        const double& startAngle, const double& sweepAngle) override;
  long PathCommandClose() override;
  long PathCommandEnd() override;
  long DrawPath(const long& flags) override;
  long PathCommandStart() override;
  long PathCommandGetCurrentPoint(double* x, double* y) override;
  long PathCommandTextCHAR(const long& code, const double& x, const double& y, const double& w,
                           const double& h) override;
  long PathCommandText(const std::wstring& text, const double& x, const double& y,
                       const double& w, const double& h) override;
  long PathCommandTextExCHAR(const long& unicode, const long& gid, const double& x,
                             const double& y, const double& w, const double& h) override;
  long PathCommandTextEx(const std::wstring& text, const uint32_t* gids, uint32_t count,
                         const double& x, const double& y, const double& w,
                         const double& h) override;

  long DrawImage(IGrObject* image, const double& x, const double& y, const double& w,
                 const double& h) override;
  long DrawImageFromFile(const std::wstring& path, const double& x, const double& y,
                         const double& w, const double& h,
                         const unsigned char& alpha = 255) override;

  long SetCommandParams(double angle, double left, double top, double width, double height,
                        unsigned long flags) override;
  long SetBaseTransform(const double& m11, const double& m12, const double& m21,
                        const double& m22, const double& dx, const double& dy) override;
  long SetTransform(const double& m11, const double& m12, const double& m21, const double& m22,
                    const double& dx, const double& dy) override;
  long GetTransform(double* m11, double* m12, double* m21, double* m22, double* dx,
                    double* dy) override;
  long ResetTransform() override;
  long get_ClipMode(long* value) override;
  long put_ClipMode(const long& value) override;

  long CommandLong(const long& type, const long& value) override;
  long CommandDouble(const long& type, const double& value) override;
  long CommandString(const long& type, const std::wstring& value) override;

 private:
  void ApplyTransform();
  bool SelectFont();
  bool EnsureFontManager();
  void FillPath();
  void FillWithTexture();
  void StrokePath();
  void DrawPicture(const QImage& picture, double x, double y, double w, double h);
  long DrawTextAsPath(const std::wstring& text, const uint32_t* gids, uint32_t count, double x,
                      double y);

  QKelPrinterContext* m_pContext;
  QPainterPath m_path;
  QTransform m_pageTransform;
  QTransform m_coordTransform;
  QTransform m_baseTransform;
  QTransform m_transform;
  QTransform m_appliedTransform;
  NSStructures::CPen m_pen;
  NSStructures::CBrush m_brush;
  NSEditorApi::CKelRef<NSFonts::IApplicationFonts> m_pFonts;
  NSEditorApi::CKelRef<NSFonts::IFontManager> m_pFontManager;
  bool m_bTextAsPath = true;
  NSStructures::CFont m_font;
  NSStructures::CFont m_selectedFont;
  Aggplus::CPictorPathSimpleConverter m_converter;
  double m_dWidth = 0;   // millimetres
  double m_dHeight = 0;  // millimetres
  int m_nDeviceWidth = 0;
  int m_nDeviceHeight = 0;
  unsigned long m_nCommand = 0;
  long m_nClipMode = 0;
};

}  // namespace NSQRenderer
