// The content interpreter: runs a page's content streams operator by operator
// on a graphics state and tells an output device about every state change and
// painting step. Annotation appearances, forms, Type 3 glyphs and pattern cells
// run nested through the same interpreter.
//
// The page display builds one per page drawing: it saves the state once,
// displays the contents inside it, ends the page, draws annotations through
// drawAnnot and deletes the interpreter, which ends the page on the device.
// Forms, transparency groups, soft-mask groups and annotation appearances run
// through runForm; pattern fills run their cells the same way, and shadings a
// device does not paint itself are decomposed into flat fills.
//
// Ownership: borrows the xref, optional content, device and dictionaries,
// which outlive it; owns its states and resource scopes. Thread: the
// document's thread. Failure: problems in content are reported through
// reportError and skipped; a content stream is given up after more than 500
// failed operators; the page's drawing ends when the abort callback answers true or
// the page's work bound is reached.
#ifndef LECTIO_CONTENT_GFXINTERPRETER_H
#define LECTIO_CONTENT_GFXINTERPRETER_H

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "content/OutputDev.h"
#include "content/Type3ProcedureCache.h"
#include "core/PdfObject.h"

struct ColorValue;
class AnnotationBorderStyle;
class Function;
class GfxColorSpace;
class Gfx8BitFont;
class GfxFont;
class GfxFontDict;
class GString;
class GfxPattern;
class GfxPatternColorSpace;
class GfxTilingPattern;
class GfxShadingPattern;
class GfxShading;
class GfxFunctionShading;
class GfxAxialShading;
class GfxRadialShading;
class GfxGouraudTriangleShading;
class GfxPatchMeshShading;
struct GfxPatch;
class GfxState;
class OptionalContentVisibility;
class PdfArray;
class PdfDict;
class PdfLexer;
class PdfParser;
class Stream;
struct PdfRectangle;

// One level of the resource chain: a page's, a form's or a Type 3 font's.
class GfxResourceScope {
 public:
  GfxResourceScope(XRefTable* xref, PdfDict* resources, GfxResourceScope* next);
  ~GfxResourceScope();
  GfxResourceScope(const GfxResourceScope&) = delete;
  GfxResourceScope& operator=(const GfxResourceScope&) = delete;

  GfxFontDict* getFonts() const { return fonts_.get(); }
  // Each a dictionary when present, else null.
  PdfObject* getXObjects() { return &xObjects_; }
  PdfObject* getColorSpaces() { return &colorSpaces_; }
  PdfObject* getPatterns() { return &patterns_; }
  PdfObject* getShadings() { return &shadings_; }
  PdfObject* getExtGStates() { return &extGStates_; }
  PdfObject* getProperties() { return &properties_; }
  GfxResourceScope* getNext() const { return next_; }
  GfxResourceScope* takeNext();

 private:
  std::unique_ptr<GfxFontDict> fonts_;
  PdfObject xObjects_, colorSpaces_, patterns_, shadings_, extGStates_, properties_;
  GfxResourceScope* next_;
};

// What an operand must be.
enum GfxOperandKind {
  gfxOperandBool = 0,
  gfxOperandInt = 1,
  gfxOperandNum = 2,
  gfxOperandString = 3,
  gfxOperandName = 4,
  gfxOperandArray = 5,
  gfxOperandProps = 6,
  gfxOperandSCN = 7,
  gfxOperandNone = 8,
};

