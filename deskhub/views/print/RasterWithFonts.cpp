/*
 * Wraps a pictor raster renderer and passes drawing calls on to it, stepping in at two points.
 * Font changes are noted as they arrive, and ResolveFont turns them into a font file just before
 * text is drawn or added to a path. Picture files go through the shared print cache, when there is
 * one, and reach the target as decoded images. Pen, brush, path and transform state lives in the
 * target alone, so those calls are plain forwards that return the target's own code.
 */
#include "print/RasterWithFonts_p.h"

#include "print/PrintPictureCache_p.h"

#include <pictor/Fonts.h>
#include <pictor/Image.h>
#include <pictor/PictorRenderer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Pixels across a metafile picture is rastered to at most, as the raster renderer does.
constexpr double kMaxMetafileWidth = 4096;

// A copy of the picture whose alpha is scaled by `alpha` / 255; null when memory is refused.
NSEditorApi::CKelRef<Aggplus::CImage> Translucent(const Aggplus::CImage& picture, uint8_t alpha) {
  // The kept pictures are shared by later draws, so fading works on a copy. Only the fourth byte
  // of each pixel changes; the other three are copied as they are.
  const uint32_t width = picture.GetWidth(), height = picture.GetHeight();
  // The stride is negative for some row orders, so its size is taken, widened to 64 bits first so
  // that even the lowest 32-bit value has an absolute value.
  const size_t row = size_t(width) * 4, stride = size_t(std::abs(int64_t(picture.GetStride())));
  // A row shorter than 4 bytes a pixel is not the format this loop expects, and copying it would
  // read past its end.
  if (!picture.GetData() || stride < row) return {};
  auto* pixels = new (std::nothrow) uint8_t[row * height];
  if (!pixels) return {};
  // Rows are packed without the source's padding but stay in memory order. That is why Create
  // below is given a stride with the source's sign: the copy keeps the same way up.
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* to = pixels + row * y;
    std::memcpy(to, picture.GetData() + stride * y, row);
    // Adding 127 rounds to the nearest value: 200 at alpha 127 gives (25400 + 127) / 255 = 100,
    // where plain division would give 99.
    for (size_t x = 3; x < row; x += 4) to[x] = uint8_t((to[x] * alpha + 127) / 255);
  }
  auto copy = NSEditorApi::CKelRef<Aggplus::CImage>::Adopt(new Aggplus::CImage());
  copy->Create(pixels, width, height, picture.GetStride() < 0 ? -int32_t(row) : int32_t(row));
  return copy;
}

}  // namespace

// The target is shared through its reference count, while the font manager and the cache are plain
// pointers that must outlive this object. Either may be null: without fonts no name is looked up,
// without a cache the target draws picture files itself.
CRasterWithFonts::CRasterWithFonts(NSPictor::IPictorRenderer* target, NSFonts::IFontManager* fonts,
                                   CPrintPictureCache* pictures)
    : m_pTarget(NSEditorApi::CKelRef<NSPictor::IPictorRenderer>::Share(target)),
      m_pFonts(fonts),
      m_pPictures(pictures) {}

CRasterWithFonts::~CRasterWithFonts() = default;

// Gives the target the font file for the current name and style. The lookup waits until text needs
// it because name, style, path and index arrive in separate calls; a run of changes then costs one
// lookup, and text in an unchanged font costs none.
void CRasterWithFonts::ResolveFont() {
  if (!m_bFontChanged) return;
  // Cleared before the lookup, so a name that finds no file is not searched for again until some
  // font setting is put.
  m_bFontChanged = false;
  std::wstring path = m_sFontPath;
  int index = m_nFaceIndex;
  // A path given by the caller wins over the name. Without a font manager or a name there is
  // nothing to look up, and the empty path is passed on.
  if (path.empty() && m_pFonts && !m_sFontName.empty()) {
    NSFonts::CFontSelectFormat format;
    format.wsName = m_sFontName;
    // Bit 0 of the style is bold and bit 1 italic, so 3 asks for both.
    format.bBold = (m_nFontStyle & 1) != 0;
    format.bItalic = (m_nFontStyle & 2) != 0;
    NSFonts::CFontInfo info;
    if (m_pFonts->GetFontInfoByParams(format, &info) && !info.m_wsFontPath.empty()) {
      path = info.m_wsFontPath;
      // A font file can hold several faces, so the index found belongs with the path found and
      // replaces the caller's index.
      index = info.m_lIndex;
    }
  }
  // Both are put even when nothing was found, since otherwise the target would keep the file of
  // the previous font.
  m_pTarget->put_FontPath(path);
  m_pTarget->put_FontFaceIndex(index);
}

