// The page tree and the page dictionaries. Pages and tree nodes are indirect objects owned by
// their cross-reference sections; the document keeps pointers to them.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>

#include "objects/Objects.h"

namespace Scribo {

class CDocument;
class CFontDict;
class CTextLine;
class CExtGrState;
class CStream;
class CXref;
struct CGrState;

// One node of the page tree (Type /Pages, Kids, Count).
class CPageTree : public CDictObject {
 public:
  // Registers the node in the section with an empty Kids array and Count 0.
  explicit CPageTree(CXref* xref);
  // An existing file's node from the reader's XML, registered in the section made at its own
  // number; its Kids stay references. Null Kids() tells the caller the text was no node;
  // ReadWhole() false, that it did not parse whole.
  CPageTree(CXref* xref, const std::wstring& xml);
  int GetDictType() const override { return dict_type_PAGES; }
  bool ReadWhole() const { return m_bReadWhole; }

  // Appends the page (indirect) to Kids and adds 1 to Count; false (nothing changed) when
  // Kids is full.
  bool AddPage(CDictObject* page);
  // Inserts the page before the page at `index` (anywhere below this node), or appends it
  // to this node when the index is at or past Count; sets its Parent. False when the walk
  // finds no leaf or the node that would hold the page is full.
  bool InsertPage(int index, CDictObject* page);
  // The leaf at the index (a page, or a placeholder of an existing page), or null.
  CObjectBase* GetObj(int index);
  // The leaf at the index when it is a page dictionary, else null.
  CDictObject* GetPage(int index);
  // Takes the leaf at the index out of its node (counts adjusted); null when there is none.
  // The leaf stays owned by its section when it is indirect.
  CObjectBase* RemovePage(int index);
  // Replaces, anywhere below this node, the kid with the node's number and generation by the
  // node itself. False when there is none.
  bool ReplaceKid(CPageTree* node);
  bool Join(CPageTree* node) { return ReplaceKid(node); }
  int GetCount() const;
  CArrayObject* Kids() const;

  // The walk behind the lookups: the leaf at `index`, counting leaves in `counter`.
  CObjectBase* Find(int index, int& counter, bool remove, bool insert, CDictObject* newPage);

 private:
  CObjectBase* FindBelow(int index, int& counter, bool remove, bool insert, CDictObject* newPage,
                         int depth);
  bool ReplaceKidBelow(CPageTree* node, int depth);
  void AddToCount(int delta);

  bool m_bReadWhole = true;
};

// A page. New pages own their first content stream; drawing operators (the content-stream
// writer) append to the current content stream.
// Whether one more annotation can be listed on the page dictionary: it has no Annots (or
// null), or an array with room. Annots that an edited file holds by a reference the reader
// did not resolve cannot be extended, and replacing them would drop the page's annotations.
bool CanListAnnotation(const CDictObject* page);

class CPage : public CDictObject {
 public:
  // A new page registered in the section, with Parent (when given), MediaBox
  // [ 0 0 595.276 841.89 ], Type /Page, Contents with one new stream and direct Resources.
  CPage(CXref* xref, CPageTree* parent, CDocument* document);
  // An existing file's page from the reader's XML, registered in the section made at its own
  // number, normalised: MediaBox four reals (its own or the nearest ancestor's, else
  // [ 0 0 595.276 841.89 ]), Rotate (its own or inherited) taken modulo 360, and new
  // resources named in the Resources it has or inherits (a new empty one when none).
  // Ancestors are the tree nodes the document rebuilt from text. Nothing is drawn on it
  // until OpenForAdditions. ReadWhole() answers false when the text did not parse whole.
  CPage(CXref* xref, CDocument* document, const std::wstring& xml);
  ~CPage() override;
  int GetDictType() const override { return dict_type_PAGE; }
  bool ReadWhole() const { return m_bReadWhole; }
  // Gives a page placed in an existing file's tree its own crop box (see KeepOwnLook).
  void BeforeWrite() override;
  // What closes the drawing left open: "n" for a path, "ET" for a text object, then one "Q"
  // for each saved state. The current content stream is written with these after its bytes,
  // so every written page is balanced while the page stays open for more drawing.
  std::string ClosingOperators() const;