class GfxInterpreter {
 public:
  // Operand slots of one operator.
  static constexpr int maxOperands = 33;
  // A stream is given up after this many failed operators.
  static constexpr int maxErrors = 500;
  // Nested content (forms, soft masks, Type 3 glyphs, pattern cells,
  // annotation appearances) runs at most this many levels below the page.
  static constexpr int maxNesting = 100;
  // A soft mask set below this many levels of nested content is ignored.
  static constexpr int maxSoftMaskNesting = 20;
  // Flat fills the shadings of a page may be decomposed into: once reached,
  // the shading being decomposed is split no further and later ones are
  // skipped, and the page is reported cut short.
  static constexpr int maxShadingPieces = 100000;
  // Saved graphics states held at once, nested content included; a q beyond
  // it is reported and refused, and its Q is then refused too.
  static constexpr int maxSaveDepth = 10000;
  // Objects read inside Type 3 glyph procedures and tiling pattern cells per
  // page (each cell counts one more); glyphs and cells beyond it are not run
  // (glyphs showing glyphs, cells tiling cells, multiply their work with each level).
  // A recorded procedure replayed reads nothing and counts nothing (the page's operator
  // bound still counts what it runs); the bound is raised by type3WorkPerNewObject for
  // every object of content the page runs for the first time, so that what the file holds
  // is drawn whole.
  static constexpr long maxType3Work = 5000000;
  static constexpr long type3WorkPerNewObject = 4;
  // The work of one page drawing, nested content and annotations included: at most this
  // many forms run (form XObjects, soft masks, annotation appearances) and this many
  // operators execute, each bound raised by one for every object read from content the
  // page had not run before (repeats of a form count once), so that what the file holds
  // is drawn whole. Past either, or once the abort callback answers true, the whole
  // drawing ends (one report, and the device is told a bound ended it), so forms drawing
  // forms cannot multiply without end.
  static constexpr int maxPageForms = 100000;
  static constexpr long maxPageOperators = 20000000;

  // pageNum is 1-based; optionalContent, resources and cropBox may be null.
  GfxInterpreter(XRefTable* xref, const OptionalContentVisibility* optionalContent,
                 OutputDev* out, int pageNum, PdfDict* resources, double hDPI, double vDPI,
                 const PdfRectangle* box, const PdfRectangle* cropBox, int rotate,
                 AbortCheckCallback abortCheck, void* abortCheckData);
  ~GfxInterpreter();
  GfxInterpreter(const GfxInterpreter&) = delete;
  GfxInterpreter& operator=(const GfxInterpreter&) = delete;

  // One saved state, always taken (the content's q goes through the cap of opSave); the
  // page contents run inside one.
  void saveState();
  void restoreState();
  // Where a run of content takes its objects and where it puts what it read: a recording
  // replayed in place of the stream, or one being made of what the parser reads (a Type 3
  // glyph procedure's own objects, not those of content it runs).
  struct ContentRun {
    const Type3ProcedureCache::Recording* replay = nullptr;
    size_t next = 0;                                   // the replay's next object
    Type3ProcedureCache::Recording* record = nullptr;  // null once an object cannot be kept
    bool ended = false;                                // the content was read to its end
  };
  // contents: a stream, a reference to one, or an array of them run as one; `run`, when
  // given, records it.
  void display(PdfObject* contents, ContentRun* run = nullptr);
  // Restores what the contents left saved and closes open marked content.
  void endOfPage();
  // Draws an appearance stream fitted onto the rectangle (default user space),
  // then the border when given.
  void drawAnnot(PdfObject* appearance, AnnotationBorderStyle* border, double xMin, double yMin,
                 double xMax, double yMax);

  int getPageNum() const { return pageNum_; }
  OutputDev* getOutputDev() const { return out_; }
  GfxState* getState() const { return state_; }
  XRefTable* getXRef() const { return xref_; }
  bool isVisible() const { return visible_; }
  // Levels of nested content now running below the page's.
  int getNestingDepth() const { return nesting_; }

  // Around nested content: the device saves, the current state is replaced by
  // a detached copy (path included) that nested content cannot restore past.
  GfxState* saveStateChain();
  void restoreStateChain(GfxState* previous);
  // A form's or Type 3 font's resources, in front of the chain while it runs.
  void pushResources(PdfDict* resources);
  void popResources();

  // Tiling pattern cells, for a device that takes tiling fills whole. runTilingCells runs
  // the cell once for every index in [x0, x1) x [y0, y1), at `matrix` (pattern space to the
  // current user space) moved by the steps, as the interpreter does for other devices.
  // runTilingCellAlone runs it once at `matrix` with a clip box of the cell's own box,
  // for a device that draws the cell on a surface of its own and repeats that. Each cell
  // counts against the page's work bound for pattern cells; past it, or once the abort
  // callback (asked every 101 cells) answers true, no more cells run.
  void runTilingCells(PdfObject* content, PdfDict* resources, const double matrix[6],
                      const double bbox[4], int x0, int y0, int x1, int y1, double xStep,
                      double yStep);
  void runTilingCellAlone(PdfObject* content, PdfDict* resources, const double matrix[6],
                          const double bbox[4]);

