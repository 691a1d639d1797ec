// The SVG writer's records: page, pen, brush, font, transform and clip mode.
#include "docservices/svg/SvgWriter.h"

#include "docservices/svg/SvgWriter_p.h"

#include <pictor/Fonts.h>

namespace NSMarkpaint {

namespace {

// Serves the getters: T comes from the caller's pointer, so the stored value is converted to the
// interface's type. A null pointer is skipped and still answers 0.
template <typename T, typename V>
long Get(T* out, const V& value) {
  if (out) *out = static_cast<T>(value);
  return 0;
}

// Serves the setters: it stores the value without a range check and writes nothing to the
// document.
template <typename T, typename V>
long Put(T* field, const V& value) {
  *field = static_cast<T>(value);
  return 0;
}

}  // namespace

CKELSVGWriter::CKELSVGWriter(bool ownFontManager)
    : m_internal(std::make_unique<CKELSVGWriterPrivate>()) {
  // The converter gets a plain pointer to this writer; it is part of m_internal, so it goes away
  // with the writer.
  m_internal->Converter.SetRenderer(this);
  if (ownFontManager) {
    auto fonts = NSEditorApi::CKelRef<NSFonts::IApplicationFonts>::Adopt(
        NSFonts::NSApplicationFontsWorker::Create());
    // Without the application fonts the manager stays empty, and the converter is handed that
    // empty pointer below.
    if (fonts) m_internal->FontManager.Reset(fonts->GenerateFontManager());
    m_internal->Converter.SetFontManager(m_internal->FontManager.get());
  }
}

// Defaulted here and not in the header, because unique_ptr needs the complete CKELSVGWriterPrivate
// to delete it.
CKELSVGWriter::~CKELSVGWriter() = default;

void CKELSVGWriter::SetFontManager(NSFonts::IFontManager* manager) {
  if (!manager) return;
  m_internal->FontManager = NSEditorApi::CKelRef<NSFonts::IFontManager>::Share(manager);
  // The converter holds its own pointer to the manager, so it has to be changed together with the
  // reference above.
  m_internal->Converter.SetFontManager(manager);
  // Cleared on every call with a manager, even when it is the same one again.
  m_internal->HasInstantFont = false;
}

long CKELSVGWriter::get_Type(long* type) {
  // Unlike the getters that go through Get, a null pointer answers 1 here.
  if (!type) return 1;
  *type = c_nSVGRendrerer;
  return 0;
}
// Nothing is reset: page size, pen, brush, font, transform and clip mode all carry on.
long CKELSVGWriter::NewPage() { return 0; }
long CKELSVGWriter::get_Height(double* v) { return Get(v, m_internal->Height); }
long CKELSVGWriter::put_Height(const double& v) { return Put(&m_internal->Height, v); }
long CKELSVGWriter::get_Width(double* v) { return Get(v, m_internal->Width); }
long CKELSVGWriter::put_Width(const double& v) { return Put(&m_internal->Width, v); }
// Both resolutions are a fixed 72, whatever the page size or the transform.
long CKELSVGWriter::get_DpiX(double* v) { return Get(v, 72.0); }
long CKELSVGWriter::get_DpiY(double* v) { return Get(v, 72.0); }

long CKELSVGWriter::get_PenColor(long* v) { return Get(v, m_internal->Pen.Color); }
long CKELSVGWriter::put_PenColor(const long& v) { return Put(&m_internal->Pen.Color, v); }
long CKELSVGWriter::get_PenAlpha(long* v) { return Get(v, m_internal->Pen.Alpha); }
long CKELSVGWriter::put_PenAlpha(const long& v) { return Put(&m_internal->Pen.Alpha, v); }
long CKELSVGWriter::get_PenSize(double* v) { return Get(v, m_internal->Pen.Size); }
long CKELSVGWriter::put_PenSize(const double& v) { return Put(&m_internal->Pen.Size, v); }
long CKELSVGWriter::get_PenDashStyle(unsigned char* v) { return Get(v, m_internal->Pen.DashStyle); }
long CKELSVGWriter::put_PenDashStyle(const unsigned char& v) {
  return Put(&m_internal->Pen.DashStyle, v);
}
long CKELSVGWriter::get_PenLineStartCap(unsigned char* v) {
  return Get(v, m_internal->Pen.LineStartCap);
}
long CKELSVGWriter::put_PenLineStartCap(const unsigned char& v) {
  return Put(&m_internal->Pen.LineStartCap, v);
}
long CKELSVGWriter::get_PenLineEndCap(unsigned char* v) {
  return Get(v, m_internal->Pen.LineEndCap);
}
long CKELSVGWriter::put_PenLineEndCap(const unsigned char& v) {
  return Put(&m_internal->Pen.LineEndCap, v);
}
long CKELSVGWriter::get_PenLineJoin(unsigned char* v) { return Get(v, m_internal->Pen.LineJoin); }
long CKELSVGWriter::put_PenLineJoin(const unsigned char& v) {
  return Put(&m_internal->Pen.LineJoin, v);
}
long CKELSVGWriter::get_PenDashOffset(double* v) { return Get(v, m_internal->Pen.DashOffset); }
long CKELSVGWriter::put_PenDashOffset(const double& v) {
  return Put(&m_internal->Pen.DashOffset, v);
}
long CKELSVGWriter::get_PenAlign(long* v) { return Get(v, m_internal->Pen.Align); }
long CKELSVGWriter::put_PenAlign(const long& v) { return Put(&m_internal->Pen.Align, v); }
long CKELSVGWriter::get_PenMiterLimit(double* v) { return Get(v, m_internal->Pen.MiterLimit); }
long CKELSVGWriter::put_PenMiterLimit(const double& v) {
  return Put(&m_internal->Pen.MiterLimit, v);
}
long CKELSVGWriter::PenDashPattern(double* pattern, long count) {
  // A null pattern keeps the former one, while a real pointer with a count of 0 or less clears it.
  if (!pattern) return 0;
  // The values are copied, so the caller may drop its array. A count of 3 takes three values; a
  // count of -1 makes the range empty instead of running it backwards.
  m_internal->Pen.DashPattern.assign(pattern, pattern + (count > 0 ? count : 0));
  return 0;
}

// Any type is accepted and only recorded here, including those the writer cannot draw.
long CKELSVGWriter::get_BrushType(long* v) { return Get(v, m_internal->Brush.Type); }
long CKELSVGWriter::put_BrushType(const long& v) { return Put(&m_internal->Brush.Type, v); }
long CKELSVGWriter::get_BrushColor1(long* v) { return Get(v, m_internal->Brush.Color1); }
long CKELSVGWriter::put_BrushColor1(const long& v) { return Put(&m_internal->Brush.Color1, v); }
long CKELSVGWriter::get_BrushAlpha1(long* v) { return Get(v, m_internal->Brush.Alpha1); }
long CKELSVGWriter::put_BrushAlpha1(const long& v) { return Put(&m_internal->Brush.Alpha1, v); }
long CKELSVGWriter::get_BrushColor2(long* v) { return Get(v, m_internal->Brush.Color2); }
long CKELSVGWriter::put_BrushColor2(const long& v) { return Put(&m_internal->Brush.Color2, v); }
long CKELSVGWriter::get_BrushAlpha2(long* v) { return Get(v, m_internal->Brush.Alpha2); }
long CKELSVGWriter::put_BrushAlpha2(const long& v) { return Put(&m_internal->Brush.Alpha2, v); }
// The cast in Get copies the string, so the caller's text does not follow later changes to the
// brush.
long CKELSVGWriter::get_BrushTexturePath(std::wstring* v) {
  return Get(v, m_internal->Brush.TexturePath);
}
long CKELSVGWriter::put_BrushTexturePath(const std::wstring& v) {
  return Put(&m_internal->Brush.TexturePath, v);
}
long CKELSVGWriter::get_BrushTextureMode(long* v) { return Get(v, m_internal->Brush.TextureMode); }
long CKELSVGWriter::put_BrushTextureMode(const long& v) {
  return Put(&m_internal->Brush.TextureMode, v);
}
long CKELSVGWriter::get_BrushTextureAlpha(long* v) {
  return Get(v, m_internal->Brush.TextureAlpha);
}
long CKELSVGWriter::put_BrushTextureAlpha(const long& v) {
  return Put(&m_internal->Brush.TextureAlpha, v);
}
long CKELSVGWriter::get_BrushLinearAngle(double* v) {
  return Get(v, m_internal->Brush.LinearAngle);
}
long CKELSVGWriter::put_BrushLinearAngle(const double& v) {
  return Put(&m_internal->Brush.LinearAngle, v);
}
// The rectangle is stored even when enabled is 0, so the numbers replace the former ones either
// way.
long CKELSVGWriter::BrushRect(const int& enabled, const double& left, const double& top,
                              const double& width, const double& height) {
  CSvgBrush& b = m_internal->Brush;
  b.RectEnabled = enabled, b.RectLeft = left, b.RectTop = top;
  b.RectWidth = width, b.RectHeight = height;
  return 0;
}
// The bounds are ignored with an answer of 0; the rectangle from BrushRect stays as it was.
long CKELSVGWriter::BrushBounds(const double&, const double&, const double&, const double&) {
  return 0;
}
// The arrays are not read, and Color1 and Color2 keep their values.
long CKELSVGWriter::put_BrushGradientColors(long*, double*, long) { return 0; }

// Each font field is set on its own: a new path keeps the former name and face index until those
// are set too.
long CKELSVGWriter::get_FontName(std::wstring* v) { return Get(v, m_internal->Font.Name); }
long CKELSVGWriter::put_FontName(const std::wstring& v) { return Put(&m_internal->Font.Name, v); }
long CKELSVGWriter::get_FontPath(std::wstring* v) { return Get(v, m_internal->Font.Path); }
long CKELSVGWriter::put_FontPath(const std::wstring& v) { return Put(&m_internal->Font.Path, v); }
long CKELSVGWriter::get_FontSize(double* v) { return Get(v, m_internal->Font.Size); }
long CKELSVGWriter::put_FontSize(const double& v) { return Put(&m_internal->Font.Size, v); }
long CKELSVGWriter::get_FontStyle(long* v) {
  const CSvgFont& f = m_internal->Font;
  // Packs the style into one number: bit 0 bold, bit 1 italic, bits 2 to 6 underline, bit 7
  // strikeout. Bold with underline 3 and strikeout gives 1 + 12 + 128 = 141.
  return Get(v, long(f.Bold & 1) | long(f.Italic & 1) << 1 | long(f.Underline & 0x1F) << 2 |
                    long(f.Strikeout & 1) << 7);
}
// The reverse of get_FontStyle, so shifts and masks must match there. 141 gives bold 1, italic 0,
// underline 35 & 0x1F = 3 and strikeout 1. Bits above 7 are dropped: a later get answers v & 0xFF.
long CKELSVGWriter::put_FontStyle(const long& v) {
  CSvgFont& f = m_internal->Font;
  f.Bold = int(v & 1);
  f.Italic = int((v >> 1) & 1);
  f.Underline = static_cast<unsigned char>((v >> 2) & 0x1F);
  f.Strikeout = static_cast<unsigned char>((v >> 7) & 1);
  return 0;
}
long CKELSVGWriter::get_FontStringGID(int* v) { return Get(v, m_internal->Font.StringGID); }
long CKELSVGWriter::put_FontStringGID(const int& v) {
  return Put(&m_internal->Font.StringGID, v);
}
long CKELSVGWriter::get_FontCharSpace(double* v) { return Get(v, m_internal->Font.CharSpace); }
long CKELSVGWriter::put_FontCharSpace(const double& v) {
  return Put(&m_internal->Font.CharSpace, v);
}
long CKELSVGWriter::get_FontFaceIndex(int* v) { return Get(v, m_internal->Font.FaceIndex); }
long CKELSVGWriter::put_FontFaceIndex(const int& v) {
  return Put(&m_internal->Font.FaceIndex, v);
}

long CKELSVGWriter::SetTransform(const double& m11, const double& m12, const double& m21,
                                 const double& m22, const double& dx, const double& dy) {
  // The arguments are references, so they are gathered before the copy; one that refers into the
  // stored transform is read before it is overwritten.
  const double values[6] = {m11, m12, m21, m22, dx, dy};
  // Replaces the stored transform and does not multiply with it.
  std::copy(values, values + 6, m_internal->Transform);
  return 0;
}
long CKELSVGWriter::GetTransform(double* m11, double* m12, double* m21, double* m22, double* dx,
                                 double* dy) {
  const double* t = m_internal->Transform;
  // The indexes follow the order SetTransform stores. Each pointer may be null, so a caller can
  // ask for dx and dy alone.
  Get(m11, t[0]), Get(m12, t[1]), Get(m21, t[2]), Get(m22, t[3]), Get(dx, t[4]), Get(dy, t[5]);
  return 0;
}
// The identity: m11 and m22 are 1, the rest 0.
long CKELSVGWriter::ResetTransform() { return SetTransform(1, 0, 0, 1, 0, 0); }

long CKELSVGWriter::get_ClipMode(long* v) { return Get(v, m_internal->ClipMode); }
// Recording the mode neither opens a clip group nor ends one.
long CKELSVGWriter::put_ClipMode(const long& v) { return Put(&m_internal->ClipMode, v); }

// These commands are accepted and ignored, so the answer of 0 does not tell a caller that anything
// took effect.
long CKELSVGWriter::CommandLong(const long&, const long&) { return 0; }
long CKELSVGWriter::CommandDouble(const long&, const double&) { return 0; }
long CKELSVGWriter::CommandString(const long&, const std::wstring&) { return 0; }

}  // namespace NSMarkpaint