  // An existing page takes new content after its own: Contents becomes an array that keeps
  // the old streams (by reference) and ends with a new stream registered in `newObjects`.
  // False when the stream cannot be made.
  bool OpenForAdditions(CXref* newObjects);
  // A new page placed in an existing file's tree keeps the look it was made with: a
  // rotation it would inherit is set to 0 on it, and a crop box it would inherit is
  // replaced by its own MediaBox when it is written.
  void KeepOwnLook();
  // Appends a new content stream (registered in the section) and makes it current.
  CStream* AddContents(CXref* xref);
  // Sets the filter bits of every stream dictionary of Contents.
  void SetFilter(uint32_t filter);
  CStream* GetStream() const { return m_pStream; }
  // False when the page's annotation list is full (the annotation is then not listed).
  bool AddAnnotation(CDictObject* annotation);
  bool CanAddAnnotation() const { return CanListAnnotation(this); }

  void GetMediaBox(double box[4]) const;
  double GetWidth() const;
  double GetHeight() const;
  // Clamped to 1..14400 points.
  void SetWidth(double value);
  void SetHeight(double value);
  // Ignored unless the angle is a positive multiple of 90; adds to the present Rotate.
  void SetRotate(int angle);
  int GetRotate() const;

  CGrState* GetGrState() const { return m_pGrState; }
  // q: pushes a copy of the current entry. Q: pops it, never below the root.
  void GrSave();
  void GrRestore();
  // The page's name for the state and " gs".
  void SetExtGrState(CExtGrState* state);
  // The document's shared alpha states (alpha byte / 255); nothing in PDF/A mode.
  void SetFillAlpha(unsigned char alpha);
  void SetStrokeAlpha(unsigned char alpha);

  // Resource names ("F1", "E1", "X1", "S1", "P1"), assigned on first use; null when the page
  // has no Resources dictionary.
  const char* GetFontName(CObjectBase* font);
  const char* GetExtGrStateName(CObjectBase* state);
  const char* GetXObjectName(CObjectBase* xobject);
  const char* GetShadingName(CObjectBase* shading);
  const char* GetPatternName(CObjectBase* pattern);

  // Content operators (PageContent.cpp), one operator a line into the current content
  // stream. Operands are clamped to the ranges PDF readers accept; the page keeps its
  // drawing mode, current point, text matrix and state stack in step with what it wrote.
  // Points of the path operators (m, l, c and the ellipses and arcs made of them) are mapped
  // through this matrix [a b c d e f] before they are written; null writes them as given.
  // The current point stays in the given space.
  void SetPointMatrix(const double* matrix);
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void ClosePath();
  // A full ellipse of four curves, starting and ending at (x - rx, y).
  void Ellipse(double x, double y, double rx, double ry);
  // An elliptic arc from the current point, angles in degrees, one curve per quadrant.
  void EllipseArc(double x, double y, double rx, double ry, double startAngle,
                  double endAngle, bool clockwise);
  void EndPath();
  void Fill();
  void EoFill();
  void Stroke();
  void FillStroke();
  void EoFillStroke();
  void Clip();
  void Eoclip();
  // "cm"; a matrix with a value that is not finite is refused and writes nothing.
  void Concat(double a, double b, double c, double d, double e, double f);
  // Makes the current matrix equal to the given one through a relative "cm"; nothing when
  // it already is (within 0.001), when the given one is not finite, or when the matrix in
  // force is singular and so cannot be undone by concatenation.
  void SetTransform(double a, double b, double c, double d, double e, double f);
  void SetLineWidth(double width);
  void SetLineCap(int cap);
  void SetLineJoin(int join);
  void SetMiterLimit(double limit);
  // Nothing for an empty pattern or one of zeros only.
  void SetDash(const double* pattern, size_t count, double phase);
  void SetFillColor(unsigned char r, unsigned char g, unsigned char b);
  void SetStrokeColor(unsigned char r, unsigned char g, unsigned char b);
  void SetPatternColorSpace(CObjectBase* pattern);
  void DrawImage(CObjectBase* image, double x, double y, double width, double height);
  void DrawShading(CObjectBase* shading);
  void BeginText();
  void EndText();
  void MoveTextPos(double tx, double ty);
  void SetTextMatrix(double a, double b, double c, double d, double e, double f);
  void SetCharSpace(double value);
  void SetHorizontalScaling(double value);
  void SetTextRenderingMode(int mode);
  // The size is clamped to 0..1000; nothing when the page cannot name the font.
  void SetFontAndSize(CFontDict* font, double size);
  // The codes as one string at (x, y) in the current font; text needs a current font.
  void DrawText(double x, double y, const uint8_t* codes, size_t length);
  // One line of glyph runs: Tj for one run, TJ with the shifts for several.
  void DrawTextLine(const CTextLine& line);
  CFontDict* GetFont() const { return m_pFont; }
  void GetCurrentPoint(double* x, double* y) const {
    *x = m_dCurX;
    *y = m_dCurY;
  }

