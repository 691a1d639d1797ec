/*
 * Turns a widget's border entries into a Border value and writes that border, with its colours and
 * circles, as content operators. readBorder settles width, style and dash first, and the two
 * drawing functions then branch on the style without going back to the widget's dictionary.
 * Beveled and inset borders share one path and differ in the sign handed to setColor, which
 * lightens one side and darkens the other. Pen width, dash, colour and clip are written without a
 * surrounding q and Q, so they stay in force for whatever follows in the stream until the caller
 * restores the state.
 */
#include "document/FieldBorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "content/ScopedObject.h"
#include "core/GString.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"

namespace {

// Distance of a Bezier control point from the end of a quarter circle of radius 1, 4/3 * (sqrt(2)
// - 1); drawCircle scales it by the radius.
constexpr double kBezierCircle = 0.55228475;

}  // namespace

void setColor(PdfArray* colour, bool fill, int adjustment, GString* out) {
  double c[4] = {0, 0, 0, 0};
  const int n = colour->count();
  for (int i = 0; i < n && i < 4; ++i) {
    ScopedObject element;
    if (colour->get(i, element.out())->isNum()) c[i] = element->getNum();
  }
  // With four components (CMYK) a larger number means more ink, so lightening has to shrink the
  // values and the sign is turned round. With +1, an RGB component 0.2 becomes 0.6, while a CMYK
  // component 0.2 becomes 0.1.
  if (n >= 4) adjustment = -adjustment;
  for (double& component : c) {
    if (adjustment > 0) component = 0.5 * component + 0.5;
    if (adjustment < 0) component = 0.5 * component;
  }
  if (n >= 4) {
    out->appendf("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:c}\n", c[0], c[1], c[2], c[3], fill ? 'k' : 'K');
  } else if (n == 3) {
    out->appendf("{0:.2f} {1:.2f} {2:.2f} {3:s}\n", c[0], c[1], c[2], fill ? "rg" : "RG");
  } else {
    out->appendf("{0:.2f} {1:c}\n", c[0], fill ? 'g' : 'G');
  }
}

void drawCircle(double cx, double cy, double r, const char* op, GString* out) {
  const double k = kBezierCircle * r;
  out->appendf("{0:.4f} {1:.4f} m\n", cx + r, cy);
  out->appendf("{0:.4f} {1:.4f} {2:.4f} {3:.4f} {4:.4f} {5:.4f} c\n", cx + r, cy + k, cx + k, cy + r, cx, cy + r);
  out->appendf("{0:.4f} {1:.4f} {2:.4f} {3:.4f} {4:.4f} {5:.4f} c\n", cx - k, cy + r, cx - r, cy + k, cx - r, cy);
  out->appendf("{0:.4f} {1:.4f} {2:.4f} {3:.4f} {4:.4f} {5:.4f} c\n", cx - r, cy - k, cx - k, cy - r, cx, cy - r);
  out->appendf("{0:.4f} {1:.4f} {2:.4f} {3:.4f} {4:.4f} {5:.4f} c\n", cx + k, cy - r, cx + r, cy - k, cx + r, cy);
  out->appendf("{0:s}\n", op);
}

namespace {

// Half circles for beveled and inset borders: through the top (upper-left) or the bottom.
void drawHalfCircle(double cx, double cy, double r, bool upperLeft, GString* out) {
  // The arcs start and end on the 45 degree diagonal, at (s, s) and (-s, -s) from the centre. The
  // factors are 1 - 0.55228475 and 1 + 0.55228475: the control points lie on the tangents at the
  // arc ends. Negating d mirrors all points through the centre, which gives the other half.
  const double s = r / std::sqrt(2.0), near = 0.44771525 * s, far = 1.55228475 * s;
  const double d = upperLeft ? 1 : -1;
  out->appendf("{0:.4f} {1:.4f} m\n", cx + d * s, cy + d * s);
  out->appendf("{0:.4f} {1:.4f} {2:.4f} {3:.4f} {4:.4f} {5:.4f} c\n", cx + d * near, cy + d * far,
               cx - d * near, cy + d * far, cx - d * s, cy + d * s);
  out->appendf("{0:.4f} {1:.4f} {2:.4f} {3:.4f} {4:.4f} {5:.4f} c\n", cx - d * far, cy + d * near,
               cx - d * far, cy - d * near, cx - d * s, cy - d * s);
  out->append("S\n");
}

}  // namespace

