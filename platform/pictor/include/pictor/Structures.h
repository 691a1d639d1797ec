// The pen, brush and font a renderer keeps as the drawing interface sets them (colours
// 0x00BBGGRR, alphas 0..255, sizes in millimetres, font sizes in points), with the
// interface's starting values.
//
// Plain values owned by their renderer; its thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace NSStructures {

struct CPen {
  long color = 0;
  long alpha = 255;
  double size = 1.0;
  unsigned char dashStyle = 0;
  unsigned char startCap = 0;
  unsigned char endCap = 0;
  unsigned char join = 0;
  std::vector<double> dashPattern;
  double dashOffset = 0;
  long align = 0;
  double miterLimit = 0.5;
};

struct CBrushRect {
  int enabled = 0;
  float x = 0, y = 0, width = 0, height = 0;
};

struct CBrush {
  long type = 1000;
  long color1 = 0, color2 = 0;
  long alpha1 = 255, alpha2 = 255;
  std::wstring texturePath;
  long textureAlpha = 255;
  long textureMode = 0;
  CBrushRect rect;
  float bounds[4] = {0, 0, 0, 0};  // left, top, right, bottom
  double linearAngle = 0;
  std::vector<std::pair<int, int>> stops;  // colour, position x 65536
};

struct CFont {
  std::wstring name = L"Arial";
  std::wstring path;
  double size = 0;
  bool bold = false;
  bool italic = false;
  int underline = 0;  // kind 0..31
  bool strikeout = false;
  int stringGid = 0;
  double charSpace = 0;
  int faceIndex = 0;

  // Whether loading `other` would load the same face at the same size (spacing aside).
  bool SameFaceAs(const CFont& other) const {
    return name == other.name && path == other.path && faceIndex == other.faceIndex &&
           stringGid == other.stringGid && size == other.size && bold == other.bold &&
           italic == other.italic && underline == other.underline &&
           strikeout == other.strikeout;
  }
  long Style() const {
    return (bold ? 1 : 0) | (italic ? 2 : 0) | (long(underline & 0x1F) << 2) |
           (strikeout ? 0x80 : 0);
  }
  void SetStyle(long style) {
    bold = style & 1;
    italic = style & 2;
    underline = int((style >> 2) & 0x1F);
    strikeout = style & 0x80;
  }
};

}  // namespace NSStructures
