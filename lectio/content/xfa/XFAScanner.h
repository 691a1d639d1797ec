// The XFA description of an interactive form, read once when the form is loaded:
// one record per template field, keyed by the field's full name
// ("form1[0].address[0].zip[0]"), with its value from the datasets, the form packet
// or the template default, its paragraph alignment, picture clause and barcode.
//
// Ownership: load hands the caller a new scanner; the scanner owns its records, and
// findField lends one. Thread: the document's thread. Failure: load reports a wrong
// XFA object or XML without a root element and answers null; missing parts of a
// field give null members or defaults. Lookups in the datasets are bounded in work
// per load, so hostile data ends a search early instead of running for long;
// dataLookupsCut tells the caller when that happened.
#ifndef LECTIO_CONTENT_XFA_XFASCANNER_H
#define LECTIO_CONTENT_XFA_XFASCANNER_H

#include <memory>
#include <vector>

#include "core/GHashTable.h"
#include "core/GString.h"

class PdfObject;
class ZxElement;
class ZxNode;

struct XFAFieldLayoutInfo {
  int hAlign = 0;  // 0 left, 1 center, 2 right
  int vAlign = 0;  // 0 top, 1 middle, 2 bottom
};

struct XFAFieldPictureInfo {
  enum Subtype { kDateTime = 0, kNumeric = 1, kText = 2 };
  int subtype = kText;
  std::unique_ptr<GString> picture;
};

struct XFAFieldBarcodeInfo {
  std::unique_ptr<GString> barcodeType;
  double wideNarrowRatio = 3;
  double moduleWidth = 0.7086614173228346;   // points: 0.25 mm
  double moduleHeight = 14.173228346456694;  // points: 5 mm
  int dataLength = 0;
  int errorCorrectionLevel = 0;
  std::unique_ptr<GString> textLocation{new GString("below")};
};

struct XFAFieldInfo {
  std::unique_ptr<GString> name;   // the full template name, the table's key
  std::unique_ptr<GString> value;  // UTF-8, or null
  std::unique_ptr<XFAFieldLayoutInfo> layoutInfo;
  std::unique_ptr<XFAFieldPictureInfo> pictureInfo;
  std::unique_ptr<XFAFieldBarcodeInfo> barcodeInfo;
};

class XFAScanner {
 public:
  // xfa: the AcroForm's "XFA" value (a stream, or an array of names and streams).
  static XFAScanner* load(PdfObject* xfa);
  virtual ~XFAScanner();
  XFAScanner(const XFAScanner&) = delete;
  XFAScanner& operator=(const XFAScanner&) = delete;

  // The record of the full name (UTF-8), or null.
  XFAFieldInfo* findField(GString* fieldName);
  int getNumFields() const { return static_cast<int>(records_.size()); }
  // The records in template order.
  XFAFieldInfo* fieldAt(int i) const { return records_[i].get(); }
  // Steps spent in datasets lookups: children indexed and path segments tried.
  long getDataLookupWork() const { return dataLookupWork_; }
  // True when the lookups' work bound ran out, so later fields took no data values.
  bool dataLookupsCut() const { return dataLookupsCut_; }

 private:
  XFAScanner();

  GHashTable fields_;  // full name -> XFAFieldInfo; keys are the records' names
  std::vector<std::unique_ptr<XFAFieldInfo>> records_;
  long dataLookupWork_ = 0;
  bool dataLookupsCut_ = false;

  friend class XFATemplateWalk;
  // Tests mark a scanner's lookups cut without spending the whole bound.
  friend class XFAScannerTesting;
};

#endif  // LECTIO_CONTENT_XFA_XFASCANNER_H
