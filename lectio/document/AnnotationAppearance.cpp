// Appearance streams written for Line, PolyLine, Polygon and FreeText
// annotations that come without one. Coordinates are relative to the
// annotation rectangle's lower-left corner, which is the stream's BBox origin.
#include <cmath>
#include <cstdlib>
#include <string>

#include <tessel/DecimalNumber.h>

#include "content/BuiltinEncodings.h"
#include "content/ScopedObject.h"
#include "content/StandardFontTables.h"
#include "core/ErrorReport.h"
#include "core/GString.h"
#include "core/MemStream.h"
#include "core/Memory.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/XRefTable.h"
#include "document/FieldTextLayout.h"
#include "document/PdfAnnotation.h"

namespace {

// Builds a drawing-operator string for an annotation that lacks an appearance and installs it as a
// form stream. generateAppearance picks the shape by annotation type and drives one
// AppearanceBuilder: begin first, then one build method, then finish if that method returned true.
// The steps share one text buffer, which grows in painting order, so graphics state such as colour
// and dash must be written before the path it affects. A build method may give up halfway; its
// partial text is then discarded with the builder and the annotation keeps the appearance it had.
constexpr double kCos30 = 0.86602540378443871;  // cos(pi / 6)
constexpr double kSin30 = 0.49999999999999994;  // sin(pi / 6)

// The order must match kNames in lineEnding, which casts an index in that table straight to this
// type.
enum LineEndingStyle {
  endNone,
  endSquare,
  endCircle,
  endDiamond,
  endOpenArrow,
  endClosedArrow,
  endButt,
  endROpenArrow,
  endRClosedArrow,
  endSlash,
};

// An object that is not a name, or a name outside the table, counts as no ending, so a malformed
// entry still leaves a drawable line.
LineEndingStyle lineEnding(PdfObject* name) {
  static const char* const kNames[] = {"None",      "Square",      "Circle", "Diamond",
                                       "OpenArrow", "ClosedArrow", "Butt",   "ROpenArrow",
                                       "RClosedArrow", "Slash"};
  if (!name->isName()) return endNone;
  for (int i = 0; i < 10; ++i) {
    if (name->isName(kNames[i])) return static_cast<LineEndingStyle>(i);
  }
  return endNone;
}

// Distance by which the line is shortened so that it stops at the inner side of the ending instead
// of running through it. With w = 2 a square takes 12 and a closed arrow 20 * cos 30 = 17.32. Open
// arrow, butt and slash return 0 because the line has to reach the end point itself. These factors
// must stay in step with the sizes in writeLineEnding.
double lineEndingInset(LineEndingStyle style, double w) {
  switch (style) {
    case endSquare:
    case endCircle:
    case endDiamond:
      return 6 * w;
    case endClosedArrow:
    case endROpenArrow:
    case endRClosedArrow:
      return 10 * w * kCos30;
    default:
      return 0;
  }
}

// dict[key] as a number, else fallback.
double numberEntry(PdfDict* dict, const char* key, double fallback) {
  ScopedObject value;
  return dict->lookup(key, value.out())->isNum() ? value->getNum() : fallback;
}

// Callers pass constant strings, so the dictionary is given a copy of the key made for this entry;
// nothing here frees that copy.
void addEntry(PdfDict* dict, const char* key, PdfObject* value) { dict->add(copyCString(key), value); }

void addName(PdfDict* dict, const char* key, const char* name) {
  PdfObject value;
  value.initName(copyCString(name));
  addEntry(dict, key, &value);
}

}  // namespace

// Holds the state of one appearance while it is written. The annotation, dictionary and table are
// borrowed and must outlive the builder; the text buffer is its own until finish gives it away, so
// finish may run at most once and nothing may be written after it.
class PdfAnnotation::AppearanceBuilder {
 public:
  AppearanceBuilder(PdfAnnotation* annotation, PdfDict* dict)
      : a_(annotation), dict_(dict), xref_(annotation->xref_), text_(new GString()) {}
  // After finish, text_ is null and opacity_ has been given up, so this releases something only
  // when the build failed or the opacity was never handed on.
  ~AppearanceBuilder() {
    delete text_;
    opacity_.free();
  }

  // Runs before any drawing so that the graphics state covers everything that follows. The name
  // GS1 written here must be the one finish defines under ExtGState.
  void begin() {
    ScopedObject ca;
    if (dict_->lookup("CA", ca.out())->isNum()) {
      opacity_.initDict(xref_);
      PdfObject value;
      value.initReal(ca->getNum());
      addEntry(opacity_.getDict(), "ca", &value);
      text_->append("/GS1 gs\n");
    }
  }

