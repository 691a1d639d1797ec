// Not part of the interface: the SVG writer's state and the writing steps its operations
// share.
#pragma once

#include "docservices/svg/SvgWriter.h"

#include <deskhub/KelRef.h>
#include <pictor/Fonts.h>
#include <pictor/PathConverter.h>
#include <tessel/StringUtils.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace NSMarkpaint {

struct CSvgPen {
  long Color = 0;
  long Alpha = 255;
  double Size = 1;
  unsigned char DashStyle = 0, LineStartCap = 0, LineEndCap = 0, LineJoin = 0;
  std::vector<double> DashPattern;
  double DashOffset = 0;
  long Align = 0;
  double MiterLimit = 0.5;
};

struct CSvgBrush {
  long Type = c_BrushTypeSolid;
  long Color1 = 0, Color2 = 0;
  long Alpha1 = 255, Alpha2 = 255;
  std::wstring TexturePath;
  long TextureAlpha = 255, TextureMode = 0;
  int RectEnabled = 0;
  double RectLeft = 0, RectTop = 0, RectWidth = 0, RectHeight = 0;
  double LinearAngle = 0;
};

struct CSvgFont {
  std::wstring Path;
  std::wstring Name = L"Arial";
  double Size = 0;
  int Bold = 0, Italic = 0;
  unsigned char Underline = 0, Strikeout = 0;
  int StringGID = 0;
  double CharSpace = 0;
  int FaceIndex = 0;

  // Character spacing is not part of a font's identity.
  bool SameFace(const CSvgFont& other) const {
    return Name == other.Name && Path == other.Path && FaceIndex == other.FaceIndex &&
           StringGID == other.StringGID && Size == other.Size && Bold == other.Bold &&
           Italic == other.Italic && Underline == other.Underline &&
           Strikeout == other.Strikeout;
  }
};

struct CSvgClip {
  std::wstring Data;
  long Mode = 0;
  bool Written = false;  // defined, and its group opened
};

class CKELSVGWriterPrivate {
 public:
  double Width = 100, Height = 100;
  CSvgPen Pen;
  CSvgBrush Brush;
  CSvgFont Font;
  CSvgFont InstantFont;
  bool HasInstantFont = false;
  double Transform[6] = {1, 0, 0, 1, 0, 0};  // m11 m12 m21 m22 dx dy
  unsigned long Command = 0;
  long ClipMode = 0;
  bool Stopped = false;
  Aggplus::CPictorPathSimpleConverter Converter;
  NSEditorApi::CKelRef<NSFonts::IFontManager> FontManager;

  NSStringUtils::CStringBuilder Body;
  NSStringUtils::CStringBuilder PathData;
  std::vector<CSvgClip> Clips;
  bool ClipActive = false, ClipPending = false;
  int ClipCounter = 0, HatchCounter = 0;
  // Groups of the clips in force that are open in the body, one per clip.
  int OpenGroups = 0;
  // Every clip path defined so far (data and mode) with its number: a clip sent again
  // after a reset opens a group on the old definition.
  std::map<std::pair<std::wstring, long>, int> Defined;
  // The body's bound in characters (0: none), and whether drawing went past it.
  size_t MaxLength = 0;
  bool Overflowed = false;

  // Path data under the full transform, in hundredths of a millimetre.
  void WritePoint(double x, double y);
  void Move(double x, double y);
  void Line(double x, double y);
  void Curve(double x1, double y1, double x2, double y2, double x3, double y3);
  void Close();

  // The current path as an element with the paint flags' style.
  void DrawPath(long flags);
  // Defines each clip added since the last path once and opens its group.
  void WriteClipDefinitions();
  // Closes the groups of the clips in force (a clip reset).
  void CloseClipGroups();
  // The fill of a hatch brush: a pattern tile written now, and its reference.
  std::wstring HatchFill();
  // Makes the font record the font manager's current font; false without a manager.
  bool SelectFont();
};

}  // namespace NSMarkpaint
