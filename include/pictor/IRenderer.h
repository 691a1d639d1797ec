// The one drawing interface of the suite. Whatever draws a page (the PDF reader's output
// device, the player of the editors' drawing commands, printing) talks through it to whatever
// produces output (the PDF writer, the SVG writer, the Qt printing renderer).
//
// The order of the virtual operations is fixed: other shared libraries call them through the
// table. Units: millimetres with the origin at the top left and y downwards; font sizes in
// points; colours 0x00BBGGRR; alphas 0..255; angles in degrees. Every operation answers 0 for
// success and 1 for failure, and never throws.
//
// Owner and thread: see IGrObject. The operations with a body here are the defaults a
// renderer may keep.
#pragma once

#include <cstdint>
#include <string>

#include "pictor/IGrObject.h"
#include "pictor/InterfaceExport.h"

class CFormFieldInfo;

// Answers of get_Type.
constexpr long c_nPDFWriter = 1;
constexpr long c_nSVGRendrerer = 3;
constexpr long c_nQRenderer = 19;

// Brackets of BeginCommand and EndCommand.
constexpr unsigned long c_nPageType = 0x0001;
constexpr unsigned long c_nTextType = 0x0002;
constexpr unsigned long c_nPathType = 0x0004;
constexpr unsigned long c_nClipType = 0x0020;
constexpr unsigned long c_nResetClipType = 0x0040;
constexpr unsigned long c_nStrokeTextType = 0x0100;
constexpr unsigned long c_nSimpleGraphicType = 0x0200;

// Flags of DrawPath.
constexpr long c_nStroke = 0x0001;
constexpr long c_nWindingFillMode = 0x0100;
constexpr long c_nEvenOddFillMode = 0x0200;

// Bit of put_ClipMode: the even-odd rule for the next clip.
constexpr long c_nClipRegionTypeEvenOdd = 0x0001;
// Bit of put_ClipMode: the next clip, when it is a rectangle upright on the device, takes
// every device pixel it touches (renderers that draw pixels; others ignore it).
constexpr long c_nClipRegionWholePixels = 0x0002;

// Brush types.
constexpr long c_BrushTypeSolid = 1000;
constexpr long c_BrushTypeTexture = 3008;
constexpr long c_BrushTypeHatch1 = 4009;
constexpr long c_BrushTypePathGradient1 = 8001;
constexpr long c_BrushTypePathGradient2 = 8002;

// Dash style whose pattern is given by PenDashPattern.
constexpr unsigned char c_DashStyleCustom = 5;

class PICTOR_INTERFACE IRenderer : public IGrObject {
 public:
  IRenderer() = default;
  ~IRenderer() override = default;

  virtual long get_Type(long* type) = 0;

  // Pages.
  virtual long NewPage() = 0;
  virtual long get_Height(double* value) = 0;
  virtual long put_Height(const double& value) = 0;
  virtual long get_Width(double* value) = 0;
  virtual long put_Width(const double& value) = 0;
  virtual long get_DpiX(double* value) = 0;
  virtual long get_DpiY(double* value) = 0;

  // Pen.
  virtual long get_PenColor(long* value) = 0;
  virtual long put_PenColor(const long& value) = 0;
  virtual long get_PenAlpha(long* value) = 0;
  virtual long put_PenAlpha(const long& value) = 0;
  virtual long get_PenSize(double* value) = 0;
  virtual long put_PenSize(const double& value) = 0;
  virtual long get_PenDashStyle(unsigned char* value) = 0;
  virtual long put_PenDashStyle(const unsigned char& value) = 0;
  virtual long get_PenLineStartCap(unsigned char* value) = 0;
  virtual long put_PenLineStartCap(const unsigned char& value) = 0;
  virtual long get_PenLineEndCap(unsigned char* value) = 0;
  virtual long put_PenLineEndCap(const unsigned char& value) = 0;
  virtual long get_PenLineJoin(unsigned char* value) = 0;
  virtual long put_PenLineJoin(const unsigned char& value) = 0;
  virtual long get_PenDashOffset(double* value) = 0;
  virtual long put_PenDashOffset(const double& value) = 0;
  virtual long get_PenAlign(long* value) = 0;
  virtual long put_PenAlign(const long& value) = 0;
  virtual long get_PenMiterLimit(double* value) = 0;
  virtual long put_PenMiterLimit(const double& value) = 0;
  // A null pattern or a count of 0 clears it.
  virtual long PenDashPattern(double* pattern, long count) = 0;