  bool buildLine();
  bool buildPolyLine();
  bool buildPolygon();
  bool buildFreeText();

  // Makes the stream and hands it to the annotation.
  void finish(bool withFont) {
    PdfObject streamDict;
    streamDict.initDict(xref_);
    PdfDict* d = streamDict.getDict();
    PdfObject value;
    // The length is taken here, so the text must be complete by now.
    value.initInt(text_->length());
    addEntry(d, "Length", &value);
    addName(d, "Subtype", "Form");
    value.initArray(xref_);
    // The box starts at the origin because drawing coordinates are relative to the rectangle: a
    // rectangle 100 200 150 230 gives 0 0 50 30.
    double box[4] = {0, 0, a_->x2_ - a_->x1_, a_->y2_ - a_->y1_};
    for (double v : box) {
      PdfObject number;
      number.initReal(v);
      value.getArray()->add(&number);
    }
    addEntry(d, "BBox", &value);
    if (withFont || opacity_.isDict()) {
      PdfObject resources;
      resources.initDict(xref_);
      // The font is registered under the same name that writeText puts before Tf; changing one
      // without the other leaves the text without its font.
      if (withFont) {
        PdfObject fonts, font;
        fonts.initDict(xref_);
        font.initDict(xref_);
        addName(font.getDict(), "Type", "Font");
        addName(font.getDict(), "Subtype", "Type1");
        addName(font.getDict(), "BaseFont", "Helvetica");
        addName(font.getDict(), "Encoding", "WinAnsiEncoding");
        addEntry(fonts.getDict(), kDefaultAppearanceFont, &font);
        addEntry(resources.getDict(), "Font", &fonts);
      }
      if (opacity_.isDict()) {
        PdfObject states;
        states.initDict(xref_);
        addEntry(states.getDict(), "GS1", &opacity_);
        // The states dictionary holds the opacity now, so the field is cleared to keep the
        // destructor from releasing it as well.
        opacity_.initNull();
        addEntry(resources.getDict(), "ExtGState", &states);
      }
      addEntry(d, "Resources", &resources);
    }
    // The old appearance goes before the old text, since a stream made here reads directly from
    // that text's buffer.
    a_->appearance_.free();
    delete a_->generatedText_;
    a_->generatedText_ = text_;
    text_ = nullptr;
    // The stream is given a pointer into generatedText_, so that string must stay alive and
    // unchanged for as long as the appearance does.
    auto* stream = new MemStream(a_->generatedText_->cstr(), 0,
                                 static_cast<unsigned>(a_->generatedText_->length()), &streamDict);
    a_->appearance_.initStream(stream);
  }

 private:
  // Page to stream coordinates: with x1_ = 100, x = 130 becomes 30.
  double relX(double x) const { return x - a_->x1_; }
  double relY(double y) const { return y - a_->y1_; }

  // Returns the width actually written, which callers use to scale endings and insets. A zero or
  // negative width becomes 0.1. Dashes of 3 and 2 come out as "[ 3.0000 2.0000] 0 d".
  double writeLineStyle() {
    const AnnotationBorderStyle& border = a_->borderStyle_;
    double w = border.getWidth() > 0 ? border.getWidth() : 0.1;
    text_->appendf("{0:.4f} w\n", w);
    if (border.getType() == annotBorderDashed) {
      text_->append("[");
      for (double dash : border.getDash()) text_->appendf(" {0:.4f}", dash);
      text_->append("] 0 d\n");
    }
    text_->append("0 j\n0 J\n");
    return w;
  }

  // The component count selects the colour space: none gives black, 1 gray, 3 RGB, 4 CMYK. Any
  // other count writes nothing and leaves the current colour in force.
  void writeStrokeColor() {
    const AnnotationBorderStyle& border = a_->borderStyle_;
    const double* c = border.getColor();
    switch (border.getNumColorComps()) {
      case 0: text_->append("0 G\n"); break;
      case 1: text_->appendf("{0:.2f} G\n", c[0]); break;
      case 3: text_->appendf("{0:.2f} {1:.2f} {2:.2f} RG\n", c[0], c[1], c[2]); break;
      case 4: text_->appendf("{0:.2f} {1:.2f} {2:.2f} {3:.2f} K\n", c[0], c[1], c[2], c[3]); break;
      default: break;
    }
  }

