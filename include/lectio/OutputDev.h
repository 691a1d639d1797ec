// The output device a page is drawn on. Callers of the library derive their
// devices from it and hand them to LectioDocument::drawPage; the content
// interpreter calls one operation for every state change and painting step,
// passing the current graphics state. The query operations (usesDrawChar,
// needsNonText, ...) choose the interpreter's path.
//
// Ownership: owned by whoever asks for the drawing; every pointer passed in is
// borrowed for the call. Thread: the document's thread. Failure: operations
// report nothing back except where a result is declared.
#ifndef LECTIO_OUTPUTDEV_H
#define LECTIO_OUTPUTDEV_H

#include <lectio/Export.h>

class Function;
class GString;
class GfxColorSpace;
class GfxInterpreter;
class GfxShading;
class GfxState;
class ImageColorMap;
class PdfDict;
class PdfObject;
class PdfPage;
class Stream;
struct ColorValue;
struct PdfRef;

// Answers true to stop a drawing early.
typedef bool (*AbortCheckCallback)(void* data);

class LECTIO_EXPORT OutputDev {
 public:
  OutputDev() = default;
  virtual ~OutputDev();
  OutputDev(const OutputDev&) = delete;
  OutputDev& operator=(const OutputDev&) = delete;

  // Queries.
  // Whether the device's coordinates grow downwards.
  virtual bool isUpsideDown() = 0;
  // true: text comes glyph by glyph through drawChar; false: string by string.
  virtual bool usesDrawChar() = 0;
  // true: tiling-pattern fills come whole through tilingPatternFill.
  virtual bool usesTilingPatternFill();
  // true: form XObjects given by reference come through drawForm.
  virtual bool usesDrawForm();
  // true: the interpreter runs Type 3 glyph procedures.
  virtual bool interpretsType3Chars() = 0;
  // false: images, shadings and pattern fills are skipped.
  virtual bool needsNonText();
  // true: text that is not drawn is still counted through incCharCount.
  virtual bool needsCharCount();
  // true: the device composes transparency groups and soft masks itself, so the
  // interpreter resets blend mode and opacities at the start of each group.
  virtual bool drawsTransparencyGroups();

  // The page's user-to-device matrix, set at the start of every page.
  virtual void setDefaultCTM(const double ctm[6]);
  // Whether the page is to be drawn; slice values of -1 mean the whole page.
  virtual bool checkPageSlice(PdfPage* page, double hDPI, double vDPI, int rotate, bool useMediaBox,
                              bool crop, int sliceX, int sliceY, int sliceW, int sliceH,
                              bool printing, AbortCheckCallback abortCheck, void* abortCheckData);
  virtual void startPage(int pageNum, GfxState* state);
  virtual void endPage();
  // A bound of the page's work (forms or operators run, work in Type 3 glyphs and pattern
  // cells) left part of the page undrawn; `why` is the report. Nothing by default.
  virtual void pageCutShort(const char* why);

  // Coordinate conversions through the default matrix.
  virtual void cvtDevToUser(double dx, double dy, double* ux, double* uy);
  // Rounds by adding 0.5 and truncating.
  virtual void cvtUserToDev(double ux, double uy, int* dx, int* dy);
  virtual void cvtUserToDev(double ux, double uy, double* dx, double* dy);
  const double* getDefaultCTM() const { return defaultCTM_; }

  // State: saveState gets the state being saved, restoreState the one now current.
  virtual void saveState(GfxState* state);
  virtual void restoreState(GfxState* state);
  // Every update below except the rendering intent and the text updates.
  virtual void updateAll(GfxState* state);
  // The matrix that was concatenated to the CTM, or the identity when replaced.
  virtual void updateCTM(GfxState* state, double m11, double m12, double m21, double m22,
                         double m31, double m32);
  virtual void updateLineDash(GfxState* state);
  virtual void updateFlatness(GfxState* state);
  virtual void updateLineJoin(GfxState* state);
  virtual void updateLineCap(GfxState* state);
  virtual void updateMiterLimit(GfxState* state);
  virtual void updateLineWidth(GfxState* state);
  virtual void updateStrokeAdjust(GfxState* state);
  virtual void updateFillColorSpace(GfxState* state);
  virtual void updateStrokeColorSpace(GfxState* state);
  virtual void updateFillColor(GfxState* state);
  virtual void updateStrokeColor(GfxState* state);
  virtual void updateBlendMode(GfxState* state);
  virtual void updateFillOpacity(GfxState* state);
  virtual void updateStrokeOpacity(GfxState* state);
  virtual void updateFillOverprint(GfxState* state);
  virtual void updateStrokeOverprint(GfxState* state);
  virtual void updateOverprintMode(GfxState* state);
  virtual void updateRenderingIntent(GfxState* state);
  virtual void updateTransfer(GfxState* state);
  virtual void updateFont(GfxState* state);
  virtual void updateTextMat(GfxState* state);
  virtual void updateCharSpace(GfxState* state);
  virtual void updateRender(GfxState* state);
  virtual void updateRise(GfxState* state);
  virtual void updateWordSpace(GfxState* state);
  virtual void updateHorizScaling(GfxState* state);
  virtual void updateTextPos(GfxState* state);
  // shift: the TJ number as written (thousandths of text space).
  virtual void updateTextShift(GfxState* state, double shift);
  virtual void saveTextPos(GfxState* state);
  virtual void restoreTextPos(GfxState* state);