  // Lookups through the resource chain, innermost scope first.
  GfxFont* findFontByRef(PdfRef ref);
  std::unique_ptr<GfxPattern> findPattern(const char* name);
  std::unique_ptr<GfxShading> findShading(const char* name);

 private:
  struct OperatorEntry;
  typedef void (GfxInterpreter::*Handler)(PdfObject args[], int numArgs);
  struct MarkedContent {
    int kind;  // 0 optional content, 1 actual text, 2 other
    bool visible;
  };
  static const OperatorEntry operatorTable[];
  static const int operatorCount;
  static const OperatorEntry* findOperator(const char* name);
  static bool checkOperand(const PdfObject& arg, GfxOperandKind kind);

  // Running content.
  void runContent(ContentRun* run = nullptr);
  // The next object of the running content; a replayed command is borrowed (never freed).
  void readObject(ContentRun* run, PdfObject* obj);
  bool dispatchOperator(const char* name, PdfObject args[], int numArgs);
  bool isContentLoop(const PdfObject& contents) const;
  void popMarkedContent();
  int position() const;
  bool abortRequested();
  // False once the page's drawing has ended (aborted or out of work); counts one form run.
  bool startFormRun();
  void stopDrawing(const char* why);
  // Reports a work bound that leaves the page drawn in part, once (*reported tells), and
  // goes on drawing.
  void reportCutOnce(bool* reported, const char* why);
  void printOperands(const char* head, PdfObject args[], int numArgs) const;

  // Lookups.
  bool lookupResource(PdfObject* (GfxResourceScope::*entry)(), const char* name, PdfObject* out,
                      bool fetch);
  bool findXObjectRaw(const char* name, PdfObject* out);
  bool findProperties(const char* name, PdfObject* out);

  // Paths and painting.
  enum class Paint { Stroke, Fill, EoFill, FillStroke, EoFillStroke };
  void paintPath(bool closeFirst, Paint paint);
  bool glyphShapeOnly() const;
  void finishPath();
  void fillWithPattern(bool evenOdd);
  void strokeWithPattern();
  void fillPattern(GfxPattern* pattern, bool stroke, bool evenOdd, bool text);
  void fillTilingPattern(GfxTilingPattern* pattern, bool stroke, bool evenOdd, bool text);
  void tileCells(GfxTilingPattern* pattern, const double m1[6], const double iptm[6]);
  void fillShadingPattern(GfxShadingPattern* pattern, bool stroke, bool evenOdd, bool text);
  void paintShadingFrame(GfxShading* shading, bool withBackground = false);
  void fillShading(GfxShading* shading);
  void clipToRectangle(double x0, double y0, double x1, double y1);
  void clipToCurrentPath(bool evenOdd);

  // Shading decomposition into flat fills.
  struct ShadingCell;
  struct GouraudVertex;
  void fillPiece(const ColorValue& colour);
  // Whether a piece that needs splitting may be split; a refusal reports the budget spent.
  bool maySplit();
  void reportShadingBudget();
  void fillFunctionShading(GfxFunctionShading* shading);
  void fillFunctionShadingCell(GfxFunctionShading* shading, const ShadingCell& cell, int depth);
  void fillAxialShading(GfxAxialShading* shading);
  void fillRadialShading(GfxRadialShading* shading);
  void fillGouraudShading(GfxGouraudTriangleShading* shading);
  void fillGouraudTriangle(GfxGouraudTriangleShading* shading, const GouraudVertex v[3],
                           int depth);
  void fillPatchMeshShading(GfxPatchMeshShading* shading);
  void fillPatch(GfxPatchMeshShading* shading, const GfxPatch& patch, int depth);