  // Returns whether a fill colour was written. A missing array, or one whose length is not 1, 3 or
  // 4, gives false: buildLine then leaves its endings unfilled, and buildPolygon gives up. An
  // element that is not a number counts as 0.
  bool writeFillColor() {
    ScopedObject ic;
    if (!dict_->lookup("IC", ic.out())->isArray()) return false;
    PdfArray* array = ic->getArray();
    double c[4] = {0, 0, 0, 0};
    // Stopping at 4 protects c from a longer array, which the switch below then rejects by its
    // full count.
    for (int i = 0; i < array->count() && i < 4; ++i) {
      ScopedObject element;
      if (array->get(i, element.out())->isNum()) c[i] = element->getNum();
    }
    switch (array->count()) {
      case 1: text_->appendf("{0:.2f} g\n", c[0]); return true;
      case 3: text_->appendf("{0:.2f} {1:.2f} {2:.2f} rg\n", c[0], c[1], c[2]); return true;
      case 4: text_->appendf("{0:.2f} {1:.2f} {2:.2f} {3:.3f} k\n", c[0], c[1], c[2], c[3]); return true;
      default: return false;
    }
  }

  void moveTo(double x, double y) { text_->appendf("{0:.4f} {1:.4f} m\n", x, y); }
  void lineTo(double x, double y) { text_->appendf("{0:.4f} {1:.4f} l\n", x, y); }
  // Adds to the current path without painting it, so several segments can share one S.
  void segment(double x1, double y1, double x2, double y2) {
    text_->appendf("{0:.4f} {1:.4f} m {2:.4f} {3:.4f} l\n", x1, y1, x2, y2);
  }

  // Four Bezier quarter arcs, counter-clockwise from the rightmost point. The factor sets how far
  // the control points lie along the tangents: for r = 10, k is 5.5228 and the first arc leaves
  // (cx + 10, cy) towards (cx + 10, cy + 5.5228). op is the painting operator and ends the path.
  void writeCircle(double cx, double cy, double r, const char* op) {
    double k = 0.55228475 * r;
    moveTo(cx + r, cy);
    const double curves[4][6] = {
        {cx + r, cy + k, cx + k, cy + r, cx, cy + r},
        {cx - k, cy + r, cx - r, cy + k, cx - r, cy},
        {cx - r, cy - k, cx - k, cy - r, cx, cy - r},
        {cx + k, cy - r, cx + r, cy - k, cx + r, cy},
    };
    for (const auto& c : curves) {
      text_->appendf("{0:.4f} {1:.4f} {2:.4f} {3:.4f} {4:.4f} {5:.4f} c\n", c[0], c[1], c[2], c[3],
                     c[4], c[5]);
    }
    text_->appendf("{0:s}\n", op);
  }

  // (dx, dy) points from the end into the line.
  void writeLineEnding(LineEndingStyle style, double x, double y, double dx, double dy, double w,
                       bool fill) {
    // Both operators close the path first, so the shapes below leave out their last side; b also
    // fills.
    const char* close = fill ? "b\n" : "s\n";
    // In the cases below (dy, -dx) is the perpendicular, pointing to the right of the direction.
    // The examples take w = 1, the end at (0, 0) and the direction (1, 0).
    double s = 6 * w, h = 3 * w, len = 10 * w;
    switch (style) {
      case endSquare:
        // Corners (6, -3), (0, -3), (0, 3), (6, 3): the outer side passes through the end point.
        moveTo(x + s * dx + h * dy, y + s * dy - h * dx);
        lineTo(x + h * dy, y - h * dx);
        lineTo(x - h * dy, y + h * dx);
        lineTo(x + s * dx - h * dy, y + s * dy + h * dx);
        text_->append(close);
        break;
      case endCircle:
        // The centre lies one radius inside, so the circle touches the end point and its far side
        // meets the shortened line.
        writeCircle(x + h * dx, y + h * dy, h, fill ? "b" : "s");
        break;
      case endDiamond:
        moveTo(x, y);
        lineTo(x + h * dx - h * dy, y + h * dy + h * dx);
        lineTo(x + s * dx, y + s * dy);
        lineTo(x + h * dx + h * dy, y + h * dy - h * dx);
        text_->append(close);
        break;
      case endOpenArrow:
      case endClosedArrow:
        // Barbs at 30 degrees on either side of the line, from (8.66, -5) to the tip (0, 0) to
        // (8.66, 5). S leaves the back of the open form undrawn.
        moveTo(x + kCos30 * len * dx + kSin30 * len * dy, y + kCos30 * len * dy - kSin30 * len * dx);
        lineTo(x, y);
        lineTo(x + kCos30 * len * dx - kSin30 * len * dy, y + kCos30 * len * dy + kSin30 * len * dx);
        text_->append(style == endOpenArrow ? "S\n" : close);
        break;
      case endButt:
        moveTo(x + h * dy, y - h * dx);
        lineTo(x - h * dy, y + h * dx);
        text_->append("S\n");
        break;
      case endROpenArrow:
      case endRClosedArrow:
        // The reversed arrow has its tip inside the line at (8.66, 0) and its barbs level with the
        // end point, at (0, -5) and (0, 5).
        moveTo(x + kSin30 * len * dy, y - kSin30 * len * dx);
        lineTo(x + kCos30 * len * dx, y + kCos30 * len * dy);
        lineTo(x - kSin30 * len * dy, y + kSin30 * len * dx);
        text_->append(style == endROpenArrow ? "S\n" : close);
        break;
      case endSlash:
        // A stroke through the end point, tilted 30 degrees from the perpendicular: (-1.5, -2.6)
        // to (1.5, 2.6).
        moveTo(x + kCos30 * h * dy - kSin30 * h * dx, y - kCos30 * h * dx - kSin30 * h * dy);
        lineTo(x - kCos30 * h * dy + kSin30 * h * dx, y + kCos30 * h * dx + kSin30 * h * dy);
        text_->append("S\n");
        break;
      case endNone:
        break;
    }
  }

