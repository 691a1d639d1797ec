// A rectangle of the document structure (page boxes, annotation rectangles) in
// user-space units, stored with x1 <= x2 and y1 <= y2.
#ifndef LECTIO_CORE_PDFRECTANGLE_H
#define LECTIO_CORE_PDFRECTANGLE_H

struct PdfRectangle {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
};

#endif  // LECTIO_CORE_PDFRECTANGLE_H