  // Colour.
  bool ignoringColour(const char* what);
  void setDeviceColour(bool stroke, PdfObject args[], int numArgs, int mode);
  void setColourSpace(bool stroke, PdfObject* arg);
  void installColour(bool stroke, std::unique_ptr<GfxColorSpace> space, const ColorValue& colour);
  void setColour(bool stroke, PdfObject args[], int numArgs, bool patternAware);
  void setPatternColour(bool stroke, GfxPatternColorSpace* space, PdfObject args[], int numArgs,
                        const char* op);
  void setPattern(bool stroke, std::unique_ptr<GfxPattern> pattern);
  void updateColour(bool stroke, const ColorValue& colour);

  // Named parameter sets.
  void applyExtGState(PdfDict* dict);
  void applyLineEntries(PdfDict* dict);
  void applyFontEntry(PdfDict* dict);
  void applyBlendEntries(PdfDict* dict);
  void applyOverprintEntries(PdfDict* dict);
  void applyTransfer(PdfObject* obj);
  void applySoftMaskEntry(PdfObject* obj);
  void applySoftMask(PdfObject* group, PdfObject* groupRef, bool alpha, bool knockout,
                     Function* transfer, PdfObject* backdrop);
  void setLineDash(PdfObject* array, double phase);
  void setRenderingIntent(const char* name);

  // Operator handlers.
  void opSave(PdfObject args[], int numArgs);
  void opRestore(PdfObject args[], int numArgs);
  void opConcat(PdfObject args[], int numArgs);
  void opSetLineWidth(PdfObject args[], int numArgs);
  void opSetLineCap(PdfObject args[], int numArgs);
  void opSetLineJoin(PdfObject args[], int numArgs);
  void opSetMiterLimit(PdfObject args[], int numArgs);
  void opSetDash(PdfObject args[], int numArgs);
  void opSetRenderingIntent(PdfObject args[], int numArgs);
  void opSetFlat(PdfObject args[], int numArgs);
  void opSetExtGState(PdfObject args[], int numArgs);
  void opMoveTo(PdfObject args[], int numArgs);
  void opLineTo(PdfObject args[], int numArgs);
  void opCurveTo(PdfObject args[], int numArgs);
  void opCurveTo1(PdfObject args[], int numArgs);
  void opCurveTo2(PdfObject args[], int numArgs);
  void opRectangle(PdfObject args[], int numArgs);
  void opClosePath(PdfObject args[], int numArgs);
  void opEndPath(PdfObject args[], int numArgs);
  void opStroke(PdfObject args[], int numArgs);
  void opCloseStroke(PdfObject args[], int numArgs);
  void opFill(PdfObject args[], int numArgs);
  void opEOFill(PdfObject args[], int numArgs);
  void opFillStroke(PdfObject args[], int numArgs);
  void opEOFillStroke(PdfObject args[], int numArgs);
  void opCloseFillStroke(PdfObject args[], int numArgs);
  void opCloseEOFillStroke(PdfObject args[], int numArgs);
  void opClip(PdfObject args[], int numArgs);
  void opEOClip(PdfObject args[], int numArgs);
  void opSetFillGray(PdfObject args[], int numArgs);
  void opSetStrokeGray(PdfObject args[], int numArgs);
  void opSetFillRGBColor(PdfObject args[], int numArgs);
  void opSetStrokeRGBColor(PdfObject args[], int numArgs);
  void opSetFillCMYKColor(PdfObject args[], int numArgs);
  void opSetStrokeCMYKColor(PdfObject args[], int numArgs);
  void opSetFillColorSpace(PdfObject args[], int numArgs);
  void opSetStrokeColorSpace(PdfObject args[], int numArgs);
  void opSetFillColor(PdfObject args[], int numArgs);
  void opSetStrokeColor(PdfObject args[], int numArgs);
  void opSetFillColorN(PdfObject args[], int numArgs);
  void opSetStrokeColorN(PdfObject args[], int numArgs);
  void opShFill(PdfObject args[], int numArgs);
  void opXObject(PdfObject args[], int numArgs);
  void opBeginMarkedContent(PdfObject args[], int numArgs);
  void opEndMarkedContent(PdfObject args[], int numArgs);
  void opMarkPoint(PdfObject args[], int numArgs);
  void opBeginIgnoreUndef(PdfObject args[], int numArgs);
  void opEndIgnoreUndef(PdfObject args[], int numArgs);
  void opBeginImage(PdfObject args[], int numArgs);
  void opImageData(PdfObject args[], int numArgs);
  void opEndImage(PdfObject args[], int numArgs);
  void opBeginText(PdfObject args[], int numArgs);
  void opEndText(PdfObject args[], int numArgs);
  void opSetCharSpacing(PdfObject args[], int numArgs);
  void opSetWordSpacing(PdfObject args[], int numArgs);
  void opSetHorizScaling(PdfObject args[], int numArgs);
  void opSetTextLeading(PdfObject args[], int numArgs);
  void opSetFont(PdfObject args[], int numArgs);
  void opSetTextRender(PdfObject args[], int numArgs);
  void opSetTextRise(PdfObject args[], int numArgs);
  void opTextMove(PdfObject args[], int numArgs);
  void opTextMoveSet(PdfObject args[], int numArgs);
  void opSetTextMatrix(PdfObject args[], int numArgs);
  void opTextNextLine(PdfObject args[], int numArgs);
  void opShowText(PdfObject args[], int numArgs);
  void opMoveShowText(PdfObject args[], int numArgs);
  void opMoveSetShowText(PdfObject args[], int numArgs);
  void opShowSpaceText(PdfObject args[], int numArgs);
  void opSetCharWidth(PdfObject args[], int numArgs);
  void opSetCacheDevice(PdfObject args[], int numArgs);

