#include "pictor/MetafileToRenderer.h"

#include <cstring>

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

void PlayGradientColors(IRenderer* renderer, long first, long second) {
  long colors[2] = {first, second};
  double positions[2] = {0, 1};
  renderer->put_BrushGradientColors(colors, positions, 2);
}

// One command with its operands; false for an unknown code.
bool PlayCommand(uint8_t code, CCommandReader& in, IMetafileToRenderter* player) {
  using namespace NSWebSuiteBinToPdf;
  IRenderer* r = player->GetRenderer();
  switch (code) {
    case DrawCmdPage: {
      const double width = in.Length(), height = in.Length();
      if (in.Failed()) return true;
      r->NewPage();
      r->put_Width(width);
      r->put_Height(height);
      return true;
    }
    case DrawCmdPen: {
      const long color = in.Color();
      const long alpha = in.Byte();
      const double width = in.Length();
      if (in.Failed()) return true;
      r->put_PenColor(color);
      r->put_PenAlpha(alpha);
      r->put_PenSize(width);
      return true;
    }
    case DrawCmdBrushSolid: {
      const long color = in.Color();
      const long alpha = in.Byte();
      if (in.Failed()) return true;
      r->put_BrushType(c_BrushTypeSolid);
      r->put_BrushColor1(color);
      r->put_BrushAlpha1(alpha);
      return true;
    }
    case DrawCmdBrushLinear: {
      const double x0 = in.Length(), y0 = in.Length(), x1 = in.Length(), y1 = in.Length();
      const long first = in.Color(), second = in.Color();
      if (in.Failed()) return true;
      r->put_BrushType(c_BrushTypePathGradient1);
      PlayGradientColors(r, first, second);
      player->SetLinearGradiant(x0, y0, x1, y1);
      return true;
    }
    case DrawCmdBrushRadial: {
      const double x0 = in.Length(), y0 = in.Length(), r0 = in.Length();
      const double x1 = in.Length(), y1 = in.Length(), r1 = in.Length();
      const long first = in.Color(), second = in.Color();
      if (in.Failed()) return true;
      r->put_BrushType(c_BrushTypePathGradient2);
      PlayGradientColors(r, first, second);
      player->SetRadialGradiant(x0, y0, r0, x1, y1, r1);
      return true;
    }
    case DrawCmdTransform: {
      const double a = in.Factor(), b = in.Factor(), c = in.Factor(), d = in.Factor();
      const double e = in.Length(), f = in.Length();
      if (!in.Failed()) r->SetTransform(a, b, c, d, e, f);
      return true;
    }
    case DrawCmdPathStart: r->PathCommandStart(); return true;
    case DrawCmdMoveTo:
    case DrawCmdLineTo: {
      const double x = in.Length(), y = in.Length();
      if (in.Failed()) return true;
      if (code == DrawCmdMoveTo)
        r->PathCommandMoveTo(x, y);
      else
        r->PathCommandLineTo(x, y);
      return true;
    }
    case DrawCmdCurveTo: {
      double v[6];
      for (double& value : v) value = in.Length();
      if (!in.Failed()) r->PathCommandCurveTo(v[0], v[1], v[2], v[3], v[4], v[5]);
      return true;
    }
    case DrawCmdClose: r->PathCommandClose(); return true;
    case DrawCmdDrawPath: {
      const long flags = static_cast<long>(in.UInt32() & (c_nStroke | c_nWindingFillMode | c_nEvenOddFillMode));
      if (!in.Failed()) r->DrawPath(flags);
      return true;
    }
    case DrawCmdPathEnd: r->PathCommandEnd(); return true;
    default: return false;
  }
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

namespace NSWebSuiteBinToPdf {

bool ConvertBufferToRenderer(const uint8_t* data, size_t length, IMetafileToRenderter* player) {
  if (!data || !player || !player->GetRenderer()) return false;
  if (length < sizeof(kDrawingCommandsMagic) ||
      std::memcmp(data, kDrawingCommandsMagic, sizeof(kDrawingCommandsMagic)) != 0)
    return false;
  CCommandReader in(data + sizeof(kDrawingCommandsMagic), length - sizeof(kDrawingCommandsMagic));
  while (!in.AtEnd()) {
    if (!PlayCommand(in.Byte(), in, player)) return false;
  }
  return !in.Failed();
}

}  // namespace NSWebSuiteBinToPdf
