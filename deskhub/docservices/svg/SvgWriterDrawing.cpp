// The SVG writer's output: path data, path elements, clip definitions, text as outlines,
// and the document itself.
#include "docservices/svg/SvgWriter.h"

#include "docservices/svg/SvgWriter_p.h"

#include <pictor/Fonts.h>
#include <pictor/Hatch.h>
#include <tessel/FileReplace.h>
#include <tessel/StringExt.h>

#include <cmath>
#include <cstdint>

namespace NSMarkpaint {

namespace {

// Brush types that, like c_BrushTypeTexture, make the public DrawPath stop the writer instead of
// drawing.
constexpr long kBrushTypeUnsupported1 = 2006;
constexpr long kBrushTypeUnsupported2 = 2007;

// Hundredths of a millimetre, toward zero; coordinates beyond the int range are pinned to it
// so that hostile drawings still give numbers SVG can read.
int Hundredths(double mm) {
  // The added half makes positive values round to the nearest unit: 0.126 mm gives 13.1 and so 13,
  // while -0.126 mm gives -12.1 and so -12.
  const double value = mm * 100 + 0.5;
  // NaN fails this comparison too, and value != value then tells it from a large negative number
  // and gives 0. Both range tests must come before the cast, which is undefined for a double
  // outside the int range.
  if (!(value > -2e9)) return value != value ? 0 : -2000000000;
  if (value > 2e9) return 2000000000;
  return int(value);
}

// Nothing is escaped here. The callers pass numbers, path data, styles and references built by the
// writer; outside text, such as a font name, would have to be escaped first.
std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

}  // namespace

// Computes x' = m11*x + m21*y + dx and y' = m12*x + m22*y + dy. The trailing space lets the next
// point or command be appended directly: under the identity transform (1.5, 2) becomes "150,200 ".
// The transform is applied as each point is written, so a later change of it does not move points
// already in PathData.
void CKELSVGWriterPrivate::WritePoint(double x, double y) {
  const double* t = Transform;
  PathData.AddInt(Hundredths(t[0] * x + t[2] * y + t[4]));
  PathData.AddCharSafe(L',');
  PathData.AddInt(Hundredths(t[1] * x + t[3] * y + t[5]));
  PathData.AddSpace();
}

void CKELSVGWriterPrivate::Move(double x, double y) {
  PathData.WriteString(L"M ");
  WritePoint(x, y);
}

void CKELSVGWriterPrivate::Line(double x, double y) {
  // SVG path data must begin with a moveto, so a line without a current point first moves to its
  // own end and has zero length.
  if (PathData.GetCurSize() == 0) Move(x, y);
  PathData.WriteString(L"L ");
  WritePoint(x, y);
}

void CKELSVGWriterPrivate::Curve(double x1, double y1, double x2, double y2, double x3,
                                 double y3) {
  // With no current point the curve starts at its first control point, again because a moveto has
  // to come first.
  if (PathData.GetCurSize() == 0) Move(x1, y1);
  PathData.WriteString(L"C ");
  WritePoint(x1, y1);
  WritePoint(x2, y2);
  WritePoint(x3, y3);
}

void CKELSVGWriterPrivate::Close() { PathData.WriteString(L"Z "); }

// Each clip is defined once, when the first path is drawn under it (the same clip sent
// again later reuses the definition), and opens a group that stays open until the clip reset: several clips intersect as nested groups, and a path
// repeats none of them (viewers ignore a clip-path on a clipPath element).
void CKELSVGWriterPrivate::WriteClipDefinitions() {
  for (CSvgClip& clip : Clips) {
    if (clip.Written) continue;
    // The emplace either reserves the next number or finds the one given earlier to the same data
    // and mode. The first clip gets 0; sent again after a reset, it inserts nothing, and the new
    // group refers to clip0 once more.
    auto defined = Defined.emplace(std::make_pair(clip.Data, clip.Mode), ClipCounter);
    const std::wstring n = std::to_wstring(defined.first->second);
    if (defined.second) {
      ++ClipCounter;
      Body.WriteString(L"<clipPath id=" + Quoted(L"clip" + n) + L"><path id=" +
                       Quoted(L"path" + n) + L" d=" + Quoted(clip.Data) + L" clip-rule=" +
                       Quoted(clip.Mode ? L"evenodd" : L"nonzero") + L" /></clipPath>");
    }
    // The group is opened for a reused definition as well. OpenGroups has to rise with each
    // opening tag, since CloseClipGroups and GetDocument write exactly that many closing tags.
    Body.WriteString(L"<g clip-path=" + Quoted(L"url(#clip" + n + L")") + L">");
    clip.Written = true;
    ++OpenGroups;
  }
}

void CKELSVGWriterPrivate::CloseClipGroups() {
  for (; OpenGroups > 0; --OpenGroups) Body.WriteString(L"</g>");
}

std::wstring CKELSVGWriterPrivate::HatchFill() {
  const std::wstring n = std::to_wstring(HatchCounter++);
  // Colours are packed with red in the lowest byte: 0xFF8040 has red 0x40, green 0x80 and blue
  // 0xFF. Alpha is clamped instead of masked, so 256 stays opaque and does not wrap to 0.
  auto red = [](long c) { return uint8_t(c & 0xFF); };
  auto green = [](long c) { return uint8_t((c >> 8) & 0xFF); };
  auto blue = [](long c) { return uint8_t((c >> 16) & 0xFF); };
  auto alpha = [](long a) { return uint8_t(a < 0 ? 0 : a > 255 ? 255 : a); };
  const std::string tile = NSPictor::GetHatchBase64(
      Brush.TexturePath, red(Brush.Color1), green(Brush.Color1), blue(Brush.Color1),
      alpha(Brush.Alpha1), red(Brush.Color2), green(Brush.Color2), blue(Brush.Color2),
      alpha(Brush.Alpha2));
  // The pattern goes into Body while DrawPath is still collecting the style in its own builder, so
  // it ends up in front of the path element and not inside its tag. The tile's 800 units are
  // hundredths of a millimetre, like the path data, so it repeats every 8 mm.
  Body.WriteString(L"<pattern id=" + Quoted(L"hatch" + n) +
                   L" x=\"0\" y=\"0\" width=\"800\" height=\"800\" patternUnits=\"userSpaceOnUse\">"
                   L"<image preserveAspectRatio=\"none\" x=\"0\" y=\"0\" width=\"800\" height=\"800\""
                   L" xlink:href=\"data:image/png;base64," +
                   std::wstring(tile.begin(), tile.end()) + L"\" /></pattern>");
  return L"url(#hatch" + n + L")";
}

void CKELSVGWriterPrivate::DrawPath(long flags) {
  // A lone "Z " is two characters, while one moveto takes at least six ("M 0,0 "), so this drops
  // paths that are empty or hold nothing but a single close.
  if (PathData.GetCurSize() < 3) return;
  // Clip groups are opened only once there is path data to draw, so clips that are set and reset
  // with no path between them leave nothing in the body.
  if (ClipActive && ClipPending && !Clips.empty()) {
    WriteClipDefinitions();
    ClipPending = false;
  }
  // The size is tested before an element is added, so the element that crosses the bound is still
  // written whole, and the next path stops the writer. Text is not cut in the middle of a tag.
  if (MaxLength > 0 && Body.GetCurSize() > MaxLength) {
    Overflowed = Stopped = true;
    return;
  }
  // The mean scale of the transform, which a turn leaves alone.
  const double* t = Transform;
  // The square root of the determinant's magnitude is the side of the square that a unit square's
  // area becomes. Scaling by 2 both ways gives a determinant of 4 and a scale of 2, so a 0.5 mm
  // pen is written as 100. The absolute value keeps mirrored transforms valid.
  const double scale = std::sqrt(std::fabs(t[0] * t[3] - t[1] * t[2]));
  const double width = scale * Pen.Size * 100;
  int strokeWidth = std::isfinite(width) && width < 2e9 ? int(width) : 2000000000;
  // A width of 0 would make the stroke invisible in SVG, so pens thinner than one unit, such as
  // 0.004 mm at scale 1, are drawn one unit wide.
  if (strokeWidth == 0) strokeWidth = 1;

  bool stroke = (flags & c_nStroke) && Pen.Alpha != 0;
  const long fillAlpha = Brush.Type == c_BrushTypeTexture ? Brush.TextureAlpha : Brush.Alpha1;
  const bool evenOdd = flags & c_nEvenOddFillMode;
  // Either fill flag asks for a fill; if both are set, evenOdd decides the rule written below.
  const bool fill = (evenOdd || (flags & c_nWindingFillMode)) && fillAlpha != 0;
  if (!stroke && !fill) return;

  NSStringUtils::CStringBuilder style;
  auto colour = [&style](long bgr) { style.WriteHexColor3(static_cast<unsigned int>(bgr)); };
  // The opacity is handed over in whole percent, cut toward zero: alpha 128 gives 12800 / 255 =
  // 50.
  auto opacity = [&style](long alpha) { style.AddIntDel100(int(alpha * 100 / 255)); };
  auto strokePart = [&] {
    colour(Pen.Color);
    style.WriteString(L";stroke-width:");
    style.AddInt(strokeWidth);
  };
  if (fill) {
    style.WriteString(L"fill:");
    if (Brush.Type == c_BrushTypeHatch1) {
      style.WriteString(HatchFill());
    } else {
      colour(Brush.Color1);
      style.WriteString(L";fill-opacity:");
      opacity(Brush.Alpha1);
    }
    style.WriteString(evenOdd ? L";fill-rule:evenodd;stroke:" : L";fill-rule:nonzero;stroke:");
    if (stroke) {
      strokePart();
      style.WriteString(L";stroke-opacity:");
      opacity(Pen.Alpha);
    } else {
      style.WriteString(L"none");
    }
  } else {
    style.WriteString(L"fill:none;stroke:");
    strokePart();
    style.WriteString(L"px;stroke-opacity:");
    opacity(Pen.Alpha);
    style.WriteString(Pen.DashStyle != 0 ? L";stroke-dasharray: 2,2;" : L";");
  }
  Body.WriteString(L"<path style=" + Quoted(style.GetData()));
  if (stroke) Body.AddSpace();
  Body.WriteString(L" d=" + Quoted(PathData.GetData()) + L" />");
  Body.WriteString(L"\n");
  // PathData is left alone here, so a second DrawPath repeats the same outline until a path start,
  // a path end or a new path command clears it.
  Converter.PathCommandEnd();
}

bool CKELSVGWriterPrivate::SelectFont() {
  if (!FontManager) return false;
  // Reloading is skipped while the face is unchanged. SameFace leaves out the character spacing,
  // so that still has to be passed on before returning.
  if (HasInstantFont && Font.SameFace(InstantFont)) {
    if (Width > 1) FontManager->SetCharSpacing(Font.CharSpace);
    return true;
  }
  if (Width > 1) FontManager->SetCharSpacing(Font.CharSpace);
  // Faces load at most at 1000 points; larger text is the 1000-point outline scaled.
  const double size = Font.Size > 1000 ? 1000 : Font.Size;
  // A font file wins over a name. The style argument holds bold in bit 0 and italic in bit 1, so
  // with both flags at 1 it is 3.
  const bool loaded =
      Font.Path.empty()
          ? FontManager->LoadFontByName(Font.Name, size, Font.Bold | Font.Italic << 1, 72, 72)
          : FontManager->LoadFontFromFile(Font.Path, Font.FaceIndex, size, 72, 72);
  const double scale = Font.Size > 1000 ? Font.Size / 1000 : 1;
  // Text of 2500 points is loaded at 1000 with a matrix scale of 2.5. The matrix is set at scale 1
  // too, or the factor of an earlier large font would carry over.
  FontManager->SetTextMatrix(scale, 0, 0, scale, 0, 0);
  InstantFont = Font;
  // After a failed load the flag stays false, so the next text call tries the font again instead
  // of taking InstantFont as loaded.
  HasInstantFont = loaded;
  return loaded;
}

// Records the command that later path calls look at: under c_nSimpleGraphicType single moves,
// lines, curves and closes go straight into PathData, otherwise they go through Converter. A clip
// command only marks clips as pending; its outline is picked up in EndCommand.
long CKELSVGWriter::BeginCommand(const unsigned long& type) {
  CKELSVGWriterPrivate& p = *m_internal;
  if (p.Stopped) return 0;
  if (type == c_nClipType) {
    p.ClipActive = true;
    p.ClipPending = true;
  } else if (type == c_nPathType) {
    p.PathData.Clear();
    p.Converter.PathCommandEnd();
  }
  p.Command = type;
  return 0;
}

long CKELSVGWriter::EndCommand(const unsigned long& type) {
  CKELSVGWriterPrivate& p = *m_internal;
  if (p.Stopped) return 0;
  if (type == c_nClipType) {
    const std::wstring data = p.PathData.GetData();
    // Only the clip just before is compared. The sequence A, A, B, A keeps A, B, A: three nested
    // groups but two definitions, because the last A finds its number in Defined. An empty outline
    // adds no clip.
    const bool repeat = !p.Clips.empty() && p.Clips.back().Data == data &&
                        p.Clips.back().Mode == p.ClipMode;
    if (!data.empty() && !repeat) p.Clips.push_back({data, p.ClipMode});
  } else if (type == c_nResetClipType) {
    // Emptying the list also discards the Written flags, so a clip sent again after the reset
    // opens a new group in place of the one closed here.
    p.CloseClipGroups();
    p.ClipActive = false;
    p.Clips.clear();
  }
  p.Command = 0;
  return 0;
}

long CKELSVGWriter::PathCommandMoveTo(const double& x, const double& y) {
  CKELSVGWriterPrivate& p = *m_internal;
  if (p.Stopped) return 0;
  if (p.Command == c_nSimpleGraphicType)
    p.Move(x, y);
  else
    p.Converter.PathCommandMoveTo(x, y);
  return 0;
}

long CKELSVGWriter::PathCommandLineTo(const double& x, const double& y) {
  CKELSVGWriterPrivate& p = *m_internal;
  if (p.Stopped) return 0;
  if (p.Command == c_nSimpleGraphicType)
    p.Line(x, y);
  else
    p.Converter.PathCommandLineTo(x, y);
  return 0;
}

// Unlike a single line, an array goes to Converter under any command. A null array is ignored.
long CKELSVGWriter::PathCommandLinesTo(double* points, const int& count) {
  if (!m_internal->Stopped && points) m_internal->Converter.PathCommandLinesTo(points, count);
  return 0;
}

long CKELSVGWriter::PathCommandCurveTo(const double& x1, const double& y1, const double& x2,
                                       const double& y2, const double& x3, const double& y3) {
  CKELSVGWriterPrivate& p = *m_internal;
  if (p.Stopped) return 0;
  if (p.Command == c_nSimpleGraphicType)
    p.Curve(x1, y1, x2, y2, x3, y3);
  else
    p.Converter.PathCommandCurveTo(x1, y1, x2, y2, x3, y3);
  return 0;
}

long CKELSVGWriter::PathCommandCurvesTo(double* points, const int& count) {
  if (!m_internal->Stopped && points) m_internal->Converter.PathCommandCurvesTo(points, count);
  return 0;
}

long CKELSVGWriter::PathCommandArcTo(const double& x, const double& y, const double& w,
                                     const double& h, const double& startAngle,
                                     const double& sweepAngle) {
  if (!m_internal->Stopped)
    m_internal->Converter.PathCommandArcTo(x, y, w, h, startAngle, sweepAngle);
  return 0;
}

long CKELSVGWriter::PathCommandClose() {
  CKELSVGWriterPrivate& p = *m_internal;
  if (p.Stopped) return 0;
  if (p.Command == c_nSimpleGraphicType)
    p.Close();
  else
    p.Converter.PathCommandClose();
  return 0;
}

long CKELSVGWriter::PathCommandEnd() {
  CKELSVGWriterPrivate& p = *m_internal;
  if (p.Stopped) return 0;
  if (p.Command == c_nSimpleGraphicType) {
    p.PathData.Clear();
  } else {
    p.Converter.PathCommandEnd();
    p.PathData.Clear();
  }
  return 0;
}

long CKELSVGWriter::PathCommandStart() {
  CKELSVGWriterPrivate& p = *m_internal;
  if (p.Stopped) return 0;
  if (p.Command != c_nSimpleGraphicType) {
    p.Converter.PathCommandEnd();
    p.Converter.PathCommandStart();
  }
  // Cleared last, so nothing that ending or starting the converter's path may have written is left
  // in front of the new path.
  p.PathData.Clear();
  return 0;
}

long CKELSVGWriter::DrawPath(const long& flags) {
  CKELSVGWriterPrivate& p = *m_internal;
  if (p.Stopped) return 0;
  // The brush type is tested before the flags, so such a brush stops the writer even for a path
  // that is only stroked. Later drawing calls are then ignored, while GetDocument still returns
  // what was written before.
  const long type = p.Brush.Type;
  if (type == kBrushTypeUnsupported1 || type == kBrushTypeUnsupported2 ||
      type == c_BrushTypeTexture) {
    p.Stopped = true;
    return 0;
  }
  p.DrawPath(flags);
  return 0;
}

// Answers even when the writer is stopped. Either pointer may be null.
long CKELSVGWriter::PathCommandGetCurrentPoint(double* x, double* y) {
  double px = 0, py = 0;
  m_internal->Converter.PathCommandGetCurrentPoint(&px, &py);
  if (x) *x = px;
  if (y) *y = py;
  return 0;
}

long CKELSVGWriter::PathCommandTextCHAR(const long& code, const double& x, const double& y,
                                        const double& w, const double& h) {
  return PathCommandText(std::wstring(1, wchar_t(code)), x, y, w, h);
}

// If no font can be selected, no outline is added and the result is still 0; a DrawPath that
// follows then finds no path data and writes nothing.
long CKELSVGWriter::PathCommandText(const std::wstring& text, const double& x, const double& y,
                                    const double&, const double&) {
  CKELSVGWriterPrivate& p = *m_internal;
  if (p.Stopped || !p.SelectFont()) return 0;
  p.Converter.PathCommandText(text, x, y);
  return 0;
}

long CKELSVGWriter::PathCommandTextExCHAR(const long& unicode, const long& gid, const double& x,
                                          const double& y, const double& w, const double& h) {
  CKELSVGWriterPrivate& p = *m_internal;
  if (p.Stopped) return 0;
  // A glyph number of 0 or less means that none was given, and the character code is used instead.
  if (gid <= 0) return PathCommandTextCHAR(unicode, x, y, w, h);
  if (!p.SelectFont()) return 0;
  const uint32_t glyph = uint32_t(gid);
  p.Converter.PathCommandTextEx(&glyph, 1, x, y);
  return 0;
}

long CKELSVGWriter::PathCommandTextEx(const std::wstring& text, const uint32_t* gids,
                                      uint32_t count, const double& x, const double& y,
                                      const double& w, const double& h) {
  CKELSVGWriterPrivate& p = *m_internal;
  if (p.Stopped) return 0;
  // Without glyph numbers the text itself is outlined, so callers may pass a null array.
  if (!gids || count == 0) return PathCommandText(text, x, y, w, h);
  if (!p.SelectFont()) return 0;
  p.Converter.PathCommandTextEx(gids, count, x, y);
  return 0;
}

namespace {

// Text is a filled outline in the current brush.
template <typename AddOutline>
long DrawTextAsPath(CKELSVGWriter* writer, AddOutline addOutline) {
  // Ending the path first discards an unfinished outline, so it cannot be filled along with the
  // text. The path command sends the outline through Converter, and EndCommand leaves Command at 0
  // whatever it was before. The nonzero rule keeps overlapping contours of the same direction
  // solid.
  writer->PathCommandEnd();
  writer->BeginCommand(c_nPathType);
  addOutline();
  writer->DrawPath(c_nWindingFillMode);
  writer->EndCommand(c_nPathType);
  writer->PathCommandEnd();
  return 0;
}

// The command of a text run whose whole text the writer is not to draw.
constexpr unsigned long kTextRunCommand = 8;

}  // namespace

long CKELSVGWriter::CommandDrawTextCHAR(const long& code, const double& x, const double& y,
                                        const double& w, const double& h) {
  if (m_internal->Stopped) return 0;
  return DrawTextAsPath(this, [&] { PathCommandTextCHAR(code, x, y, w, h); });
}

long CKELSVGWriter::CommandDrawText(const std::wstring& text, const double& x, const double& y,
                                    const double& w, const double& h) {
  // Within a text run only this whole-text call is skipped; calls with single characters or glyph
  // numbers still draw.
  if (m_internal->Stopped || m_internal->Command == kTextRunCommand) return 0;
  return DrawTextAsPath(this, [&] { PathCommandText(text, x, y, w, h); });
}

long CKELSVGWriter::CommandDrawTextExCHAR(const long& unicode, const long& gid, const double& x,
                                          const double& y, const double& w, const double& h) {
  if (m_internal->Stopped) return 0;
  return DrawTextAsPath(this, [&] { PathCommandTextExCHAR(unicode, gid, x, y, w, h); });
}

long CKELSVGWriter::CommandDrawTextEx(const std::wstring& text, const uint32_t* gids,
                                      uint32_t count, const double& x, const double& y,
                                      const double& w, const double& h) {
  if (m_internal->Stopped) return 0;
  return DrawTextAsPath(this, [&] { PathCommandTextEx(text, gids, count, x, y, w, h); });
}

long CKELSVGWriter::DrawImage(IGrObject*, const double&, const double&, const double&,
                              const double&) {
  // Images are not written. Stopping keeps the elements already in the body but ignores all
  // drawing after this point.
  m_internal->Stopped = true;
  return 0;
}

long CKELSVGWriter::DrawImageFromFile(const std::wstring&, const double&, const double&,
                                      const double&, const double&, const unsigned char&) {
  m_internal->Stopped = true;
  return 0;
}

std::wstring CKELSVGWriter::GetDocument() const {
  const CKELSVGWriterPrivate& p = *m_internal;
  auto whole = [](double mm) {
    return std::isfinite(mm) && std::fabs(mm) < 2e9 ? std::to_wstring(long(mm)) : L"0";
  };
  // The viewBox uses the unit of the path data, so a width of 210 gives width="210px" and a
  // viewBox 21000 units wide. Sizes that are not finite or are out of range become 0.
  auto hundredths = [](double mm) {
    const double value = mm * 100;
    return std::isfinite(value) && std::fabs(value) < 9e18 ? std::to_wstring(int64_t(value))
                                                           : L"0";
  };
  std::wstring head = L"<svg width=" + Quoted(whole(p.Width) + L"px") + L" height=" +
                      Quoted(whole(p.Height) + L"px") + L" viewBox=" +
                      Quoted(L"0 0 " + hundredths(p.Width) + L" " + hundredths(p.Height)) +
                      L" version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\""
                      L" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n";
  // The closing tags go into the returned copy, not into Body, so the document can be fetched in
  // the middle of drawing and the open clip groups stay in force for later paths.
  std::wstring open;  // the groups of clips still in force
  for (int i = 0; i < p.OpenGroups; ++i) open += L"</g>";
  return head + p.Body.GetData() + open + L"</svg>";
}

// The bound covers Body alone: the svg element and the closing tags added by GetDocument are not
// counted. It is next tested when a path is drawn.
void CKELSVGWriter::SetMaxLength(size_t chars) { m_internal->MaxLength = chars; }

// Tells a stop caused by the length bound from one caused by an image or a brush type, which set
// only Stopped.
bool CKELSVGWriter::IsOverflowed() const { return m_internal->Overflowed; }

long CKELSVGWriter::SaveFile(const std::wstring& path) {
  // Written beside and renamed over: a full disk or a crash never leaves half a document.
  const std::string document = NSStringExt::WideToUtf8(GetDocument());
  // Any outcome but Done is reported as 1. A stopped writer is saved like a finished one, so 0
  // says that the file was written, not that all drawing is in it.
  return NSFile::ReplaceFileContent(path, document.data(), document.size()) ==
                 NSFile::EFileReplace::Done
             ? 0
             : 1;
}

}  // namespace NSMarkpaint
