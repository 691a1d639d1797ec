#include "pictor/MetafileToRenderer.h"

#include <tessel/StringExt.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pictor/FormFieldInfo.h"
#include "pictor/Image.h"
#include "pictor/Jbig2.h"

namespace {

// Reads the operands of one command; a read past the end marks the reader failed and
// answers 0, so a cut command is noticed once it is read whole.
class CCommandReader {
 public:
  CCommandReader(const uint8_t* data, size_t length) : m_pData(data), m_nLength(length) {}

  bool AtEnd() const { return m_nPos >= m_nLength; }
  bool Failed() const { return m_bFailed; }
  uint8_t Byte() {
    if (m_nPos + 1 > m_nLength) return Fail();
    return m_pData[m_nPos++];
  }
  uint32_t UInt32() {
    if (m_nPos + 4 > m_nLength) return Fail();
    const uint8_t* p = m_pData + m_nPos;
    m_nPos += 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  // Lengths in thousandths of a millimetre.
  double Length() { return static_cast<int32_t>(UInt32()) / 1000.0; }
  // Matrix factors in hundred-thousandths.
  double Factor() { return static_cast<int32_t>(UInt32()) / 100000.0; }
  // Colours in the renderer's order, 0x00BBGGRR.
  long Color() { return static_cast<long>(UInt32() & 0xFFFFFF); }
  // A byte count and that many bytes of UTF-8; a count beyond the data fails.
  std::wstring Text() {
    const uint32_t count = UInt32();
    if (m_bFailed) return std::wstring();
    if (count > m_nLength - m_nPos) {
      Fail();
      return std::wstring();
    }
    const char* bytes = reinterpret_cast<const char*>(m_pData + m_nPos);
    m_nPos += count;
    return NSStringExt::Utf8ToWide(bytes, count);
  }
  // The bytes left: a bound for counts that announce that many operands to come.
  size_t Left() const { return m_nLength - m_nPos; }
  // Marks the command cut short, as a read past the end does.
  void Refuse() { Fail(); }

 private:
  uint8_t Fail() {
    m_bFailed = true;
    m_nPos = m_nLength;
    return 0;
  }
  const uint8_t* m_pData;
  size_t m_nLength;
  size_t m_nPos = 0;
  bool m_bFailed = false;
};

// The commands' gradient colours carry no alpha: their stops are opaque, and the renderer
// reads a stop's alpha from its colour's top byte.
void PlayGradientColors(IRenderer* renderer, long first, long second) {
  const long opaque = 0xFFL << 24;
  long colors[2] = {first | opaque, second | opaque};
  double positions[2] = {0, 1};
  renderer->put_BrushGradientColors(colors, positions, 2);
}

// A rectangle of four lengths: x, y, width, height.
struct CRect {
  double x, y, w, h;
};

CRect ReadRect(CCommandReader& in) {
  CRect rect;
  rect.x = in.Length();
  rect.y = in.Length();
  rect.w = in.Length();
  rect.h = in.Length();
  return rect;
}

// 0x00BBGGRR, as commands carry colours, to the field record's 0xRRGGBB.
uint32_t FieldColor(long bgr) {
  const uint32_t value = static_cast<uint32_t>(bgr);
  return (value & 0xFF) << 16 | (value & 0xFF00) | (value >> 16 & 0xFF);
}

void PlayFont(CCommandReader& in, IRenderer* r) {
  const double size = in.Factor();
  const long style = static_cast<long>(in.UInt32() & 0xF);
  const std::wstring name = in.Text();
  if (in.Failed()) return;
  r->put_FontName(name);
  r->put_FontSize(size);
  r->put_FontStyle(style);
}

void PlayText(CCommandReader& in, IRenderer* r) {
  const double x = in.Length(), y = in.Length(), w = in.Length(), h = in.Length();
  const std::wstring text = in.Text();
  if (!in.Failed()) r->CommandDrawText(text, x, y, w, h);
}

void PlayPicture(CCommandReader& in, IMetafileToRenderter* player) {
  const CRect at = ReadRect(in);
  const unsigned char alpha = in.Byte();
  const std::wstring name = in.Text();
  if (in.Failed()) return;
  const std::wstring path = player->GetImagePath(name);
  if (!path.empty()) player->GetRenderer()->DrawImageFromFile(path, at.x, at.y, at.w, at.h, alpha);
}

void PlayTexture(CCommandReader& in, IMetafileToRenderter* player) {
  const long mode = static_cast<long>(in.UInt32() & 1);
  const long alpha = in.Byte();
  const CRect rect = ReadRect(in);
  const std::wstring name = in.Text();
  if (in.Failed()) return;
  IRenderer* r = player->GetRenderer();
  r->put_BrushType(c_BrushTypeTexture);
  // A name that climbs out of the media folder leaves no picture: the fill stays as it was.
  r->put_BrushTexturePath(player->GetImagePath(name));
  r->put_BrushTextureMode(mode);
  r->put_BrushTextureAlpha(alpha);
  r->BrushRect(rect.w > 0 && rect.h > 0, rect.x, rect.y, rect.w, rect.h);
}

void PlayHatch(CCommandReader& in, IRenderer* r) {
  const long fore = in.Color();
  const long foreAlpha = in.Byte();
  const long back = in.Color();
  const long backAlpha = in.Byte();
  const std::wstring name = in.Text();
  if (in.Failed()) return;
  r->put_BrushType(c_BrushTypeHatch1);
  r->put_BrushColor1(fore);
  r->put_BrushAlpha1(foreAlpha);
  r->put_BrushColor2(back);
  r->put_BrushAlpha2(backAlpha);
  r->put_BrushTexturePath(name);
}

// The current path becomes a clip, intersected with those before it.
void PlayClip(CCommandReader& in, IRenderer* r) {
  const long rule = static_cast<long>(in.UInt32() & c_nClipRegionTypeEvenOdd);
  if (in.Failed()) return;
  r->put_ClipMode(rule);
  r->BeginCommand(c_nClipType);
  r->EndCommand(c_nClipType);
}

void PlayGlyphText(CCommandReader& in, IRenderer* r) {
  const double x = in.Length(), y = in.Length(), w = in.Length(), h = in.Length();
  // Each index takes four bytes: more than the bytes left cannot follow.
  const uint32_t count = in.UInt32();
  if (count > in.Left() / 4) in.Refuse();
  std::vector<uint32_t> glyphs;
  for (uint32_t i = 0; i < count && !in.Failed(); ++i) glyphs.push_back(in.UInt32());
  const std::wstring text = in.Text();
  if (!in.Failed()) r->CommandDrawTextEx(text, glyphs.data(), count, x, y, w, h);
}

void PlayPicture1bpp(CCommandReader& in, IMetafileToRenderter* player) {
  const CRect at = ReadRect(in);
  const uint32_t width = in.UInt32(), height = in.UInt32();
  if (in.Failed()) return;
  const uint64_t rowBytes = (uint64_t(width) + 7) / 8;
  NSImages::CPixJbig2 pix;
  // The rows must be in the file: a size the rest of it cannot hold is cut off.
  if (width == 0 || height == 0 || rowBytes * height > in.Left() || !pix.Create(width, height)) {
    in.Refuse();
    return;
  }
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = pix.GetRow(y);
    for (uint64_t i = 0; i < rowBytes; ++i) row[i] = in.Byte();
  }
  player->DrawImage1bpp(&pix, at.x, at.y, at.w, at.h);
}

void PlayHyperlink(CCommandReader& in, IRenderer* r) {
  const CRect at = ReadRect(in);
  const std::wstring url = in.Text();
  const std::wstring tooltip = in.Text();
  if (!in.Failed()) r->AddHyperlink(at.x, at.y, at.w, at.h, url, tooltip);
}

void PlayLink(CCommandReader& in, IRenderer* r) {
  const CRect at = ReadRect(in);
  const double destX = in.Length(), destY = in.Length();
  const int page = static_cast<int>(in.UInt32() & 0x7FFFFFFF);
  if (!in.Failed()) r->AddLink(at.x, at.y, at.w, at.h, destX, destY, page);
}

void ReadFieldFlags(uint32_t flags, CFormFieldInfo& field) {
  using namespace NSWebSuiteBinToPdf;
  field.required = flags & DrawFieldRequired;
  field.placeholder = flags & DrawFieldPlaceholder;
  field.hasBorder = flags & DrawFieldBorder;
  field.hasBackground = flags & DrawFieldBackground;
  field.multiline = flags & DrawFieldMultiline;
  field.comb = flags & DrawFieldComb;
  field.autoSize = flags & DrawFieldAutoSize;
  field.editable = flags & DrawFieldEditable;
  field.on = flags & DrawFieldOn;
}

// A code point, or U+FFFD for a value that is none (surrogates, beyond U+10FFFF).
uint32_t CodePoint(uint32_t value) {
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
  return value;
}

// Thousandths from 0 to 1000.
int Thousandths(uint32_t value) {
  return std::clamp(static_cast<int32_t>(value), 0, 1000);
}

// The picture a field names, resolved as the picture command resolves its names.
std::wstring FieldPicture(CCommandReader& in, IMetafileToRenderter* player) {
  const std::wstring name = in.Text();
  return name.empty() || in.Failed() ? std::wstring() : player->GetImagePath(name);
}

// What follows the options when the flags announce it: the settings of the field's kind.
// Files without them keep the record's defaults.
void ReadKindSettings(CCommandReader& in, uint32_t flags, IMetafileToRenderter* player,
                      CFormFieldInfo& field) {
  using namespace NSWebSuiteBinToPdf;
  switch (field.kind) {
    case 3:
      field.onSymbol = CodePoint(in.UInt32());
      field.offSymbol = CodePoint(in.UInt32());
      field.onFont = in.Text();
      field.offFont = in.Text();
      return;
    case 4:
      field.proportional = flags & DrawFieldProportional;
      field.keepBorder = flags & DrawFieldKeepBorder;
      field.scaleMode = static_cast<int>(in.UInt32() % 4);
      field.positionX = Thousandths(in.UInt32());
      field.positionY = Thousandths(in.UInt32());
      field.picturePath = FieldPicture(in, player);
      return;
    case 5:
      field.signatureDate = flags & DrawFieldSigningTime;
      field.signatureName = in.Text();
      field.signatureReason = in.Text();
      field.signatureContact = in.Text();
      field.picturePath = FieldPicture(in, player);
      return;
    default:
      return;
  }
}

void PlayFormField(CCommandReader& in, IMetafileToRenderter* player) {
  CFormFieldInfo field;
  field.kind = static_cast<int>(in.UInt32() & 0xFF);
  const CRect at = ReadRect(in);
  field.x = at.x, field.y = at.y, field.w = at.w, field.h = at.h;
  field.baseline = in.Length();
  const uint32_t flags = in.UInt32();
  ReadFieldFlags(flags, field);
  field.maxLength = static_cast<int>(in.UInt32() & 0xFFFF);
  field.alignment = static_cast<int>(in.UInt32() % 3);
  field.borderWidth = in.Length();
  field.borderColor = FieldColor(in.Color());
  field.backgroundColor = FieldColor(in.Color());
  field.name = in.Text();
  field.value = in.Text();
  field.tooltip = in.Text();
  field.groupName = in.Text();
  // Each option takes at least its four-byte count: more than the bytes left cannot follow.
  const uint32_t options = in.UInt32();
  if (options > in.Left() / 4) in.Refuse();
  for (uint32_t i = 0; i < options && !in.Failed(); ++i) field.options.push_back(in.Text());
  if (flags & NSWebSuiteBinToPdf::DrawFieldKindSettings) ReadKindSettings(in, flags, player, field);
  if (!in.Failed()) player->GetRenderer()->AddFormField(field);
}

// One command with its operands; false for an unknown code.
// A page is bracketed as drivers of a renderer bracket it: the renderer finishes a page
// (and writes the links waiting for it) at its EndCommand.
void PlayPage(CCommandReader& in, IRenderer* r, bool& pageOpen) {
  const double width = in.Length(), height = in.Length();
  if (in.Failed()) return;
  if (pageOpen) r->EndCommand(c_nPageType);
  r->NewPage();
  r->put_Width(width);
  r->put_Height(height);
  r->BeginCommand(c_nPageType);
  pageOpen = true;
}

void PlayPen(CCommandReader& in, IRenderer* r) {
  const long color = in.Color();
  const long alpha = in.Byte();
  const double width = in.Length();
  if (in.Failed()) return;
  r->put_PenColor(color);
  r->put_PenAlpha(alpha);
  r->put_PenSize(width);
}

void PlayBrushSolid(CCommandReader& in, IRenderer* r) {
  const long color = in.Color();
  const long alpha = in.Byte();
  if (in.Failed()) return;
  r->put_BrushType(c_BrushTypeSolid);
  r->put_BrushColor1(color);
  r->put_BrushAlpha1(alpha);
}

void PlayBrushLinear(CCommandReader& in, IMetafileToRenderter* player) {
  const double x0 = in.Length(), y0 = in.Length(), x1 = in.Length(), y1 = in.Length();
  const long first = in.Color(), second = in.Color();
  if (in.Failed()) return;
  IRenderer* r = player->GetRenderer();
  r->put_BrushType(c_BrushTypePathGradient1);
  PlayGradientColors(r, first, second);
  player->SetLinearGradiant(x0, y0, x1, y1);
}

void PlayBrushRadial(CCommandReader& in, IMetafileToRenderter* player) {
  const double x0 = in.Length(), y0 = in.Length(), r0 = in.Length();
  const double x1 = in.Length(), y1 = in.Length(), r1 = in.Length();
  const long first = in.Color(), second = in.Color();
  if (in.Failed()) return;
  IRenderer* r = player->GetRenderer();
  r->put_BrushType(c_BrushTypePathGradient2);
  PlayGradientColors(r, first, second);
  player->SetRadialGradiant(x0, y0, r0, x1, y1, r1);
}

void PlayTransform(CCommandReader& in, IRenderer* r) {
  const double a = in.Factor(), b = in.Factor(), c = in.Factor(), d = in.Factor();
  const double e = in.Length(), f = in.Length();
  if (!in.Failed()) r->SetTransform(a, b, c, d, e, f);
}

void PlayPathPoint(uint8_t code, CCommandReader& in, IRenderer* r) {
  const double x = in.Length(), y = in.Length();
  if (in.Failed()) return;
  if (code == NSWebSuiteBinToPdf::DrawCmdMoveTo)
    r->PathCommandMoveTo(x, y);
  else
    r->PathCommandLineTo(x, y);
}

void PlayCurveTo(CCommandReader& in, IRenderer* r) {
  double v[6];
  for (double& value : v) value = in.Length();
  if (!in.Failed()) r->PathCommandCurveTo(v[0], v[1], v[2], v[3], v[4], v[5]);
}

void PlayDrawPath(CCommandReader& in, IRenderer* r) {
  const long flags = static_cast<long>(in.UInt32() & (c_nStroke | c_nWindingFillMode | c_nEvenOddFillMode));
  if (!in.Failed()) r->DrawPath(flags);
}

// The pen and brush commands; false for a code of another group.
bool PlayStyleCommand(uint8_t code, CCommandReader& in, IMetafileToRenderter* player) {
  using namespace NSWebSuiteBinToPdf;
  IRenderer* r = player->GetRenderer();
  switch (code) {
    case DrawCmdPen: PlayPen(in, r); return true;
    case DrawCmdBrushSolid: PlayBrushSolid(in, r); return true;
    case DrawCmdBrushLinear: PlayBrushLinear(in, player); return true;
    case DrawCmdBrushRadial: PlayBrushRadial(in, player); return true;
    case DrawCmdBrushTexture: PlayTexture(in, player); return true;
    case DrawCmdBrushHatch: PlayHatch(in, r); return true;
    default: return false;
  }
}

// The path, transform and clip commands; false for a code of another group.
bool PlayPathCommand(uint8_t code, CCommandReader& in, IRenderer* r) {
  using namespace NSWebSuiteBinToPdf;
  switch (code) {
    case DrawCmdTransform: PlayTransform(in, r); return true;
    case DrawCmdPathStart: r->PathCommandStart(); return true;
    case DrawCmdMoveTo:
    case DrawCmdLineTo: PlayPathPoint(code, in, r); return true;
    case DrawCmdCurveTo: PlayCurveTo(in, r); return true;
    case DrawCmdClose: r->PathCommandClose(); return true;
    case DrawCmdDrawPath: PlayDrawPath(in, r); return true;
    case DrawCmdPathEnd: r->PathCommandEnd(); return true;
    case DrawCmdClip: PlayClip(in, r); return true;
    case DrawCmdResetClip:
      r->BeginCommand(c_nResetClipType);
      r->EndCommand(c_nResetClipType);
      return true;
    default: return false;
  }
}

// The page, text, picture, link and field commands; false for a code of another group.
bool PlayContentCommand(uint8_t code, CCommandReader& in, IMetafileToRenderter* player, bool& pageOpen) {
  using namespace NSWebSuiteBinToPdf;
  IRenderer* r = player->GetRenderer();
  switch (code) {
    case DrawCmdPage: PlayPage(in, r, pageOpen); return true;
    case DrawCmdGlyphText: PlayGlyphText(in, r); return true;
    case DrawCmdPicture1bpp: PlayPicture1bpp(in, player); return true;
    case DrawCmdFont: PlayFont(in, r); return true;
    case DrawCmdText: PlayText(in, r); return true;
    case DrawCmdPicture: PlayPicture(in, player); return true;
    case DrawCmdHyperlink: PlayHyperlink(in, r); return true;
    case DrawCmdLink: PlayLink(in, r); return true;
    case DrawCmdFormField: PlayFormField(in, player); return true;
    default: return false;
  }
}

bool PlayCommand(uint8_t code, CCommandReader& in, IMetafileToRenderter* player, bool& pageOpen) {
  return PlayStyleCommand(code, in, player) || PlayPathCommand(code, in, player->GetRenderer()) ||
         PlayContentCommand(code, in, player, pageOpen);
}

bool IsClimbingName(const std::wstring& name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of(L"/\\", start);
    if (end == std::wstring::npos) end = name.size();
    if (name.compare(start, end - start, L"..") == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::wstring IMetafileToRenderter::GetImagePath(const std::wstring& name) {
  if (name.empty() || IsClimbingName(name)) return std::wstring();
  if (name[0] == L'/') return name;
  if (m_sMediaDirectory.empty()) return name;
  return m_sMediaDirectory + L"/" + name;
}

void IMetafileToRenderter::SetLinearGradiant(const double&, const double&, const double&,
                                             const double&) {}

void IMetafileToRenderter::SetRadialGradiant(const double&, const double&, const double&,
                                             const double&, const double&, const double&) {}

void IMetafileToRenderter::InitPicker(NSFonts::IApplicationFonts* fonts) {
  m_pPickerFonts = fonts;
}

void IMetafileToRenderter::InitPicker(const std::wstring&) {}

void IMetafileToRenderter::DrawImage1bpp(NSImages::CPixJbig2* pix, double x, double y, double w,
                                         double h) {
  if (!pix || pix->IsEmpty()) return;
  const uint32_t width = pix->GetWidth(), height = pix->GetHeight();
  auto* pixels = new uint8_t[size_t(width) * height * 4];
  for (uint32_t row = 0; row < height; ++row) {
    uint8_t* out = pixels + size_t(row) * width * 4;
    for (uint32_t column = 0; column < width; ++column, out += 4) {
      const uint8_t shade = pix->GetPixel(column, row) ? 0 : 255;
      out[0] = out[1] = out[2] = shade;
      out[3] = 255;
    }
  }
  Aggplus::CImage image;
  image.Create(pixels, width, height, int32_t(width * 4));
  m_pRenderer->DrawImage(&image, x, y, w, h);
}

namespace NSWebSuiteBinToPdf {

bool ConvertBufferToRenderer(const uint8_t* data, size_t length, IMetafileToRenderter* player) {
  if (!data || !player || !player->GetRenderer()) return false;
  if (length < sizeof(kDrawingCommandsMagic) ||
      std::memcmp(data, kDrawingCommandsMagic, sizeof(kDrawingCommandsMagic)) != 0)
    return false;
  CCommandReader in(data + sizeof(kDrawingCommandsMagic), length - sizeof(kDrawingCommandsMagic));
  bool pageOpen = false;
  bool known = true;
  while (known && !in.AtEnd()) known = PlayCommand(in.Byte(), in, player, pageOpen);
  if (pageOpen) player->GetRenderer()->EndCommand(c_nPageType);
  return known && !in.Failed();
}

}  // namespace NSWebSuiteBinToPdf