// The name goes to the target at once, which leaves it something to work from when no file is
// found. A path put earlier still takes precedence over the new name until put_FontPath is given
// an empty one.
long CRasterWithFonts::put_FontName(const std::wstring& value) {
  m_sFontName = value;
  m_bFontChanged = true;
  return m_pTarget->put_FontName(value);
}

// Bold and italic can be separate files, so a new style calls for a new lookup just as a new name
// does.
long CRasterWithFonts::put_FontStyle(const long& value) {
  m_nFontStyle = value;
  m_bFontChanged = true;
  return m_pTarget->put_FontStyle(value);
}

// Answers the path the caller put, not the one ResolveFont found, so a caller that saves and
// restores the path does not pin the looked-up file.
long CRasterWithFonts::get_FontPath(std::wstring* value) {
  if (!value) return 1;
  *value = m_sFontPath;
  return 0;
}

// Not forwarded here; the target gets the path from ResolveFont before the next text. An empty
// path hands the choice back to the name.
long CRasterWithFonts::put_FontPath(const std::wstring& value) {
  m_sFontPath = value;
  m_bFontChanged = true;
  return 0;
}

long CRasterWithFonts::get_FontFaceIndex(int* value) {
  if (!value) return 1;
  *value = m_nFaceIndex;
  return 0;
}

// Counts together with an explicit path. When the name lookup finds a file, that file's own index
// is used for the target and this one stays as it was put.
long CRasterWithFonts::put_FontFaceIndex(const int& value) {
  m_nFaceIndex = value;
  m_bFontChanged = true;
  return 0;
}

// As in the other text methods, ResolveFont must run first, or the target would draw with the file
// of the font before.
long CRasterWithFonts::CommandDrawTextCHAR(const long& code, const double& x, const double& y,
                                           const double& w, const double& h) {
  ResolveFont();
  return m_pTarget->CommandDrawTextCHAR(code, x, y, w, h);
}

long CRasterWithFonts::CommandDrawText(const std::wstring& text, const double& x, const double& y,
                                       const double& w, const double& h) {
  ResolveFont();
  return m_pTarget->CommandDrawText(text, x, y, w, h);
}

// A glyph id has meaning only within one font file, so the file must be settled before the id is
// passed on.
long CRasterWithFonts::CommandDrawTextExCHAR(const long& unicode, const long& gid, const double& x,
                                             const double& y, const double& w, const double& h) {
  ResolveFont();
  return m_pTarget->CommandDrawTextExCHAR(unicode, gid, x, y, w, h);
}

// The glyph ids and their count go on unchecked, so the array must hold as many entries as the
// count says.
long CRasterWithFonts::CommandDrawTextEx(const std::wstring& text, const uint32_t* gids,
                                         uint32_t count, const double& x, const double& y,
                                         const double& w, const double& h) {
  ResolveFont();
  return m_pTarget->CommandDrawTextEx(text, gids, count, x, y, w, h);
}

long CRasterWithFonts::CommandDrawTextCHAR2(uint32_t* unicodes, const uint32_t& count,
                                            const uint32_t& gid, const double& x, const double& y,
                                            const double& w, const double& h) {
  ResolveFont();
  return m_pTarget->CommandDrawTextCHAR2(unicodes, count, gid, x, y, w, h);
}

// Text added to a path takes its outlines from the font at this moment, so the font is resolved
// here and not when the path is drawn.
long CRasterWithFonts::PathCommandTextCHAR(const long& code, const double& x, const double& y,
                                           const double& w, const double& h) {
  ResolveFont();
  return m_pTarget->PathCommandTextCHAR(code, x, y, w, h);
}

