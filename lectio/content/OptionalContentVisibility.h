// What the content interpreter asks of the document's optional-content
// configuration: whether an "OC" entry shows its content.
//
// Ownership: the document owns the configuration. Thread: the document's.
#ifndef LECTIO_CONTENT_OPTIONALCONTENTVISIBILITY_H
#define LECTIO_CONTENT_OPTIONALCONTENTVISIBILITY_H

class PdfObject;

class OptionalContentVisibility {
 public:
  virtual ~OptionalContentVisibility() = default;
  // obj is an "OC" entry as stored. True when it could be evaluated, with the
  // answer in *visible; false means the content is visible.
  virtual bool evaluateVisibility(PdfObject* obj, bool* visible) const = 0;
};

#endif  // LECTIO_CONTENT_OPTIONALCONTENTVISIBILITY_H
