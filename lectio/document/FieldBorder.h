// Colours, circles and borders of generated field appearances, written as
// content operators into a GString (coordinates with four decimals, colour
// components with two).
//
// Thread: the document's. Failure: none; entries of the wrong type take their
// defaults.
#ifndef LECTIO_DOCUMENT_FIELDBORDER_H
#define LECTIO_DOCUMENT_FIELDBORDER_H

#include <vector>

class GString;
class PdfArray;
class PdfDict;

enum FieldBorderStyle {
  borderSolid = 0,
  borderDashed = 1,
  borderBeveled = 2,
  borderInset = 3,
  borderUnderlined = 4
};

struct Border {
  double width = 1;
  FieldBorderStyle style = borderSolid;
  std::vector<double> dash;
};

// The widget's border from "BS", else from "Border".
Border readBorder(PdfDict* widget);
// Colour operators for up to four components; adjustment +1 lightens, -1 darkens.
void setColor(PdfArray* colour, bool fill, int adjustment, GString* out);
// A full circle counter-clockwise from (cx + r, cy), then the painting operator.
void drawCircle(double cx, double cy, double r, const char* op, GString* out);
// The border of a W x H box in the colour; the rectangular one clips to its inside.
void drawCircularBorder(const Border& border, PdfArray* colour, double W, double H, GString* out);
void drawRectangularBorder(const Border& border, PdfArray* colour, double W, double H, GString* out);

#endif  // LECTIO_DOCUMENT_FIELDBORDER_H