long CRasterWithFonts::PathCommandText(const std::wstring& text, const double& x, const double& y,
                                       const double& w, const double& h) {
  ResolveFont();
  return m_pTarget->PathCommandText(text, x, y, w, h);
}

long CRasterWithFonts::PathCommandTextExCHAR(const long& unicode, const long& gid, const double& x,
                                             const double& y, const double& w, const double& h) {
  ResolveFont();
  return m_pTarget->PathCommandTextExCHAR(unicode, gid, x, y, w, h);
}

long CRasterWithFonts::PathCommandTextEx(const std::wstring& text, const uint32_t* gids,
                                         uint32_t count, const double& x, const double& y,
                                         const double& w, const double& h) {
  ResolveFont();
  return m_pTarget->PathCommandTextEx(text, gids, count, x, y, w, h);
}

// Draws a picture file through the cache: works out the raster width a metafile would need, gets
// the decoded image and hands it to the target. Returns 1 when there is no picture or no memory
// for a faded copy.
long CRasterWithFonts::DrawImageFromFile(const std::wstring& path, const double& x, const double& y,
                                         const double& w, const double& h,
                                         const unsigned char& alpha) {
  if (!m_pPictures) return m_pTarget->DrawImageFromFile(path, x, y, w, h, alpha);
  // A metafile is rastered at about the size it is drawn at.
  double m11 = 1, m12 = 0;
  // Only the first two matrix values are needed: their length is how much the transform stretches
  // the x direction. A quarter turn, with m11 = 0 and m12 = 1, still gives 1.
  m_pTarget->GetTransform(&m11, &m12, nullptr, nullptr, nullptr, nullptr);
  const double scale = std::hypot(m11, m12);
  // A width of 100 mm at 4 pixels per millimetre under a scale of 2 asks for 800 pixels. The
  // absolute value allows for a negative width, and a scale of 0 or NaN counts as 1.
  const double pixels =
      std::fabs(w) * m_pTarget->GetPixelsPerMillimetre() * (scale > 0 ? scale : 1);
  // Clamped while still a double, because converting a value out of int's range is undefined. NaN
  // would pass through the clamp, so it is caught before.
  const int width = std::isfinite(pixels) ? int(std::clamp(pixels, 1.0, kMaxMetafileWidth)) : 1;
  NSEditorApi::CKelRef<Aggplus::CImage> picture = m_pPictures->Picture(path, width);
  if (!picture) return 1;
  // At full opacity the kept picture is drawn directly, without the cost of a copy.
  if (alpha == 255) return m_pTarget->DrawImage(picture.get(), x, y, w, h);
  NSEditorApi::CKelRef<Aggplus::CImage> faded = Translucent(*picture, alpha);
  return faded ? m_pTarget->DrawImage(faded.get(), x, y, w, h) : 1;
}

// The target's type is reported, so asking for the type does not reveal the wrapper.
long CRasterWithFonts::get_Type(long* type) {
  return m_pTarget->get_Type(type);
}

// The font fields are left alone, so a font put before the new page is still the one ResolveFont
// works with.
long CRasterWithFonts::NewPage() {
  return m_pTarget->NewPage();
}

long CRasterWithFonts::get_Height(double* value) {
  return m_pTarget->get_Height(value);
}

long CRasterWithFonts::put_Height(const double& value) {
  return m_pTarget->put_Height(value);
}

long CRasterWithFonts::get_Width(double* value) {
  return m_pTarget->get_Width(value);
}

// No page size is kept here. DrawImageFromFile asks the target for its pixels per millimetre on
// each call, so it picks up a changed scale without further work.
long CRasterWithFonts::put_Width(const double& value) {
  return m_pTarget->put_Width(value);
}

long CRasterWithFonts::get_DpiX(double* value) {
  return m_pTarget->get_DpiX(value);
}

long CRasterWithFonts::get_DpiY(double* value) {
  return m_pTarget->get_DpiY(value);
}

long CRasterWithFonts::get_PenColor(long* value) {
  return m_pTarget->get_PenColor(value);
}

long CRasterWithFonts::put_PenColor(const long& value) {
  return m_pTarget->put_PenColor(value);
}

long CRasterWithFonts::get_PenAlpha(long* value) {
  return m_pTarget->get_PenAlpha(value);
}