  // Painting and clipping the state's path.
  virtual void stroke(GfxState* state);
  virtual void fill(GfxState* state);
  virtual void eoFill(GfxState* state);
  // Around the fill and the stroke of a path painted by one operator (B, B*, b, b*): the
  // two are one object for transparency.
  virtual void beginFillStroke(GfxState* state);
  virtual void endFillStroke(GfxState* state);
  // mat: pattern space to user space; bbox: the pattern box; x1, y1 exclusive.
  virtual void tilingPatternFill(GfxState* state, GfxInterpreter* gfx, PdfObject* cellContent,
                                 int paintType, int tilingType, PdfDict* resources,
                                 const double mat[6], const double bbox[4], int x0, int y0,
                                 int x1, int y1, double xStep, double yStep);
  // true: the device painted the shading itself.
  virtual bool shadedFill(GfxState* state, GfxShading* shading);
  virtual void clip(GfxState* state);
  virtual void eoClip(GfxState* state);
  virtual void clipToStrokePath(GfxState* state);

  // Text.
  virtual void beginStringOp(GfxState* state);
  virtual void endStringOp(GfxState* state);
  virtual void beginString(GfxState* state, GString* s);
  virtual void endString(GfxState* state);
  virtual void drawChar(GfxState* state, double x, double y, double dx, double dy,
                        double originX, double originY, unsigned code, int nBytes,
                        const unsigned* text, int textLength);
  virtual void drawString(GfxState* state, GString* s);
  // true: the device already has the glyph; its procedure is not run.
  virtual bool beginType3Char(GfxState* state, double x, double y, double dx, double dy,
                              unsigned code, const unsigned* text, int textLength);
  virtual void endType3Char(GfxState* state);
  // Called before endType3Char when the glyph procedure just run painted one stencil mask
  // (drawImageMask) and ran nothing but d0 or d1, q, Q, cm and that image (inline, or an
  // XObject of the font's own resources): shown again in the same font, the glyph would
  // paint the same mask through the same matrices concatenated to its own.
  virtual void type3CharPaintedOneMask(GfxState* state);
  // Called before endType3Char when the glyph procedure just run ran nothing but d1, q, Q,
  // cm, the path operators, f, F, f* and n, and the line, flatness and intent operators: shown
  // again in the same font it would fill the same paths, through the same matrices
  // concatenated to its own, in the fill colour of the text.
  virtual void type3CharFilledOnly(GfxState* state);
  virtual void endTextObject(GfxState* state);
  virtual void incCharCount(int count);
  virtual void beginActualText(GfxState* state, const unsigned* text, int length);
  virtual void endActualText(GfxState* state);

  // Images. The defaults consume an inline image's bytes, which lie inside the
  // content stream the interpreter goes on reading.
  virtual void drawImageMask(GfxState* state, PdfObject* ref, Stream* str, int width, int height,
                             bool invert, bool inlineImg, bool interpolate);
  virtual void setSoftMaskFromImageMask(GfxState* state, PdfObject* ref, Stream* str, int width,
                                        int height, bool invert, bool inlineImg,
                                        bool interpolate);
  virtual void drawImage(GfxState* state, PdfObject* ref, Stream* str, int width, int height,
                         ImageColorMap* colorMap, const int* maskColors, bool inlineImg,
                         bool interpolate);
  virtual void drawMaskedImage(GfxState* state, PdfObject* ref, Stream* str, int width,
                               int height, ImageColorMap* colorMap, PdfObject* maskRef,
                               Stream* maskStr, int maskWidth, int maskHeight, bool maskInvert,
                               bool interpolate);
  virtual void drawSoftMaskedImage(GfxState* state, PdfObject* ref, Stream* str, int width,
                                   int height, ImageColorMap* colorMap, PdfObject* maskRef,
                                   Stream* maskStr, int maskWidth, int maskHeight,
                                   ImageColorMap* maskColorMap, const double* matte,
                                   bool interpolate);

  // Type 3 glyph metrics, forms, PostScript, transparency.
  virtual void type3D0(GfxState* state, double wx, double wy);
  virtual void type3D1(GfxState* state, double wx, double wy, double llx, double lly, double urx,
                       double ury);
  virtual void drawForm(PdfRef ref);
  virtual void psXObject(Stream* psStream, Stream* level1Stream);
  virtual void beginTransparencyGroup(GfxState* state, const double bbox[4],
                                      GfxColorSpace* blendingColorSpace, bool isolated,
                                      bool knockout, bool forSoftMask);
  virtual void endTransparencyGroup(GfxState* state);
  virtual void paintTransparencyGroup(GfxState* state, const double bbox[4]);
  virtual void setSoftMask(GfxState* state, const double bbox[4], bool alpha,
                           Function* transferFunc, ColorValue* backdropColor);
  virtual void clearSoftMask(GfxState* state);

 private:
  double defaultCTM_[6] = {1, 0, 0, 1, 0, 0};
  double defaultInverse_[6] = {1, 0, 0, 1, 0, 0};
};

#endif  // LECTIO_OUTPUTDEV_H
