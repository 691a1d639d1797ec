// NSMarkpaint::CKELSVGWriter: an IRenderer (type 3) that writes what is drawn on it as an
// SVG 1.1 document. Paths become <path> elements with inline styles (solid fills, strokes,
// one fixed dash pattern, hatch fills as <pattern> tiles of pictor's hatch PNGs), clips
// become <clipPath> definitions, each written once with a group opened for it until the
// clip reset (several clips intersect as nested groups), and text becomes filled glyph
// outlines through the font manager. Coordinates are written in hundredths of a
// millimetre: the viewBox is the page's millimetres times 100.
//
// What it cannot express stops it for good: an image, a texture fill or brush types 2006
// and 2007; the document then holds what was drawn before. So does a body grown past the
// bound SetMaxLength sets (IsOverflowed tells).
//
// Owner: counted (IGrObject, 1 at construction); the font manager gets one added
// reference while held. Threads: one thread at a time. Failure: operations answer 0 and
// never throw; SaveFile answers 1 when the document did not reach the file whole (then an
// old file of that name is left as it was); text without a font manager draws nothing.
#pragma once

#include <pictor/IRenderer.h>

#include <cstddef>
#include <memory>
#include <string>

namespace NSFonts {
class IFontManager;
}

namespace NSMarkpaint {

class CKELSVGWriterPrivate;

class CKELSVGWriter : public IRenderer {
 public:
  // With `ownFontManager` the writer makes a font manager over the installed fonts.
  explicit CKELSVGWriter(bool ownFontManager = false);
  ~CKELSVGWriter() override;

  // A null manager is ignored; otherwise the held one is released and this one kept.
  void SetFontManager(NSFonts::IFontManager* manager);
  // Writes the head, the body drawn so far and the end tag as UTF-8, replacing the file as a
  // whole (tessel/FileReplace.h); a second save writes the same document again. 0 when the
  // file holds the document, 1 when it could not be written (an old file stays as it was).
  long SaveFile(const std::wstring& path);
  // The document SaveFile writes.
  std::wstring GetDocument() const;
  // Drawing stops once the body holds more than `chars` characters (0: no bound).
  void SetMaxLength(size_t chars);
  bool IsOverflowed() const;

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
                         const double& w, const double& h, const unsigned char& alpha) override;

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
  std::unique_ptr<CKELSVGWriterPrivate> m_internal;
};

}  // namespace NSMarkpaint
