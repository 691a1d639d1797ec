// The content interpreter that draws a page's contents, annotations and form
// fields on an output device.
//
// The object layer builds one per page drawing: it saves the state once, displays
// the contents inside it, draws annotations through drawAnnot and deletes the
// interpreter, which ends the page on the device. Until the interpreter lands,
// every operation draws nothing.
// Ownership: borrows the document, device and dictionaries; they outlive it.
// Thread: the document's thread. Failure: reported through reportError.
#ifndef LECTIO_CONTENT_GFXINTERPRETER_H
#define LECTIO_CONTENT_GFXINTERPRETER_H

#include "content/OutputDev.h"

class AnnotationBorderStyle;
class PdfDict;
class PdfDocument;
class PdfObject;
struct PdfRectangle;

class GfxInterpreter {
 public:
  // pageNum is 1-based; resources and cropBox may be null.
  GfxInterpreter(PdfDocument* doc, OutputDev* out, int pageNum, PdfDict* resources, double hDPI,
                 double vDPI, const PdfRectangle* box, const PdfRectangle* cropBox, int rotate,
                 AbortCheckCallback abortCheck, void* abortCheckData);
  ~GfxInterpreter();
  GfxInterpreter(const GfxInterpreter&) = delete;
  GfxInterpreter& operator=(const GfxInterpreter&) = delete;

  void saveState();
  // contents as stored: a stream, or an array of streams run as one content.
  void display(PdfObject* contents, bool unused = false);
  void endOfPage();
  // Draws an appearance stream onto the rectangle, then the border when given.
  void drawAnnot(PdfObject* appearance, AnnotationBorderStyle* border, double xMin, double yMin,
                 double xMax, double yMax);

  int getPageNum() const { return pageNum_; }
  OutputDev* getOutputDev() const { return out_; }

 private:
  PdfDocument* doc_;
  OutputDev* out_;
  int pageNum_;
};

#endif  // LECTIO_CONTENT_GFXINTERPRETER_H