long CRasterWithFonts::put_PenAlpha(const long& value) {
  return m_pTarget->put_PenAlpha(value);
}

long CRasterWithFonts::get_PenSize(double* value) {
  return m_pTarget->get_PenSize(value);
}

long CRasterWithFonts::put_PenSize(const double& value) {
  return m_pTarget->put_PenSize(value);
}

long CRasterWithFonts::get_PenDashStyle(unsigned char* value) {
  return m_pTarget->get_PenDashStyle(value);
}

long CRasterWithFonts::put_PenDashStyle(const unsigned char& value) {
  return m_pTarget->put_PenDashStyle(value);
}

long CRasterWithFonts::get_PenLineStartCap(unsigned char* value) {
  return m_pTarget->get_PenLineStartCap(value);
}

long CRasterWithFonts::put_PenLineStartCap(const unsigned char& value) {
  return m_pTarget->put_PenLineStartCap(value);
}

long CRasterWithFonts::get_PenLineEndCap(unsigned char* value) {
  return m_pTarget->get_PenLineEndCap(value);
}

long CRasterWithFonts::put_PenLineEndCap(const unsigned char& value) {
  return m_pTarget->put_PenLineEndCap(value);
}

long CRasterWithFonts::get_PenLineJoin(unsigned char* value) {
  return m_pTarget->get_PenLineJoin(value);
}

long CRasterWithFonts::put_PenLineJoin(const unsigned char& value) {
  return m_pTarget->put_PenLineJoin(value);
}

long CRasterWithFonts::get_PenDashOffset(double* value) {
  return m_pTarget->get_PenDashOffset(value);
}

long CRasterWithFonts::put_PenDashOffset(const double& value) {
  return m_pTarget->put_PenDashOffset(value);
}

long CRasterWithFonts::get_PenAlign(long* value) {
  return m_pTarget->get_PenAlign(value);
}

long CRasterWithFonts::put_PenAlign(const long& value) {
  return m_pTarget->put_PenAlign(value);
}

long CRasterWithFonts::get_PenMiterLimit(double* value) {
  return m_pTarget->get_PenMiterLimit(value);
}

long CRasterWithFonts::put_PenMiterLimit(const double& value) {
  return m_pTarget->put_PenMiterLimit(value);
}

// The array is neither copied nor checked here; it must hold as many values as the count says.
long CRasterWithFonts::PenDashPattern(double* pattern, long count) {
  return m_pTarget->PenDashPattern(pattern, count);
}

long CRasterWithFonts::get_BrushType(long* value) {
  return m_pTarget->get_BrushType(value);
}

long CRasterWithFonts::put_BrushType(const long& value) {
  return m_pTarget->put_BrushType(value);
}

long CRasterWithFonts::get_BrushColor1(long* value) {
  return m_pTarget->get_BrushColor1(value);
}

long CRasterWithFonts::put_BrushColor1(const long& value) {
  return m_pTarget->put_BrushColor1(value);
}

long CRasterWithFonts::get_BrushAlpha1(long* value) {
  return m_pTarget->get_BrushAlpha1(value);
}

long CRasterWithFonts::put_BrushAlpha1(const long& value) {
  return m_pTarget->put_BrushAlpha1(value);
}

long CRasterWithFonts::get_BrushColor2(long* value) {
  return m_pTarget->get_BrushColor2(value);
}

long CRasterWithFonts::put_BrushColor2(const long& value) {
  return m_pTarget->put_BrushColor2(value);
}

long CRasterWithFonts::get_BrushAlpha2(long* value) {
  return m_pTarget->get_BrushAlpha2(value);
}

long CRasterWithFonts::put_BrushAlpha2(const long& value) {
  return m_pTarget->put_BrushAlpha2(value);
}

long CRasterWithFonts::get_BrushTexturePath(std::wstring* value) {
  return m_pTarget->get_BrushTexturePath(value);
}

// Texture files do not pass through the picture cache, which serves DrawImageFromFile only.
long CRasterWithFonts::put_BrushTexturePath(const std::wstring& value) {
  return m_pTarget->put_BrushTexturePath(value);
}

long CRasterWithFonts::get_BrushTextureMode(long* value) {
  return m_pTarget->get_BrushTextureMode(value);
}

