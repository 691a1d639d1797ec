// Loading the XFA description: the packets' text, the XML tree, and the template
// walk over it.
#include "content/xfa/XFAScanner.h"

#include "content/xfa/XFATemplateWalk_p.h"
#include "content/zx/ZxDoc.h"
#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "core/Stream.h"

namespace {

// XFA text beyond this is refused rather than held in memory whole.
constexpr int kMaxXFABytes = 64 << 20;

// Appends the stream's bytes; false when the text grows past the limit.
bool appendStream(PdfObject* stream, GString* text) {
  Stream* str = stream->getStream();
  str->reset();
  char block[4096];
  bool fits = true;
  for (int n; fits && (n = str->readBlock(block, sizeof block)) > 0;) {
    fits = text->length() <= kMaxXFABytes - n;
    if (fits) text->append(block, n);
  }
  str->close();
  return fits && !text->failed();
}

// The XFA text of a stream or of the streams at the odd indexes of an array; null
// after a report.
GString* collectText(PdfObject* xfa) {
  auto text = std::make_unique<GString>();
  bool fits = true;
  if (xfa->isStream()) {
    fits = appendStream(xfa, text.get());
  } else if (xfa->isArray()) {
    PdfArray* packets = xfa->getArray();
    for (int i = 1; fits && i < packets->count(); i += 2) {
      PdfObject packet;
      const bool isStream = packets->get(i, &packet)->isStream();
      if (isStream) fits = appendStream(&packet, text.get());
      packet.free();
      if (!isStream) {
        reportError(errSyntaxError, -1, "XFA array element is wrong type");
        return nullptr;
      }
    }
  } else {
    reportError(errSyntaxError, -1, "XFA object is wrong type");
    return nullptr;
  }
  if (!fits) {
    reportError(errSyntaxError, -1, "XFA form is too large");
    return nullptr;
  }
  return text.release();
}

}  // namespace

XFAScanner::XFAScanner() : fields_(false) {}

XFAScanner::~XFAScanner() = default;

XFAScanner* XFAScanner::load(PdfObject* xfa) {
  std::unique_ptr<GString> text(collectText(xfa));
  if (!text) return nullptr;
  std::unique_ptr<ZxDoc> doc(ZxDoc::fromBuffer(text->cstr(), text->length()));
  if (!doc) {
    reportError(errSyntaxError, -1, "Invalid XML in XFA form");
    return nullptr;
  }
  const long textLength = text->length();
  text.reset();
  XFAScanner* scanner = new XFAScanner();
  ZxElement* root = doc->getRoot();
  XFAFormValues formValues;
  if (ZxElement* form = root->findFirstChildElement("form")) formValues.scan(form);
  ZxElement* datasets = root->findFirstChildElement("xfa:datasets");
  ZxElement* data = datasets ? datasets->findFirstChildElement("xfa:data") : nullptr;
  if (ZxElement* templ = root->findFirstChildElement("template")) {
    XFATemplateWalk walk(scanner, data, &formValues, textLength);
    walk.scanNode(templ, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  return scanner;
}

XFAFieldInfo* XFAScanner::findField(GString* fieldName) {
  return static_cast<XFAFieldInfo*>(fields_.lookup(fieldName));
}