  // The "Vertices" path; false when it is not an array of numbers.
  bool writeVertices() {
    ScopedObject vertices;
    if (!dict_->lookup("Vertices", vertices.out())->isArray()) return false;
    PdfArray* array = vertices->getArray();
    // Numbers are taken in pairs and an odd last one is ignored: 10 20 30 40 50 gives two points.
    // A bad pair returns false with part of the path already written, so the caller must not
    // finish.
    for (int i = 0; i + 1 < array->count(); i += 2) {
      ScopedObject x, y;
      if (!array->get(i, x.out())->isNum() || !array->get(i + 1, y.out())->isNum()) return false;
      if (i == 0) {
        moveTo(relX(x->getNum()), relY(y->getNum()));
      } else {
        lineTo(relX(x->getNum()), relY(y->getNum()));
      }
    }
    return true;
  }

  void writeText(GString* text, GString* da, int quadding, int rotation);

  PdfAnnotation* a_;
  PdfDict* dict_;
  XRefTable* xref_;
  GString* text_;
  // Stays without a dictionary unless begin found a numeric CA; finish tests for that.
  PdfObject opacity_;
};

// Needs exactly four numbers in L. The colours are written first because they may not appear
// between building a path and painting it.
bool PdfAnnotation::AppearanceBuilder::buildLine() {
  double w = writeLineStyle();
  writeStrokeColor();
  bool fill = writeFillColor();
  ScopedObject line;
  if (!dict_->lookup("L", line.out())->isArray() || line->getArray()->count() != 4) return false;
  double p[4];
  for (int i = 0; i < 4; ++i) {
    ScopedObject element;
    if (!line->getArray()->get(i, element.out())->isNum()) return false;
    p[i] = element->getNum();
  }
  LineEndingStyle startStyle = endNone, endStyle = endNone;
  ScopedObject endings;
  if (dict_->lookup("LE", endings.out())->isArray() && endings->getArray()->count() == 2) {
    ScopedObject first, second;
    startStyle = lineEnding(endings->getArray()->get(0, first.out()));
    endStyle = lineEnding(endings->getArray()->get(1, second.out()));
  }
  double leaderLength = numberEntry(dict_, "LL", 0);
  double leaderExtension = numberEntry(dict_, "LLE", 0);
  double leaderOffset = numberEntry(dict_, "LLO", 0);

  double x1 = relX(p[0]), y1 = relY(p[1]), x2 = relX(p[2]), y2 = relY(p[3]);
  double dx = x2 - x1, dy = y2 - y1;
  double length = std::sqrt(dx * dx + dy * dy);
  // Coinciding end points leave the direction at (0, 0), which avoids dividing by zero; every
  // offset along or across the line is then zero too.
  if (length > 0) {
    dx /= length;
    dy /= length;
  }
  double sx = x1, sy = y1, ex = x2, ey = y2;
  // Leaders run across the line, to the right when going from start to end. With LLO 2, LL 10 and
  // LLE 3, a line drawn rightwards at y = 50 gets leaders from y = 48 down to 35 and is itself
  // moved to y = 38. The endings follow the moved line.
  if (leaderLength != 0) {
    double near = leaderOffset, far = leaderOffset + leaderLength + leaderExtension;
    double shift = leaderOffset + leaderLength;
    segment(x1 + near * dy, y1 - near * dx, x1 + far * dy, y1 - far * dx);
    segment(x2 + near * dy, y2 - near * dx, x2 + far * dy, y2 - far * dx);
    sx = x1 + shift * dy;
    sy = y1 - shift * dx;
    ex = x2 + shift * dy;
    ey = y2 - shift * dx;
  }
  double startInset = lineEndingInset(startStyle, w), endInset = lineEndingInset(endStyle, w);
  segment(sx + startInset * dx, sy + startInset * dy, ex - endInset * dx, ey - endInset * dy);
  text_->append("S\n");
  // The dash is switched off after the line is stroked so that the endings get solid outlines.
  if (a_->borderStyle_.getType() == annotBorderDashed) text_->append("[] 0 d\n");
  writeLineEnding(startStyle, sx, sy, dx, dy, w, fill);
  // The direction is negated because it must point from this end back into the line.
  writeLineEnding(endStyle, ex, ey, -dx, -dy, w, fill);
  return true;
}