  // Drawing mode of the content writer: 1 page level, 2 in a path, 3 in text, 4 after a clip.
  int GetDrawingMode() const { return m_nMode; }
  void SetDrawingMode(int mode) { m_nMode = mode; }
  CXref* GetXref() const { return m_pXref; }
  CDocument* GetDocument() const { return m_pDocument; }

 private:
  // The page's Resources, else the nearest ancestor's; null when none has a dictionary.
  CDictObject* FindResources() const;
  // The parent node of the page or of a node: a dictionary, or the node the document rebuilt
  // for a placeholder; null at the root or for a node that was not rebuilt.
  CDictObject* ParentOf(const CDictObject* dict) const;
  // The value of the key on the page, else on the nearest ancestor that has it.
  CObjectBase* Inherited(const char* key) const;
  void DropMistypedInherited();
  void NormaliseMediaBox();
  void NormaliseRotate();
  void NormaliseResources();
  void SetMediaBoxSide(size_t index, double value);
  CArrayObject* Contents() const;

  CXref* m_pXref;
  CDocument* m_pDocument;
  bool m_bReadWhole = true;
  bool m_bOwnLook = false;
  CStream* m_pStream = nullptr;
  int m_nMode = 1;
  CGrState* m_pGrState = nullptr;
  void WriteReals(std::initializer_list<double> values, const char* op);
  // Pairs of coordinates through the point matrix, then as WriteReals.
  void WritePoints(std::initializer_list<double> values, const char* op);
  bool m_bPointMatrix = false;
  double m_dPointMatrix[6] = {1, 0, 0, 1, 0, 0};
  void Paint(const char* op);
  void WriteColor(unsigned char r, unsigned char g, unsigned char b, const char* op,
                  double stored[3]);
  void ArcSegments(double x, double y, double rx, double ry, double from, double to,
                   bool clockwise);
  void ArcSegment(double x, double y, double rx, double ry, double from, double to);
  // Td to the absolute point (x, y) from the current text line start.
  void MoveTextPosTo(double x, double y);
  void WriteTextString(const uint8_t* codes, size_t length);

  double m_dTextMatrix[6] = {1, 0, 0, 1, 0, 0};
  double m_dCurX = 0, m_dCurY = 0;
  double m_dStartX = 0, m_dStartY = 0;
  double m_dTextLineX = 0, m_dTextLineY = 0;
  CFontDict* m_pFont = nullptr;
  int m_nFontsCount = 0;
  int m_nExtGStatesCount = 0;
  int m_nXObjectsCount = 0;
  int m_nShadingsCount = 0;
  int m_nPatternsCount = 0;
};

}  // namespace Scribo
