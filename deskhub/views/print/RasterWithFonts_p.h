// Not part of the interface: pictor's raster renderer drawing with the fonts of a font
// manager and the pictures of a print job. On its own the raster renderer matches a font
// name through fontconfig and decodes a picture at every draw.
//
// Threads: one at a time, with its target (see CPrintData).
#pragma once

#include <deskhub/KelRef.h>
#include <pictor/IRenderer.h>

#include <string>

// Stands in front of a pictor renderer and implements the IRenderer interface, so a caller draws
// as usual while fonts and file pictures take another route. Pen, brush, path, transform and clip
// settings have no copy here and live in the target alone. The font's name, path, style and face
// index are kept here too, because the file to draw from depends on their combination. Font
// setters therefore come before the text calls that rely on them, and m_bFontChanged tells
// ResolveFont whether the target still has to be given a file.
class CPrintPictureCache;
namespace NSFonts {
class IFontManager;
}
namespace NSPictor {
// A declaration is enough for the CKelRef member, as long as the code that takes or releases the
// reference sees the full type.
class IPictorRenderer;
}

// Every operation goes to the target, except that a font named without a file is drawn from
// the file the font manager resolves its name and style to (the target's own match when it
// resolves none), and pictures drawn from files come from the cache.
class CRasterWithFonts : public IRenderer {
 public:
  // Keeps a reference to `target`. `fonts` and `pictures` may be null (the target's own
  // fonts, pictures decoded for each draw); both must outlive the renderer.
  CRasterWithFonts(NSPictor::IPictorRenderer* target, NSFonts::IFontManager* fonts,
                   CPrintPictureCache* pictures);
  // Declared without a body because destroying m_pTarget releases the reference, which needs the
  // complete IPictorRenderer type; files that include this header know it only by name.
  ~CRasterWithFonts() override;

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
  // The pointer carries no length, so count must not exceed the number of doubles it points to.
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
  // One count serves both arrays, and colour i belongs to position i. With a count of 3, both need
  // valid entries at indexes 0 to 2.
  long put_BrushGradientColors(long* colors, double* positions, long count) override;
  long get_FontName(std::wstring* value) override;
  // The name alone does not settle the file: the same name with another style can resolve to a
  // different one, so a later put_FontStyle matters as much as this call.
  long put_FontName(const std::wstring& value) override;
  long get_FontPath(std::wstring* value) override;
  // A path given here names the file outright and takes the choice away from the font manager; an
  // empty path leaves it to name and style.
  long put_FontPath(const std::wstring& value) override;
  long get_FontSize(double* value) override;
  // Size has no field in this class, since it plays no part in which file a name and style resolve
  // to. The same holds for the character spacing and FontStringGID.
  long put_FontSize(const double& value) override;
  long get_FontStyle(long* value) override;
  long put_FontStyle(const long& value) override;
  long get_FontStringGID(int* value) override;
  long put_FontStringGID(const int& value) override;
  long get_FontCharSpace(double* value) override;
  long put_FontCharSpace(const double& value) override;
  long get_FontFaceIndex(int* value) override;
  // A font collection file holds several faces, so a path may not identify a font by itself; the
  // index picks the face within the file.
  long put_FontFaceIndex(const int& value) override;
  long CommandDrawTextCHAR(const long& code, const double& x, const double& y, const double& w,
                           const double& h) override;
  long CommandDrawText(const std::wstring& text, const double& x, const double& y, const double& w,
                       const double& h) override;
  // Glyph ids are numbers inside one particular font file. The same gid drawn from another file,
  // even one of the same family, can give a different shape.
  long CommandDrawTextExCHAR(const long& unicode, const long& gid, const double& x, const double& y,
                             const double& w, const double& h) override;
  // The count is the length of gids, not of text; the two can differ where several characters
  // share a glyph.
  long CommandDrawTextEx(const std::wstring& text, const uint32_t* gids, uint32_t count,
                         const double& x, const double& y, const double& w,
                         const double& h) override;
  // Here the count belongs to unicodes, while there is a single glyph: an "fi" ligature would pass
  // 2 code points and one gid.
  long CommandDrawTextCHAR2(uint32_t* unicodes, const uint32_t& count, const uint32_t& gid,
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
  // Text added to a path takes its outlines from the font file, so the path text calls depend on
  // the resolved font just as the drawing ones do.
  long PathCommandTextCHAR(const long& code, const double& x, const double& y, const double& w,
                           const double& h) override;
  long PathCommandText(const std::wstring& text, const double& x, const double& y, const double& w,
                       const double& h) override;
  long PathCommandTextExCHAR(const long& unicode, const long& gid, const double& x, const double& y,
                             const double& w, const double& h) override;
  long PathCommandTextEx(const std::wstring& text, const uint32_t* gids, uint32_t count,
                         const double& x, const double& y, const double& w,
                         const double& h) override;
  // Receives a picture object rather than a path, so there is no file name to look up in the
  // cache.
  long DrawImage(IGrObject* image, const double& x, const double& y, const double& w,
                 const double& h) override;
  // The path is what lets a picture repeated across the job be recognised, sparing another decode.
  long DrawImageFromFile(const std::wstring& path, const double& x, const double& y,
                         const double& w, const double& h, const unsigned char& alpha) override;
  long ReservedOperation() override;
  long SetCommandParams(double angle, double left, double top, double width, double height,
                        unsigned long flags) override;
  long SetBaseTransform(const double& m11, const double& m12, const double& m21, const double& m22,
                        const double& dx, const double& dy) override;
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
  long StartConvertCoordsToIdentity() override;
  long EndConvertCoordsToIdentity() override;
  long AddHyperlink(const double& x, const double& y, const double& w, const double& h,
                    const std::wstring& url, const std::wstring& tooltip) override;
  long AddLink(const double& x, const double& y, const double& w, const double& h,
               const double& destX, const double& destY, const int& destPage) override;
  long AddFormField(const CFormFieldInfo& info) override;

 private:
  // Hands the target the font file of the present font, once after each change.
  void ResolveFont();

  // A counted reference, so the target stays alive even if its creator lets go first.
  NSEditorApi::CKelRef<NSPictor::IPictorRenderer> m_pTarget;
  // A borrowed pointer that does not keep the manager alive, and null is a valid value, so it
  // needs a test before use.
  NSFonts::IFontManager* m_pFonts;
  // Borrowed and possibly null like m_pFonts; drawing from a file has to work without it.
  CPrintPictureCache* m_pPictures;
  // The font as the caller set it.
  std::wstring m_sFontName;
  // Holds only what the caller asked for. A file found through the font manager must not be stored
  // here, or the next change of name would look like a font with an explicit file and skip the
  // lookup.
  std::wstring m_sFontPath;
  long m_nFontStyle = 0;
  int m_nFaceIndex = 0;
  // Starts true so that the first resolution takes place even before a setter has run. A change to
  // name, path, style or face has to raise it again, or text would continue in the previous file.
  // Ten text calls after one font change need one lookup, not ten.
  bool m_bFontChanged = true;
};