bool PdfAnnotation::AppearanceBuilder::buildPolyLine() {
  writeLineStyle();
  writeStrokeColor();
  if (!writeVertices()) return false;
  text_->append("S\n");
  return true;
}

// Without a usable fill colour there is nothing to paint, so no appearance is made. The f operator
// closes the path itself.
bool PdfAnnotation::AppearanceBuilder::buildPolygon() {
  if (!writeFillColor()) return false;
  if (!writeVertices()) return false;
  text_->append("f\n");
  return true;
}

// Missing or mistyped entries fall back to empty text or 0. The strings belong to the scoped
// objects and are used only while those live.
bool PdfAnnotation::AppearanceBuilder::buildFreeText() {
  ScopedObject contents, q, da, rotate;
  GString empty;
  GString* text = dict_->lookup("Contents", contents.out())->isString() ? contents->getString() : &empty;
  int quadding = dict_->lookup("Q", q.out())->isInt() ? q->getInt() : 0;
  GString* appearance = dict_->lookup("DA", da.out())->isString() ? da->getString() : &empty;
  int rotation = dict_->lookup("Rotate", rotate.out())->isInt() ? rotate->getInt() : 0;
  writeText(text, appearance, quadding, rotation);
  if (a_->borderStyle_.getWidth() != 0) {
    double w = writeLineStyle();
    // Moved in by half the line width so that the stroke stays inside the box: 100 by 50 with w =
    // 2 gives 1 1 98 48.
    text_->appendf("{0:.4f} {1:.4f} {2:.4f} {3:.4f} re s\n", w / 2, w / 2,
                   (a_->x2_ - a_->x1_) - w, (a_->y2_ - a_->y1_) - w);
  }
  return true;
}