long CRasterWithFonts::put_BrushTextureMode(const long& value) {
  return m_pTarget->put_BrushTextureMode(value);
}

long CRasterWithFonts::get_BrushTextureAlpha(long* value) {
  return m_pTarget->get_BrushTextureAlpha(value);
}

long CRasterWithFonts::put_BrushTextureAlpha(const long& value) {
  return m_pTarget->put_BrushTextureAlpha(value);
}

long CRasterWithFonts::get_BrushLinearAngle(double* value) {
  return m_pTarget->get_BrushLinearAngle(value);
}

long CRasterWithFonts::put_BrushLinearAngle(const double& value) {
  return m_pTarget->put_BrushLinearAngle(value);
}

long CRasterWithFonts::BrushRect(const int& enabled, const double& left, const double& top,
                                 const double& width, const double& height) {
  return m_pTarget->BrushRect(enabled, left, top, width, height);
}

long CRasterWithFonts::BrushBounds(const double& left, const double& top, const double& width,
                                   const double& height) {
  return m_pTarget->BrushBounds(left, top, width, height);
}

// One count covers both arrays, so they must be equally long.
long CRasterWithFonts::put_BrushGradientColors(long* colors, double* positions, long count) {
  return m_pTarget->put_BrushGradientColors(colors, positions, count);
}

// The target can answer because put_FontName forwards each name at once. Path and index are held
// back until text is drawn, which is why their getters use the fields instead.
long CRasterWithFonts::get_FontName(std::wstring* value) {
  return m_pTarget->get_FontName(value);
}

long CRasterWithFonts::get_FontSize(double* value) {
  return m_pTarget->get_FontSize(value);
}

// Size plays no part in choosing the font file, so it does not mark the font as changed and causes
// no lookup.
long CRasterWithFonts::put_FontSize(const double& value) {
  return m_pTarget->put_FontSize(value);
}

// The style kept here serves only the lookup; put_FontStyle gives the target the same value.
long CRasterWithFonts::get_FontStyle(long* value) {
  return m_pTarget->get_FontStyle(value);
}

long CRasterWithFonts::get_FontStringGID(int* value) {
  return m_pTarget->get_FontStringGID(value);
}

long CRasterWithFonts::put_FontStringGID(const int& value) {
  return m_pTarget->put_FontStringGID(value);
}

long CRasterWithFonts::get_FontCharSpace(double* value) {
  return m_pTarget->get_FontCharSpace(value);
}

// Like the size, spacing leaves the choice of the font file alone.
long CRasterWithFonts::put_FontCharSpace(const double& value) {
  return m_pTarget->put_FontCharSpace(value);
}

// Commands do not save or restore the font fields, so a font put inside one remains in force here
// after EndCommand.
long CRasterWithFonts::BeginCommand(const unsigned long& type) {
  return m_pTarget->BeginCommand(type);
}

long CRasterWithFonts::EndCommand(const unsigned long& type) {
  return m_pTarget->EndCommand(type);
}

// Plain geometry needs no font, so ResolveFont is called by the text methods of the path group
// only.
long CRasterWithFonts::PathCommandMoveTo(const double& x, const double& y) {
  return m_pTarget->PathCommandMoveTo(x, y);
}

long CRasterWithFonts::PathCommandLineTo(const double& x, const double& y) {
  return m_pTarget->PathCommandLineTo(x, y);
}

long CRasterWithFonts::PathCommandLinesTo(double* points, const int& count) {
  return m_pTarget->PathCommandLinesTo(points, count);
}

long CRasterWithFonts::PathCommandCurveTo(const double& x1, const double& y1, const double& x2,
                                          const double& y2, const double& x3, const double& y3) {
  return m_pTarget->PathCommandCurveTo(x1, y1, x2, y2, x3, y3);
}

long CRasterWithFonts::PathCommandCurvesTo(double* points, const int& count) {
  return m_pTarget->PathCommandCurvesTo(points, count);
}

long CRasterWithFonts::PathCommandArcTo(const double& x, const double& y, const double& w,
                                        const double& h, const double& startAngle,
                                        const double& sweepAngle) {
  return m_pTarget->PathCommandArcTo(x, y, w, h, startAngle, sweepAngle);
}