  // Brush.
  virtual long get_BrushType(long* value) = 0;
  virtual long put_BrushType(const long& value) = 0;
  virtual long get_BrushColor1(long* value) = 0;
  virtual long put_BrushColor1(const long& value) = 0;
  virtual long get_BrushAlpha1(long* value) = 0;
  virtual long put_BrushAlpha1(const long& value) = 0;
  virtual long get_BrushColor2(long* value) = 0;
  virtual long put_BrushColor2(const long& value) = 0;
  virtual long get_BrushAlpha2(long* value) = 0;
  virtual long put_BrushAlpha2(const long& value) = 0;
  virtual long get_BrushTexturePath(std::wstring* value) = 0;
  virtual long put_BrushTexturePath(const std::wstring& value) = 0;
  virtual long get_BrushTextureMode(long* value) = 0;
  virtual long put_BrushTextureMode(const long& value) = 0;
  virtual long get_BrushTextureAlpha(long* value) = 0;
  virtual long put_BrushTextureAlpha(const long& value) = 0;
  virtual long get_BrushLinearAngle(double* value) = 0;
  virtual long put_BrushLinearAngle(const double& value) = 0;
  virtual long BrushRect(const int& enabled, const double& left, const double& top,
                         const double& width, const double& height) = 0;
  virtual long BrushBounds(const double& left, const double& top, const double& width,
                           const double& height) = 0;
  // Each colour carries its alpha in the high byte; positions run from 0 to 1.
  virtual long put_BrushGradientColors(long* colors, double* positions, long count) = 0;

  // Font.
  virtual long get_FontName(std::wstring* value) = 0;
  virtual long put_FontName(const std::wstring& value) = 0;
  virtual long get_FontPath(std::wstring* value) = 0;
  virtual long put_FontPath(const std::wstring& value) = 0;
  virtual long get_FontSize(double* value) = 0;
  virtual long put_FontSize(const double& value) = 0;
  virtual long get_FontStyle(long* value) = 0;
  virtual long put_FontStyle(const long& value) = 0;
  virtual long get_FontStringGID(int* value) = 0;
  virtual long put_FontStringGID(const int& value) = 0;
  virtual long get_FontCharSpace(double* value) = 0;
  virtual long put_FontCharSpace(const double& value) = 0;
  virtual long get_FontFaceIndex(int* value) = 0;
  virtual long put_FontFaceIndex(const int& value) = 0;

  // Text; (x, y) is the start of the baseline.
  virtual long CommandDrawTextCHAR(const long& code, const double& x, const double& y,
                                   const double& w, const double& h) = 0;
  virtual long CommandDrawText(const std::wstring& text, const double& x, const double& y,
                               const double& w, const double& h) = 0;
  virtual long CommandDrawTextExCHAR(const long& unicode, const long& gid, const double& x,
                                     const double& y, const double& w, const double& h) = 0;
  virtual long CommandDrawTextEx(const std::wstring& text, const uint32_t* gids, uint32_t count,
                                 const double& x, const double& y, const double& w,
                                 const double& h) = 0;
  // Draws the first value (a space without an array) with the glyph index.
  virtual long CommandDrawTextCHAR2(uint32_t* unicodes, const uint32_t& count,
                                    const uint32_t& gid, const double& x, const double& y,
                                    const double& w, const double& h) {
    (void)count;
    const long unicode = unicodes ? static_cast<long>(unicodes[0]) : 32;
    return CommandDrawTextExCHAR(unicode, static_cast<long>(gid), x, y, w, h);
  }

  // Command brackets.
  virtual long BeginCommand(const unsigned long& type) = 0;
  virtual long EndCommand(const unsigned long& type) = 0;