// Replays the DA operators inside a text object, with the font, position and, where needed, size
// replaced, then shows the text on a single line.
void PdfAnnotation::AppearanceBuilder::writeText(GString* given, GString* da, int quadding,
                                                 int rotation) {
  const std::string text = textBytes(std::string(given->cstr(), static_cast<size_t>(given->length())));
  std::vector<std::string> tokens = tokenizeDA(da);
  int fontPos = -1, matrixPos = -1;
  // Records where the operands begin: two tokens before Tf, six before Tm. Starting at 2 keeps the
  // font index from going negative, and the last occurrence wins.
  for (size_t i = 2; i < tokens.size(); ++i) {
    if (tokens[i] == "Tf") fontPos = static_cast<int>(i) - 2;
    if (tokens[i] == "Tm" && i >= 6) matrixPos = static_cast<int>(i) - 6;
  }
  double fontSize = 0;
  if (fontPos < 0) {
    reportError(errSyntaxError, -1, "Missing 'Tf' operator in annotation's DA string");
    tokens.push_back(std::string("/") + kDefaultAppearanceFont);
    tokens.push_back("10");
    tokens.push_back("Tf");
  } else {
    // Whatever font DA names is replaced, since the stream's resources define just this one and
    // the widths below are Helvetica's.
    tokens[fontPos] = std::string("/") + kDefaultAppearanceFont;
    fontSize = NSLocaleFree::ParseDecimalNumber(tokens[fontPos + 1]);
  }

  double width = a_->x2_ - a_->x1_, height = a_->y2_ - a_->y1_;
  double boxWidth = width, boxHeight = height;
  text_->append("q\n");
  // Each matrix turns the text and shifts it back into the box; quarter turns swap the sides used
  // for layout. At 90 with a 200 by 50 box, the layout is 50 wide and 200 high, and its origin
  // lands at (200, 0). Other angles are drawn unrotated.
  if (rotation == 90) {
    text_->appendf("0 1 -1 0 {0:.4f} 0 cm\n", width);
    boxWidth = height;
    boxHeight = width;
  } else if (rotation == 180) {
    text_->appendf("-1 0 0 -1 {0:.4f} {1:.4f} cm\n", width, height);
  } else if (rotation == 270) {
    text_->appendf("0 -1 1 0 0 {0:.4f} cm\n", height);
    boxWidth = height;
    boxHeight = width;
  }
  text_->append("BT\n");

  const StandardFontWidths* helvetica = standardFontWidthTable("Helvetica");
  double textWidth = 0;
  for (char c : text) {
    const char* glyph = winAnsiEncodingNames[static_cast<unsigned char>(c)];
    unsigned short w = 0;
    // Sums the width for font size 1, so it can be scaled later. Table widths are in thousandths;
    // a character without one counts as half the font size.
    textWidth += glyph && helvetica && helvetica->getWidth(glyph, &w) ? w * 0.001 : 0.5;
  }
  if (fontSize == 0) {
    // Largest whole size that fits both ways: a text width of 5 in a box 100 by 30 gives 20, and
    // in one 12 high gives 12.
    double bySize = textWidth > 0 ? boxWidth / textWidth : boxHeight;
    fontSize = std::floor(bySize < boxHeight ? bySize : boxHeight);
    if (fontPos >= 0) {
      GString* size = GString::format("{0:.4f}", fontSize);
      tokens[fontPos + 1] = size->cstr();
      delete size;
    }
  }
  // For a box 100 wide, text width 5 and size 10, x is 25 centred, 48 right-aligned and 2
  // otherwise.
  double x = quadding == 1   ? (boxWidth - textWidth * fontSize) / 2
             : quadding == 2 ? boxWidth - 2 - textWidth * fontSize
                             : 2;
  // Puts the baseline a little below the middle: height 30 and size 10 give 11.
  double y = boxHeight / 2 - 0.4 * fontSize;
  // Only the two translation operands of an existing Tm change, so its scaling or slant is kept.
  if (matrixPos >= 0) {
    GString* formatted = GString::format("{0:.4f}", x);
    tokens[matrixPos + 4] = formatted->cstr();
    delete formatted;
    formatted = GString::format("{0:.4f}", y);
    tokens[matrixPos + 5] = formatted->cstr();
    delete formatted;
  }
  for (const std::string& t : tokens) {
    text_->append(t.data(), static_cast<int>(t.size()));
    text_->append(' ');
  }
  if (matrixPos < 0) text_->appendf("1 0 0 1 {0:.4f} {1:.4f} Tm\n", x, y);
  text_->append("(");
  appendEscapedText(text_, text);
  // Q drops the rotation and the DA's colours, so the border buildFreeText draws next is
  // unaffected by them.
  text_->append(") Tj\nET\nQ\n");
}

// An appearance that is already a stream is left alone, as are other annotation types and
// annotations without an object number to fetch the dictionary by.
void PdfAnnotation::generateAppearance() {
  ScopedObject existing;
  if (appearance_.fetch(xref_, existing.out())->isStream()) return;
  bool line = isType("Line"), polyLine = isType("PolyLine"), polygon = isType("Polygon");
  bool freeText = isType("FreeText");
  if (!(line || polyLine || polygon || freeText)) return;
  if (ref_.num < 0) return;
  ScopedObject dict;
  if (!xref_->fetch(ref_.num, ref_.gen, dict.out())->isDict()) return;
  // The builder keeps a bare pointer to the dictionary, so dict has to be declared before it and
  // thus outlive it.
  AppearanceBuilder builder(this, dict->getDict());
  builder.begin();
  bool built = line       ? builder.buildLine()
               : polyLine ? builder.buildPolyLine()
               : polygon  ? builder.buildPolygon()
                          : builder.buildFreeText();
  if (built) builder.finish(freeText);
}