// A "BS" dictionary settles the border alone, even when it is empty; "Border" is then not looked
// at. With neither entry the result is the default of Border, a solid line of width 1.
Border readBorder(PdfDict* widget) {
  Border border;
  ScopedObject bs, value;
  if (widget->lookup("BS", bs.out())->isDict()) {
    PdfDict* dict = bs->getDict();
    if (dict->lookup("S", value.out())->isName()) {
      const char* s = value->getName();
      border.style = !strcmp(s, "D")   ? borderDashed
                     : !strcmp(s, "B") ? borderBeveled
                     : !strcmp(s, "I") ? borderInset
                     : !strcmp(s, "U") ? borderUnderlined
                                       : borderSolid;
    }
    border.width = dict->lookup("W", value.out())->isNum() ? value->getNum() : 1;
    if (dict->lookup("D", value.out())->isArray()) {
      for (int i = 0; i < value->getArray()->count(); ++i) {
        ScopedObject element;
        border.dash.push_back(value->getArray()->get(i, element.out())->isNum() ? element->getNum() : 1);
      }
    }
    return border;
  }
  ScopedObject array;
  if (widget->lookup("Border", array.out())->isArray() && array->getArray()->count() >= 3) {
    PdfArray* a = array->getArray();
    if (a->get(2, value.out())->isNum()) border.width = value->getNum();
    if (a->count() >= 4) {
      if (a->get(3, value.out())->isArray()) {
        border.style = borderDashed;
        for (int i = 0; i < value->getArray()->count(); ++i) {
          ScopedObject element;
          border.dash.push_back(value->getArray()->get(i, element.out())->isNum() ? element->getNum() : 1);
        }
      } else {
        // A fourth element that is not a dash array switches the border off, overriding the width
        // just read from the third.
        border.width = 0;
      }
    }
  }
  return border;
}

namespace {

// An empty dash list writes "[] 0 d", which is a solid line.
void writeDash(const Border& border, GString* out) {
  out->append("[");
  for (double d : border.dash) out->appendf(" {0:.4f}", d);
  out->append("] 0 d\n");
}

}  // namespace

void drawCircularBorder(const Border& border, PdfArray* colour, double W, double H, GString* out) {
  const double r0 = 0.5 * std::min(W, H), w = border.width;
  if (border.style == borderBeveled || border.style == borderInset) {
    const int a = border.style == borderBeveled ? 1 : -1;
    out->appendf("{0:.4f} w\n", 0.5 * w);
    setColor(colour, false, 0, out);
    drawCircle(0.5 * W, 0.5 * H, r0 - 0.25 * w, "s", out);
    setColor(colour, false, a, out);
    drawHalfCircle(0.5 * W, 0.5 * H, r0 - 0.75 * w, true, out);
    setColor(colour, false, -a, out);
    drawHalfCircle(0.5 * W, 0.5 * H, r0 - 0.75 * w, false, out);
    return;
  }
  if (border.style == borderDashed) writeDash(border, out);
  out->appendf("{0:.4f} w\n", w);
  setColor(colour, false, 0, out);
  drawCircle(0.5 * W, 0.5 * H, r0 - 0.5 * w, "s", out);
}

namespace {

// Two filled six-cornered shapes, one along the left and top edges and one along the bottom and
// right. They meet on the diagonals at the lower-left and upper-right corners, which gives the
// mitred look.
void drawBevelPolygons(PdfArray* colour, int a, double W, double H, double w, GString* out) {
  setColor(colour, true, a, out);
  out->appendf("0 0 m\n0 {0:.4f} l\n", H);
  out->appendf("{0:.4f} {1:.4f} l\n{2:.4f} {3:.4f} l\n{4:.4f} {5:.4f} l\n", W, H, W - w, H - w, w, H - w);
  out->appendf("{0:.4f} {0:.4f} l\nf\n", w);
  setColor(colour, true, -a, out);
  out->appendf("0 0 m\n{0:.4f} 0 l\n", W);
  out->appendf("{0:.4f} {1:.4f} l\n{2:.4f} {3:.4f} l\n{4:.4f} {5:.4f} l\n", W, H, W - w, H - w, W - w, w);
  out->appendf("{0:.4f} {0:.4f} l\nf\n", w);
}

}  // namespace

void drawRectangularBorder(const Border& border, PdfArray* colour, double W, double H, GString* out) {
  const double w = border.width;
  switch (border.style) {
    case borderBeveled:
    case borderInset:
      drawBevelPolygons(colour, border.style == borderBeveled ? 1 : -1, W, H, w, out);
      break;
    case borderUnderlined:
      out->appendf("{0:.4f} w\n", w);
      setColor(colour, false, 0, out);
      out->appendf("0 0 m {0:.4f} 0 l s\n", W);
      break;
    default:
      if (border.style == borderDashed) writeDash(border, out);
      out->appendf("{0:.4f} w\n", w);
      setColor(colour, false, 0, out);
      // The path is inset by half the pen so that the stroke ends at the box edge: w = 2 in a 100
      // by 20 box gives "1 1 98 18 re".
      out->appendf("{0:.4f} {0:.4f} {1:.4f} {2:.4f} re s\n", 0.5 * w, W - w, H - w);
      break;
  }
  // Applied for every style, so later content cannot paint over the border; 100 by 20 with w = 2
  // leaves "2 2 96 16".
  out->appendf("{0:.4f} {0:.4f} {1:.4f} {2:.4f} re W n\n", w, W - 2 * w, H - 2 * w);
}