long CRasterWithFonts::PathCommandClose() {
  return m_pTarget->PathCommandClose();
}

long CRasterWithFonts::PathCommandEnd() {
  return m_pTarget->PathCommandEnd();
}

// Nothing is left to resolve at this point: text in the path had its font settled when it was
// added.
long CRasterWithFonts::DrawPath(const long& flags) {
  return m_pTarget->DrawPath(flags);
}

long CRasterWithFonts::PathCommandStart() {
  return m_pTarget->PathCommandStart();
}

long CRasterWithFonts::PathCommandGetCurrentPoint(double* x, double* y) {
  return m_pTarget->PathCommandGetCurrentPoint(x, y);
}

// For images the caller has already decoded. They have no path and so no key in the cache;
// DrawImageFromFile calls the target's method directly and does not come through here.
long CRasterWithFonts::DrawImage(IGrObject* image, const double& x, const double& y,
                                 const double& w, const double& h) {
  return m_pTarget->DrawImage(image, x, y, w, h);
}

long CRasterWithFonts::ReservedOperation() {
  return m_pTarget->ReservedOperation();
}

long CRasterWithFonts::SetCommandParams(double angle, double left, double top, double width,
                                        double height, unsigned long flags) {
  return m_pTarget->SetCommandParams(angle, left, top, width, height, flags);
}

long CRasterWithFonts::SetBaseTransform(const double& m11, const double& m12, const double& m21,
                                        const double& m22, const double& dx, const double& dy) {
  return m_pTarget->SetBaseTransform(m11, m12, m21, m22, dx, dy);
}

// No copy of the matrix is kept. DrawImageFromFile reads it back from the target, so the raster
// width of a metafile follows the latest transform.
long CRasterWithFonts::SetTransform(const double& m11, const double& m12, const double& m21,
                                    const double& m22, const double& dx, const double& dy) {
  return m_pTarget->SetTransform(m11, m12, m21, m22, dx, dy);
}

long CRasterWithFonts::GetTransform(double* m11, double* m12, double* m21, double* m22, double* dx,
                                    double* dy) {
  return m_pTarget->GetTransform(m11, m12, m21, m22, dx, dy);
}

long CRasterWithFonts::ResetTransform() {
  return m_pTarget->ResetTransform();
}

long CRasterWithFonts::get_ClipMode(long* value) {
  return m_pTarget->get_ClipMode(value);
}

long CRasterWithFonts::put_ClipMode(const long& value) {
  return m_pTarget->put_ClipMode(value);
}

long CRasterWithFonts::CommandLong(const long& type, const long& value) {
  return m_pTarget->CommandLong(type, value);
}

long CRasterWithFonts::CommandDouble(const long& type, const double& value) {
  return m_pTarget->CommandDouble(type, value);
}

// Commands are not examined: sending one neither marks the font as changed nor runs ResolveFont. A
// font setting that should take part in the lookup has to come through the font methods.
long CRasterWithFonts::CommandString(const long& type, const std::wstring& value) {
  return m_pTarget->CommandString(type, value);
}

// Text and picture files drawn between this call and its end still go through the font lookup and
// the cache.
long CRasterWithFonts::StartConvertCoordsToIdentity() {
  return m_pTarget->StartConvertCoordsToIdentity();
}

long CRasterWithFonts::EndConvertCoordsToIdentity() {
  return m_pTarget->EndConvertCoordsToIdentity();
}

long CRasterWithFonts::AddHyperlink(const double& x, const double& y, const double& w,
                                    const double& h, const std::wstring& url,
                                    const std::wstring& tooltip) {
  return m_pTarget->AddHyperlink(x, y, w, h, url, tooltip);
}

long CRasterWithFonts::AddLink(const double& x, const double& y, const double& w, const double& h,
                               const double& destX, const double& destY, const int& destPage) {
  return m_pTarget->AddLink(x, y, w, h, destX, destY, destPage);
}

// The description is only passed along by reference and is not kept here after the call.
long CRasterWithFonts::AddFormField(const CFormFieldInfo& info) {
  return m_pTarget->AddFormField(info);
}
