// The output device a page is drawn on. Callers of the library derive their
// devices from it and hand them to LectioDocument::drawPage. The document only
// passes it on and asks whether a page is to be drawn; the drawing operations
// come with the content interpreter.
//
// Ownership: owned by whoever asks for the drawing. Thread: the document's thread.
#ifndef LECTIO_OUTPUTDEV_H
#define LECTIO_OUTPUTDEV_H

#include <lectio/Export.h>

class PdfPage;

// Answers true to stop a drawing early.
typedef bool (*AbortCheckCallback)(void* data);

class LECTIO_EXPORT OutputDev {
 public:
  OutputDev() = default;
  virtual ~OutputDev();
  OutputDev(const OutputDev&) = delete;
  OutputDev& operator=(const OutputDev&) = delete;

  // Whether the device's coordinates grow downwards.
  virtual bool isUpsideDown() = 0;

  // Whether the page is to be drawn; slice values of -1 mean the whole page.
  // Every device of the system answers true.
  virtual bool checkPageSlice(PdfPage* page, double hDPI, double vDPI, int rotate, bool useMediaBox,
                              bool crop, int sliceX, int sliceY, int sliceW, int sliceH,
                              bool printing, AbortCheckCallback abortCheck, void* abortCheckData) {
    (void)page, (void)hDPI, (void)vDPI, (void)rotate, (void)useMediaBox, (void)crop;
    (void)sliceX, (void)sliceY, (void)sliceW, (void)sliceH, (void)printing;
    (void)abortCheck, (void)abortCheckData;
    return true;
  }
};

#endif  // LECTIO_OUTPUTDEV_H