  // Text.
  void selectFont(GfxFont* font, double size);
  void nextLine();
  bool startShowing(const char* noFontMessage);
  void showOrCount(GString* s);
  void showString(GString* s);
  void showGlyphsOnce(GfxFont* font, GString* s);
  void showInPatterns(GfxFont* font, GString* s, int render, bool fillPattern, bool strokePattern);
  void textBox(GfxFont* font, GString* s, double startX, double startY, double box[4]) const;
  void fillGlyphsWithPattern(GfxFont* font, GString* s, double startX, double startY);
  void strokeGlyphsWithPattern(GfxFont* font, GString* s, double startX, double startY);
  void characterAdvance(const GfxFont* font, double dx, double dy, int nBytes,
                        unsigned char firstByte, double* tdx, double* tdy) const;
  void showGlyphs(GfxFont* font, GString* s, double riseX, double riseY);
  void showWhole(GfxFont* font, GString* s);
  void showType3Glyphs(Gfx8BitFont* font, GString* s, double riseX, double riseY);
  void runType3Glyph(Gfx8BitFont* font, unsigned code);
  // Runs what `lexer` (taken; null when `run` replays a recording) reads as nested content
  // whose object is `contents`; `running` (taken) goes on the content-stream stack meanwhile.
  void runNested(PdfObject* contents, PdfObject* running, PdfLexer* lexer,
                 ContentRun* run = nullptr);
  // Runs the glyph procedure `raw` (a reference): replayed when recorded, else read and, the
  // first time, recorded.
  void runType3Procedure(PdfObject* raw, const std::shared_ptr<const std::string>& kept);
  // Whether the objects read in glyph procedures and pattern cells are past their bound,
  // which grows with the objects of content the page runs for the first time.
  bool type3WorkSpent() const;
  // The decoded procedure of the glyph's CharProcs entry `raw`, read once a page; null when
  // it is not kept (not a reference, not a stream, too long).
  std::shared_ptr<const std::string> keptType3Procedure(PdfObject* raw);
  // Steps that follow what the innermost glyph procedure runs (type3Run_).
  void noteType3Operator(const char* name);
  void noteType3XObject(const char* name, bool image);
  void reportWorkBudget();
  bool chargeCell();
  void fillTextWithPattern();

