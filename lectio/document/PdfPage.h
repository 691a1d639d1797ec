// One page of an open document: its inheritable attributes (boxes, rotation,
// resources), its contents and annotations as stored, and its drawing through a
// content interpreter onto an output device.
//
// Ownership: the catalog makes every page and deletes it with itself; a page owns
// its attributes. Thread: the document's thread. Failure: a page whose "Annots"
// or "Contents" has a wrong type reports it and is not ok; the catalog then puts
// a blank page in its place.
#ifndef LECTIO_DOCUMENT_PDFPAGE_H
#define LECTIO_DOCUMENT_PDFPAGE_H

#include "content/OutputDev.h"
#include "core/PdfObject.h"
#include "core/PdfRectangle.h"

class PdfDict;
class PdfDocument;
class XRefTable;

class PageAttributes {
 public:
  // The attributes of a page-tree node: inherits boxes, rotation and resources
  // from parent (null for the root), then reads dict's own entries.
  PageAttributes(const PageAttributes* parent, PdfDict* dict);
  // The attributes of a blank page: every box 0, 0, 50, 50.
  PageAttributes();
  ~PageAttributes();
  PageAttributes(const PageAttributes&) = delete;
  PageAttributes& operator=(const PageAttributes&) = delete;

  const PdfRectangle* getMediaBox() const { return &mediaBox_; }
  const PdfRectangle* getCropBox() const { return &cropBox_; }
  bool isCropped() const { return hasCropBox_; }
  const PdfRectangle* getBleedBox() const { return &bleedBox_; }
  const PdfRectangle* getTrimBox() const { return &trimBox_; }
  const PdfRectangle* getArtBox() const { return &artBox_; }
  int getRotate() const { return rotate_; }
  double getUserUnit() const { return userUnit_; }
  PdfDict* getResourceDict() const { return resources_.isDict() ? resources_.getDict() : nullptr; }
  PdfObject* getLastModified() { return &lastModified_; }
  PdfObject* getBoxColorInfo() { return &boxColorInfo_; }
  PdfObject* getGroup() { return &group_; }
  PdfObject* getMetadata() { return &metadata_; }
  PdfObject* getPieceInfo() { return &pieceInfo_; }
  PdfObject* getSeparationInfo() { return &separationInfo_; }

  // Clamps the crop, bleed, trim and art boxes into the media box.
  void clipBoxes();

 private:
  PdfRectangle mediaBox_;
  PdfRectangle cropBox_;
  bool hasCropBox_ = false;
  PdfRectangle bleedBox_;
  PdfRectangle trimBox_;
  PdfRectangle artBox_;
  int rotate_ = 0;
  PdfObject lastModified_;
  PdfObject boxColorInfo_;
  PdfObject group_;
  PdfObject metadata_;
  PdfObject pieceInfo_;
  PdfObject separationInfo_;
  double userUnit_ = 1;
  PdfObject resources_;
};

class PdfPage {
 public:
  // Takes attributes. pageNum is 1-based.
  PdfPage(PdfDocument* doc, int pageNum, PdfDict* pageDict, PageAttributes* attributes);
  // A blank page.
  PdfPage(PdfDocument* doc, int pageNum);
  ~PdfPage();
  PdfPage(const PdfPage&) = delete;
  PdfPage& operator=(const PdfPage&) = delete;

  bool isOk() const { return ok_; }
  int getNum() const { return number_; }
  PageAttributes* getAttributes() const { return attributes_; }
  const PdfRectangle* getMediaBox() const { return attributes_->getMediaBox(); }
  const PdfRectangle* getCropBox() const { return attributes_->getCropBox(); }
  int getRotate() const { return attributes_->getRotate(); }
  // The page's unit in 1/72 inch.
  double getUserUnit() const { return attributes_->getUserUnit(); }
  // Resolved; both return out.
  PdfObject* getAnnots(PdfObject* out) const;
  PdfObject* getContents(PdfObject* out) const;
  PdfObject* getThumbnailRef() { return &thumbnail_; }

  // Draws the whole page at hDPI x vDPI dots per inch (its UserUnit applied). rotate is
  // added to the page's own rotation. abortCheck may be null.
  void draw(OutputDev* out, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop,
            bool printing, AbortCheckCallback abortCheck = nullptr, void* abortCheckData = nullptr);

 private:
  PdfDocument* doc_;
  XRefTable* xref_;
  int number_;
  PageAttributes* attributes_;
  PdfObject annotations_;
  PdfObject contents_;
  PdfObject thumbnail_;
  bool ok_ = true;
};

#endif  // LECTIO_DOCUMENT_PDFPAGE_H
