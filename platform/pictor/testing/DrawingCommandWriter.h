// For tests: writes drawing-command files (the format of pictor's command player, described
// in pictor's README), one call a command, with lengths in mm and colours in the renderer's
// 0x00BBGGRR order.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "pictor/MetafileToRenderer.h"

// Builds a drawing-command file in memory, for tests to feed to the command player. The
// constructor puts down the four magic bytes, and each command method appends a code byte and its
// arguments to the same buffer, then returns the writer so that calls can be chained. Commands
// carry neither a length nor field tags, so the order and width of the arguments are the format
// itself: one missing or extra byte shifts all that follows. Nothing is checked here, neither the
// order of the calls nor their values.
class CDrawingCommandWriter {
 public:
  CDrawingCommandWriter() { m_sData.assign(NSWebSuiteBinToPdf::kDrawingCommandsMagic, 4); }

  // The reference is to the writer's own buffer: later commands change it, and it must not outlive
  // the writer, as it would when kept from a chain on a temporary.
  const std::string& Data() const { return m_sData; }

  CDrawingCommandWriter& Page(double width, double height) {
    return Code(NSWebSuiteBinToPdf::DrawCmdPage).Length(width).Length(height);
  }
  // Ten bytes in all: the code, four of colour, one of alpha and four of width.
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
  // The first four numbers are ratios and go out as factors; the last two are the shift and go out
  // as lengths. The two scales differ by a hundred, so they must not be mixed up.
  CDrawingCommandWriter& Transform(double a, double b, double c, double d, double e, double f) {
    return Code(NSWebSuiteBinToPdf::DrawCmdTransform)
        .Factor(a).Factor(b).Factor(c).Factor(d).Length(e).Length(f);
  }
  // Mode 0 stretches the picture over the path (or the rectangle, when w and h are given),
  // 1 tiles it.
  CDrawingCommandWriter& TextureBrush(const std::string& name, uint32_t mode = 0,
                                      uint8_t alpha = 255, double x = 0, double y = 0,
                                      double w = 0, double h = 0) {
    return Code(NSWebSuiteBinToPdf::DrawCmdBrushTexture).UInt32(mode).Byte(alpha).Length(x)
        .Length(y).Length(w).Length(h).Text(name);
  }
  // Each colour is followed at once by its own alpha, and the name comes last.
  CDrawingCommandWriter& HatchBrush(const std::string& name, uint32_t fore, uint32_t back,
                                    uint8_t foreAlpha = 255, uint8_t backAlpha = 255) {
    return Code(NSWebSuiteBinToPdf::DrawCmdBrushHatch).UInt32(fore).Byte(foreAlpha)
        .UInt32(back).Byte(backAlpha).Text(name);
  }
  // The current path becomes a clip (even-odd rule when `evenOdd`).
  CDrawingCommandWriter& Clip(bool evenOdd = false) {
    return Code(NSWebSuiteBinToPdf::DrawCmdClip).UInt32(evenOdd ? 1 : 0);
  }
  CDrawingCommandWriter& ResetClip() { return Code(NSWebSuiteBinToPdf::DrawCmdResetClip); }
  // Glyphs of the current font by index, with the characters they show.
  CDrawingCommandWriter& GlyphText(const std::vector<uint32_t>& glyphs, const std::string& utf8,
                                   double x, double y) {
    // The two zero lengths stand where DrawText writes its width and height.
    Code(NSWebSuiteBinToPdf::DrawCmdGlyphText).Length(x).Length(y).Length(0).Length(0)
        .UInt32(static_cast<uint32_t>(glyphs.size()));
    for (uint32_t glyph : glyphs) UInt32(glyph);
    // The characters have their own byte count, so they need not match the glyphs in number: one
    // ligature glyph can show two letters.
    return Text(utf8);
  }
  // A 1-bit picture: `rows` of (width + 7) / 8 bytes, top first, leftmost pixel in the high
  // bit, 1 for black.
  CDrawingCommandWriter& Picture1bpp(double x, double y, double w, double h, uint32_t width,
                                     uint32_t height, const std::string& rows) {
    Code(NSWebSuiteBinToPdf::DrawCmdPicture1bpp).Length(x).Length(y).Length(w).Length(h)
        .UInt32(width).UInt32(height);
    // The rows go out without a count, so they must be exactly height * ((width + 7) / 8) bytes: a
    // picture 10 wide and 2 high takes 4. Any other size would shift the commands behind it.
    m_sData += rows;
    return *this;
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
  // Drawing and ending the path are separate commands; FillRect shows the whole run from Start to
  // End.
  CDrawingCommandWriter& Draw(uint32_t flags) {
    return Code(NSWebSuiteBinToPdf::DrawCmdDrawPath).UInt32(flags);
  }
  CDrawingCommandWriter& End() { return Code(NSWebSuiteBinToPdf::DrawCmdPathEnd); }
  // A closed rectangle path, filled with the brush (winding rule) and ended.
  CDrawingCommandWriter& FillRect(double x, double y, double w, double h) {
    return Start().MoveTo(x, y).LineTo(x + w, y).LineTo(x + w, y + h).LineTo(x, y + h).Close()
        .Draw(c_nWindingFillMode).End();
  }

  // Font size in points, style bits (1 bold, 2 italic, 4 underline, 8 strikeout), a name.
  CDrawingCommandWriter& Font(const std::string& name, double size, uint32_t style = 0) {
    // The size is in points, not mm, so it is written as a factor: 12 becomes 1200000.
    return Code(NSWebSuiteBinToPdf::DrawCmdFont).Factor(size).UInt32(style).Text(name);
  }
  // Text whose baseline starts at (x, y), in the brush's colour.
  CDrawingCommandWriter& DrawText(const std::string& utf8, double x, double y, double w = 0,
                                  double h = 0) {
    return Code(NSWebSuiteBinToPdf::DrawCmdText).Length(x).Length(y).Length(w).Length(h)
        .Text(utf8);
  }
  CDrawingCommandWriter& Picture(const std::string& name, double x, double y, double w,
                                 double h, uint8_t alpha = 255) {
    return Code(NSWebSuiteBinToPdf::DrawCmdPicture).Length(x).Length(y).Length(w).Length(h)
        .Byte(alpha).Text(name);
  }
  // The tooltip is written even when empty, as a byte count of zero, because the command has a
  // fixed number of fields.
  CDrawingCommandWriter& Hyperlink(double x, double y, double w, double h, const std::string& url,
                                   const std::string& tooltip = "") {
    return Code(NSWebSuiteBinToPdf::DrawCmdHyperlink).Length(x).Length(y).Length(w).Length(h)
        .Text(url).Text(tooltip);
  }
  CDrawingCommandWriter& Link(double x, double y, double w, double h, double destX, double destY,
                              uint32_t page) {
    return Code(NSWebSuiteBinToPdf::DrawCmdLink).Length(x).Length(y).Length(w).Length(h)
        .Length(destX).Length(destY).UInt32(page);
  }
  // A form field; colours 0x00BBGGRR as everywhere in the file.
  struct Field {
    uint32_t kind = 1;
    double x = 0, y = 0, w = 0, h = 0, baseline = 0;
    uint32_t flags = 0;  // NSWebSuiteBinToPdf::EDrawingFieldFlag bits
    uint32_t maxLength = 0, alignment = 1;
    double borderWidth = 0;
    uint32_t borderColor = 0, backgroundColor = 0;
    std::string name, value, tooltip, group;
    std::vector<std::string> options;
    // Written after the options when flags has DrawFieldKindSettings, for kinds 3 to 5.
    uint32_t onSymbol = 0x2713, offSymbol = 0;           // kind 3
    std::string onFont, offFont;                         // kind 3
    uint32_t scaleMode = 0, positionX = 500, positionY = 500;  // kind 4
    std::string signer, reason, contact;                 // kind 5
    std::string picture;                                 // kinds 4 and 5
  };
  // The options are written as their number and then one text each. The settings of kinds 3 to 5
  // follow only when their flag is set; without it, values put in those members are silently left
  // out of the file.
  CDrawingCommandWriter& FormField(const Field& f) {
    Code(NSWebSuiteBinToPdf::DrawCmdFormField).UInt32(f.kind).Length(f.x).Length(f.y)
        .Length(f.w).Length(f.h).Length(f.baseline).UInt32(f.flags).UInt32(f.maxLength)
        .UInt32(f.alignment).Length(f.borderWidth).UInt32(f.borderColor)
        .UInt32(f.backgroundColor).Text(f.name).Text(f.value).Text(f.tooltip).Text(f.group)
        .UInt32(static_cast<uint32_t>(f.options.size()));
    for (const std::string& option : f.options) Text(option);
    // With the flag set, kinds other than 3, 4 and 5 still add nothing.
    if (!(f.flags & NSWebSuiteBinToPdf::DrawFieldKindSettings)) return *this;
    if (f.kind == 3) UInt32(f.onSymbol).UInt32(f.offSymbol).Text(f.onFont).Text(f.offFont);
    if (f.kind == 4) UInt32(f.scaleMode).UInt32(f.positionX).UInt32(f.positionY).Text(f.picture);
    if (f.kind == 5) Text(f.signer).Text(f.reason).Text(f.contact).Text(f.picture);
    return *this;
  }

  CDrawingCommandWriter& Byte(uint8_t value) {
    m_sData.push_back(static_cast<char>(value));
    return *this;
  }
  // Lowest byte first, whatever the byte order of the machine: 0x00BBGGRR goes out as RR, GG, BB,
  // 00.
  CDrawingCommandWriter& UInt32(uint32_t value) {
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }

 private:
  CDrawingCommandWriter& Code(uint8_t code) { return Byte(code); }
  // Thousandths of a mm, rounded, in a signed 32-bit number: 12.5 becomes 12500 and -1 becomes
  // -1000, written as 18 FC FF FF. Lengths past about 2147483 mm do not fit.
  CDrawingCommandWriter& Length(double mm) {
    return UInt32(static_cast<uint32_t>(static_cast<int32_t>(std::lround(mm * 1000))));
  }
  // The count is in bytes, not characters, so a letter that UTF-8 stores in two bytes counts as
  // two. No closing zero is written.
  CDrawingCommandWriter& Text(const std::string& utf8) {
    UInt32(static_cast<uint32_t>(utf8.size()));
    m_sData += utf8;
    return *this;
  }
  // Hundred-thousandths, rounded and signed like a length: 1 becomes 100000, and 0.5 becomes
  // 50000.
  CDrawingCommandWriter& Factor(double value) {
    return UInt32(static_cast<uint32_t>(static_cast<int32_t>(std::lround(value * 100000))));
  }

  std::string m_sData;
};