  // Images.
  struct ImageParams;
  struct ImageMasks;
  Stream* readInlineImage(bool* haveLength);
  void skipToEndImage(const std::function<int()>& read, const std::function<int()>& peek);
  void paintImageXObject(PdfObject* ref, PdfObject* stream);
  bool paintImage(PdfObject* ref, Stream* str, bool inlineImage);
  bool paintCheckedImage(PdfObject* ref, Stream* str, bool inlineImage, int bits,
                         int streamSpace);
  bool paintStencil(PdfObject* ref, Stream* str, const ImageParams& image, int bits);
  bool paintColourImage(PdfObject* ref, Stream* str, PdfDict* dict, const ImageParams& image,
                        int bits, int streamSpace);
  std::unique_ptr<GfxColorSpace> imageColourSpace(PdfDict* dict, int streamSpace);
  bool readImageMasks(PdfDict* dict, bool inlineImage, int bits, int components,
                      ImageMasks* masks);
  void readColourKey(PdfArray* pairs, int bits, ImageMasks* masks);
  bool readSoftMask(PdfDict* dict, PdfObject* softMask, int components, ImageMasks* masks);
  // A JPEG 2000 image whose opacity is in its data (SMaskInData) gets it as soft mask.
  void readAlphaInData(Stream* str, PdfDict* dict, const ImageParams& image,
                       ImageMasks* masks);
  void paintPatternStencil(PdfObject* ref, Stream* str, int width, int height, bool invert,
                           bool inlineImage, bool interpolate);
  void countImage(const ImageParams& image);

  // Forms.
  struct FormGroup {
    bool transparency = false;
    bool softMask = false;
    bool isolated = false;
    bool knockout = false;
    bool alpha = false;
    Function* transfer = nullptr;  // soft mask only, borrowed
    PdfObject* backdrop = nullptr;  // soft mask "BC", borrowed
  };
  void runFormXObject(PdfObject* ref, PdfObject* stream);
  bool readFormFrame(PdfDict* dict, double bbox[4], double matrix[6]);
  void runForm(PdfObject* ref, PdfObject* stream, PdfDict* resources, const double matrix[6],
               const double bbox[4], const FormGroup& group);
  void drawAnnotBorder(const AnnotationBorderStyle& border, double xMin, double yMin,
                       double xMax, double yMax);

  XRefTable* xref_;
  const OptionalContentVisibility* optionalContent_;
  OutputDev* out_;
  int pageNum_;
  bool printCommands_;
  GfxResourceScope* resources_ = nullptr;
  GfxState* state_ = nullptr;
  int operationCount_ = 0;  // objects read since the abort callback was last asked
  long formRuns_ = 0;
  long pageOperators_ = 0;
  // Objects read from content streams in their first run of the page, and those streams.
  long newContentObjects_ = 0;
  bool countingContent_ = false;  // the running content is in its first run
  std::set<std::pair<int, int>> contentRun_;
  bool stopped_ = false;  // the page's drawing has ended
  bool fontChanged_ = false;
  int pendingClip_ = 0;  // 0 none, 1 nonzero, 2 even-odd
  int ignoreUndef_ = 0;
  int nesting_ = -1;
  int saveDepth_ = 0;
  int refusedSaves_ = 0;
  std::vector<int> refusedAtChain_;
  int type3Depth_ = 0;  // glyph procedures now running
  // The innermost glyph procedure running: whether it has run nothing but d0/d1, q/Q, cm
  // and images (XObjects from its own resources), and the stencil masks it painted; and
  // whether it has run nothing but d1, q/Q, cm, paths, fills and the line operators.
  struct Type3Run {
    int nesting = -1;                   // nesting_ while its own content runs
    GfxResourceScope* scope = nullptr;  // its own resources (null: it has none)
    bool plain = false;
    int stencils = 0;
    bool filledOnly = false;
  };
  Type3Run type3Run_;
  int patternDepth_ = 0;  // tiling pattern cells now running
  long type3Work_ = 0;    // objects read in glyph procedures and pattern cells
  int shadingPieces_ = 0;  // flat fills of the page's decomposed shadings
  bool shadingBudgetReported_ = false;
  double baseMatrix_[6] = {1, 0, 0, 1, 0, 0};  // the CTM pattern space hangs from
  bool type3BudgetReported_ = false;  // refusedSaves_ when each nested chain began
  bool visible_ = true;
  std::vector<MarkedContent> markedContent_;
  std::vector<PdfObject> contentStack_;
  PdfParser* parser_ = nullptr;
  Type3ProcedureCache type3Procedures_;
  AbortCheckCallback abortCheck_;
  void* abortCheckData_;
};

#endif  // LECTIO_CONTENT_GFXINTERPRETER_H