  // Paths.
  virtual long PathCommandMoveTo(const double& x, const double& y) = 0;
  virtual long PathCommandLineTo(const double& x, const double& y) = 0;
  // `count` is the number of doubles; the first pair is the start.
  virtual long PathCommandLinesTo(double* points, const int& count) = 0;
  virtual long PathCommandCurveTo(const double& x1, const double& y1, const double& x2,
                                  const double& y2, const double& x3, const double& y3) = 0;
  virtual long PathCommandCurvesTo(double* points, const int& count) = 0;
  virtual long PathCommandArcTo(const double& x, const double& y, const double& w,
                                const double& h, const double& startAngle,
                                const double& sweepAngle) = 0;
  virtual long PathCommandClose() = 0;
  virtual long PathCommandEnd() = 0;
  virtual long DrawPath(const long& flags) = 0;
  virtual long PathCommandStart() = 0;
  virtual long PathCommandGetCurrentPoint(double* x, double* y) = 0;
  virtual long PathCommandTextCHAR(const long& code, const double& x, const double& y,
                                   const double& w, const double& h) = 0;
  virtual long PathCommandText(const std::wstring& text, const double& x, const double& y,
                               const double& w, const double& h) = 0;
  virtual long PathCommandTextExCHAR(const long& unicode, const long& gid, const double& x,
                                     const double& y, const double& w, const double& h) = 0;
  virtual long PathCommandTextEx(const std::wstring& text, const uint32_t* gids, uint32_t count,
                                 const double& x, const double& y, const double& w,
                                 const double& h) = 0;

  // Images.
  virtual long DrawImage(IGrObject* image, const double& x, const double& y, const double& w,
                         const double& h) = 0;
  virtual long DrawImageFromFile(const std::wstring& path, const double& x, const double& y,
                                 const double& w, const double& h,
                                 const unsigned char& alpha = 255) = 0;

  // Transform: (x, y) maps to (m11 x + m21 y + dx, m12 x + m22 y + dy).
  virtual long ReservedOperation() { return 0; }
  // Rotation and flips of the next object about its rectangle (flag bit 0 mirrors x, bit 1 y).
  virtual long SetCommandParams(double angle, double left, double top, double width,
                                double height, unsigned long flags);
  virtual long SetBaseTransform(const double& m11, const double& m12, const double& m21,
                                const double& m22, const double& dx, const double& dy) {
    (void)m11, (void)m12, (void)m21, (void)m22, (void)dx, (void)dy;
    return 0;
  }
  virtual long SetTransform(const double& m11, const double& m12, const double& m21,
                            const double& m22, const double& dx, const double& dy) = 0;
  virtual long GetTransform(double* m11, double* m12, double* m21, double* m22, double* dx,
                            double* dy) = 0;
  virtual long ResetTransform() = 0;

  // Clip mode: bit 0 picks the even-odd rule for the next clip.
  virtual long get_ClipMode(long* value) = 0;
  virtual long put_ClipMode(const long& value) = 0;

  // Renderer-specific commands and questions.
  virtual long CommandLong(const long& type, const long& value) = 0;
  virtual long CommandDouble(const long& type, const double& value) = 0;
  virtual long CommandString(const long& type, const std::wstring& value) = 0;

  virtual long StartConvertCoordsToIdentity() {
    m_bUseTransformCoordsToIdentity = true;
    return 0;
  }
  virtual long EndConvertCoordsToIdentity() {
    m_bUseTransformCoordsToIdentity = false;
    return 0;
  }

  // Links and form fields; renderers without them keep these.
  virtual long AddHyperlink(const double& x, const double& y, const double& w, const double& h,
                            const std::wstring& url, const std::wstring& tooltip) {
    (void)x, (void)y, (void)w, (void)h, (void)url, (void)tooltip;
    return 0;
  }
  virtual long AddLink(const double& x, const double& y, const double& w, const double& h,
                       const double& destX, const double& destY, const int& destPage) {
    (void)x, (void)y, (void)w, (void)h, (void)destX, (void)destY, (void)destPage;
    return 0;
  }
  virtual long AddFormField(const CFormFieldInfo& info) {
    (void)info;
    return 0;
  }

  bool IsConvertingCoordsToIdentity() const { return m_bUseTransformCoordsToIdentity; }

 protected:
  bool m_bUseTransformCoordsToIdentity = false;
};
