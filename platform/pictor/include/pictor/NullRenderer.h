// CNullRenderer: a renderer that draws nothing. Every operation the drawing interface leaves
// to a renderer answers 0 and leaves its outputs untouched; the interface's own defaults
// stay. Probes and test renderers override the few operations they watch.
//
// Owner: counted (IGrObject). Thread: its user's.
#pragma once

#include <cstdint>
#include <string>

#include "pictor/IRenderer.h"

// Stands in for a drawing target where a caller needs a complete renderer but no output. The
// methods share no state and never call one another, so no order of calls is required and nothing
// a setter receives can reach a later getter or drawing call. A subclass therefore sees only the
// calls whose methods it overrides itself. Each method carries the override keyword, so a
// signature changed in IRenderer stops compilation here instead of leaving an unrelated overload
// behind.
class CNullRenderer : public IRenderer {
 public:
  // The pointer is not written, so a caller that branches on the type sees whatever its variable
  // held before the call. Initialise it first.
  long get_Type(long*) override { return 0; }
  long put_BrushType(const long&) override { return 0; }
  long DrawPath(const long&) override { return 0; }
  long NewPage() override { return 0; }
  long get_Height(double*) override { return 0; }
  // The value is dropped: after put_Height(297), a get_Height into a variable holding -1 still
  // leaves -1. A subclass that needs the size to read back must override both halves of the pair.
  long put_Height(const double&) override { return 0; }
  long get_Width(double*) override { return 0; }
  long put_Width(const double&) override { return 0; }
  // A caller that divides by the resolution must preset its variable to a usable number, since the
  // 0 returned here is the result code and not a resolution.
  long get_DpiX(double*) override { return 0; }
  long get_DpiY(double*) override { return 0; }
  long get_PenColor(long*) override { return 0; }
  long put_PenColor(const long&) override { return 0; }
  long get_PenAlpha(long*) override { return 0; }
  long put_PenAlpha(const long&) override { return 0; }
  long get_PenSize(double*) override { return 0; }
  long put_PenSize(const double&) override { return 0; }
  long get_PenDashStyle(unsigned char*) override { return 0; }
  long put_PenDashStyle(const unsigned char&) override { return 0; }
  long get_PenLineStartCap(unsigned char*) override { return 0; }
  long put_PenLineStartCap(const unsigned char&) override { return 0; }
  long get_PenLineEndCap(unsigned char*) override { return 0; }
  long put_PenLineEndCap(const unsigned char&) override { return 0; }
  long get_PenLineJoin(unsigned char*) override { return 0; }
  long put_PenLineJoin(const unsigned char&) override { return 0; }
  long get_PenDashOffset(double*) override { return 0; }
  long put_PenDashOffset(const double&) override { return 0; }
  long get_PenAlign(long*) override { return 0; }
  long put_PenAlign(const long&) override { return 0; }
  long get_PenMiterLimit(double*) override { return 0; }
  long put_PenMiterLimit(const double&) override { return 0; }
  // Neither the array nor its length is looked at, so a null pointer or a count of 0 gives the
  // same result as a real pattern.
  long PenDashPattern(double*, long) override { return 0; }
  long get_BrushType(long*) override { return 0; }
  long get_BrushColor1(long*) override { return 0; }
  long put_BrushColor1(const long&) override { return 0; }
  long get_BrushAlpha1(long*) override { return 0; }
  long put_BrushAlpha1(const long&) override { return 0; }
  long get_BrushColor2(long*) override { return 0; }
  long put_BrushColor2(const long&) override { return 0; }
  long get_BrushAlpha2(long*) override { return 0; }
  long put_BrushAlpha2(const long&) override { return 0; }
  // The caller's string keeps its content; a newly constructed one stays empty.
  long get_BrushTexturePath(std::wstring*) override { return 0; }
  long put_BrushTexturePath(const std::wstring&) override { return 0; }
  long get_BrushTextureMode(long*) override { return 0; }
  long put_BrushTextureMode(const long&) override { return 0; }
  long get_BrushTextureAlpha(long*) override { return 0; }
  long put_BrushTextureAlpha(const long&) override { return 0; }
  long get_BrushLinearAngle(double*) override { return 0; }
  long put_BrushLinearAngle(const double&) override { return 0; }
  long BrushRect(const int&, const double&, const double&, const double&,
                 const double&) override {
    return 0;
  }
  long BrushBounds(const double&, const double&, const double&, const double&) override {
    return 0;
  }
  // Both arrays stay the caller's: they are not read, changed, kept or freed.
  long put_BrushGradientColors(long*, double*, long) override { return 0; }
  long get_FontName(std::wstring*) override { return 0; }
  long put_FontName(const std::wstring&) override { return 0; }
  long get_FontPath(std::wstring*) override { return 0; }
  long put_FontPath(const std::wstring&) override { return 0; }
  long get_FontSize(double*) override { return 0; }
  long put_FontSize(const double&) override { return 0; }
  long get_FontStyle(long*) override { return 0; }
  long put_FontStyle(const long&) override { return 0; }
  long get_FontStringGID(int*) override { return 0; }
  long put_FontStringGID(const int&) override { return 0; }
  long get_FontCharSpace(double*) override { return 0; }
  long put_FontCharSpace(const double&) override { return 0; }
  long get_FontFaceIndex(int*) override { return 0; }
  long put_FontFaceIndex(const int&) override { return 0; }
  // The text calls do not forward to each other. A probe that watches text has to override each
  // variant its caller may use, or it will miss some of the output.
  long CommandDrawTextCHAR(const long&, const double&, const double&, const double&,
                           const double&) override {
    return 0;
  }
  long CommandDrawText(const std::wstring&, const double&, const double&, const double&,
                       const double&) override {
    return 0;
  }
  long CommandDrawTextExCHAR(const long&, const long&, const double&, const double&,
                             const double&, const double&) override {
    return 0;
  }
  // The uint32_t array is not read, whatever count comes with it; an override that reads it has to
  // do its own null and length checks.
  long CommandDrawTextEx(const std::wstring&, const uint32_t*, uint32_t, const double&,
                         const double&, const double&, const double&) override {
    return 0;
  }
  // Begin and end are not matched or counted, so an unbalanced pair goes unnoticed here.
  long BeginCommand(const unsigned long&) override { return 0; }
  long EndCommand(const unsigned long&) override { return 0; }
  long PathCommandMoveTo(const double&, const double&) override { return 0; }
  long PathCommandLineTo(const double&, const double&) override { return 0; }
  // Does not break the points into PathCommandLineTo calls, so a subclass counting segments must
  // override both; the same holds for PathCommandCurvesTo and PathCommandCurveTo.
  long PathCommandLinesTo(double*, const int&) override { return 0; }
  long PathCommandCurveTo(const double&, const double&, const double&, const double&,
                          const double&, const double&) override {
    return 0;
  }
  long PathCommandCurvesTo(double*, const int&) override { return 0; }
  long PathCommandArcTo(const double&, const double&, const double&, const double&,
                        const double&, const double&) override {
    return 0;
  }
  long PathCommandClose() override { return 0; }
  long PathCommandEnd() override { return 0; }
  long PathCommandStart() override { return 0; }
  // No current point is tracked: after PathCommandMoveTo(10, 20) both outputs still hold the
  // caller's earlier values.
  long PathCommandGetCurrentPoint(double*, double*) override { return 0; }
  long PathCommandTextCHAR(const long&, const double&, const double&, const double&,
                           const double&) override {
    return 0;
  }
  long PathCommandText(const std::wstring&, const double&, const double&, const double&,
                       const double&) override {
    return 0;
  }
  long PathCommandTextExCHAR(const long&, const long&, const double&, const double&,
                             const double&, const double&) override {
    return 0;
  }
  long PathCommandTextEx(const std::wstring&, const uint32_t*, uint32_t, const double&,
                         const double&, const double&, const double&) override {
    return 0;
  }
  // The object's reference count is not touched, so the caller still has to release the reference
  // it holds.
  long DrawImage(IGrObject*, const double&, const double&, const double&,
                 const double&) override {
    return 0;
  }
  // The path is not opened and DrawImage is not called, so a missing file answers 0 just like a
  // present one.
  long DrawImageFromFile(const std::wstring&, const double&, const double&, const double&,
                         const double&, const unsigned char&) override {
    return 0;
  }
  long SetTransform(const double&, const double&, const double&, const double&, const double&,
                    const double&) override {
    return 0;
  }
  // Does not supply an identity matrix. Code that saves the transform to restore it later must
  // preset all six variables, for example to 1, 0, 0, 1, 0, 0, or it will hand indeterminate
  // values back to SetTransform.
  long GetTransform(double*, double*, double*, double*, double*, double*) override { return 0; }
  long ResetTransform() override { return 0; }
  long get_ClipMode(long*) override { return 0; }
  long put_ClipMode(const long&) override { return 0; }
  // An unknown command code gets the same 0 as a known one, so the answer cannot be used to probe
  // for support.
  long CommandLong(const long&, const long&) override { return 0; }
  long CommandDouble(const long&, const double&) override { return 0; }
  long CommandString(const long&, const std::wstring&) override { return 0; }

};
