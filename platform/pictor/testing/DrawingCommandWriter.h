// For tests: writes drawing-command files (the format of pictor's command player, described
// in pictor's README), one call a command, with lengths in mm and colours in the renderer's
// 0x00BBGGRR order.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "pictor/MetafileToRenderer.h"

class CDrawingCommandWriter {
 public:
  CDrawingCommandWriter() { m_sData.assign(NSWebSuiteBinToPdf::kDrawingCommandsMagic, 4); }

  const std::string& Data() const { return m_sData; }

  CDrawingCommandWriter& Page(double width, double height) {
    return Code(NSWebSuiteBinToPdf::DrawCmdPage).Length(width).Length(height);
  }
  CDrawingCommandWriter& Pen(uint32_t color, uint8_t alpha, double width) {
    return Code(NSWebSuiteBinToPdf::DrawCmdPen).UInt32(color).Byte(alpha).Length(width);
  }
  CDrawingCommandWriter& Brush(uint32_t color, uint8_t alpha = 255) {
    return Code(NSWebSuiteBinToPdf::DrawCmdBrushSolid).UInt32(color).Byte(alpha);
  }
  CDrawingCommandWriter& LinearBrush(double x0, double y0, double x1, double y1, uint32_t first,
                                     uint32_t second) {
    return Code(NSWebSuiteBinToPdf::DrawCmdBrushLinear)
        .Length(x0).Length(y0).Length(x1).Length(y1).UInt32(first).UInt32(second);
  }
  CDrawingCommandWriter& RadialBrush(double x0, double y0, double r0, double x1, double y1,
                                     double r1, uint32_t first, uint32_t second) {
    return Code(NSWebSuiteBinToPdf::DrawCmdBrushRadial)
        .Length(x0).Length(y0).Length(r0).Length(x1).Length(y1).Length(r1)
        .UInt32(first).UInt32(second);
  }
  CDrawingCommandWriter& Transform(double a, double b, double c, double d, double e, double f) {
    return Code(NSWebSuiteBinToPdf::DrawCmdTransform)
        .Factor(a).Factor(b).Factor(c).Factor(d).Length(e).Length(f);
  }
  CDrawingCommandWriter& Start() { return Code(NSWebSuiteBinToPdf::DrawCmdPathStart); }
  CDrawingCommandWriter& MoveTo(double x, double y) {
    return Code(NSWebSuiteBinToPdf::DrawCmdMoveTo).Length(x).Length(y);
  }
  CDrawingCommandWriter& LineTo(double x, double y) {
    return Code(NSWebSuiteBinToPdf::DrawCmdLineTo).Length(x).Length(y);
  }
  CDrawingCommandWriter& CurveTo(double x1, double y1, double x2, double y2, double x3,
                                 double y3) {
    return Code(NSWebSuiteBinToPdf::DrawCmdCurveTo)
        .Length(x1).Length(y1).Length(x2).Length(y2).Length(x3).Length(y3);
  }
  CDrawingCommandWriter& Close() { return Code(NSWebSuiteBinToPdf::DrawCmdClose); }
  CDrawingCommandWriter& Draw(uint32_t flags) {
    return Code(NSWebSuiteBinToPdf::DrawCmdDrawPath).UInt32(flags);
  }
  CDrawingCommandWriter& End() { return Code(NSWebSuiteBinToPdf::DrawCmdPathEnd); }
  // A closed rectangle path, filled with the brush (winding rule) and ended.
  CDrawingCommandWriter& FillRect(double x, double y, double w, double h) {
    return Start().MoveTo(x, y).LineTo(x + w, y).LineTo(x + w, y + h).LineTo(x, y + h).Close()
        .Draw(c_nWindingFillMode).End();
  }

  CDrawingCommandWriter& Byte(uint8_t value) {
    m_sData.push_back(static_cast<char>(value));
    return *this;
  }
  CDrawingCommandWriter& UInt32(uint32_t value) {
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }

 private:
  CDrawingCommandWriter& Code(uint8_t code) { return Byte(code); }
  CDrawingCommandWriter& Length(double mm) {
    return UInt32(static_cast<uint32_t>(static_cast<int32_t>(std::lround(mm * 1000))));
  }
  CDrawingCommandWriter& Factor(double value) {
    return UInt32(static_cast<uint32_t>(static_cast<int32_t>(std::lround(value * 100000))));
  }

  std::string m_sData;
};
