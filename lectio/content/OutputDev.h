// The output device a page is drawn on. The object layer only passes it on and
// asks whether a page is to be drawn; the drawing operations come with the
// content interpreter.
//
// Ownership: owned by whoever asks for the drawing. Thread: the document's thread.
#ifndef LECTIO_CONTENT_OUTPUTDEV_H
#define LECTIO_CONTENT_OUTPUTDEV_H

class PdfPage;

// Answers true to stop a drawing early.
typedef bool (*AbortCheckCallback)(void* data);

class OutputDev {
 public:
  OutputDev() = default;
  virtual ~OutputDev() = default;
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

#endif  // LECTIO_CONTENT_OUTPUTDEV_H
