// An annotation's border as the interpreter strokes it around an appearance:
// style, width, dash array and colour. Filled in by the document's
// annotations, read by GfxInterpreter::drawAnnot.
// Ownership: a plain value. Thread: the document's thread. Failure: none.
#ifndef LECTIO_CONTENT_ANNOTATIONBORDERSTYLE_H
#define LECTIO_CONTENT_ANNOTATIONBORDERSTYLE_H

#include <utility>
#include <vector>

class PdfAnnotation;

enum AnnotationBorderType {
  annotBorderSolid,
  annotBorderDashed,
  annotBorderBeveled,
  annotBorderInset,
  annotBorderUnderlined,
};

class AnnotationBorderStyle {
 public:
  AnnotationBorderStyle() = default;
  // colour: numColorComps values, at most four.
  AnnotationBorderStyle(AnnotationBorderType type, double width, std::vector<double> dash,
                        const double* colour, int numColorComps)
      : type_(type), width_(width), dash_(std::move(dash)), numColorComps_(numColorComps) {
    for (int i = 0; i < 4; ++i) color_[i] = i < numColorComps ? colour[i] : 0;
  }

  AnnotationBorderType getType() const { return type_; }
  double getWidth() const { return width_; }
  const std::vector<double>& getDash() const { return dash_; }
  const double* getColor() const { return color_; }
  int getNumColorComps() const { return numColorComps_; }

 private:
  friend class PdfAnnotation;
  AnnotationBorderType type_ = annotBorderSolid;
  double width_ = 1;
  std::vector<double> dash_;
  double color_[4] = {0, 0, 1, 0};
  int numColorComps_ = 3;
};

#endif  // LECTIO_CONTENT_ANNOTATIONBORDERSTYLE_H
