// The counted base of everything that crosses the drawing interface: renderers and the
// raster images handed to IRenderer::DrawImage.
//
// Owner: whoever created the object holds the first reference; each holder that keeps it adds
// one, and the last Release destroys it. Thread: one thread at a time; the count is plain, not
// atomic.
#pragma once

#include "pictor/InterfaceExport.h"

class PICTOR_INTERFACE IGrObject {
 public:
  IGrObject() = default;
  IGrObject(const IGrObject&) = delete;
  IGrObject& operator=(const IGrObject&) = delete;
  virtual ~IGrObject() = default;

  // The new count.
  virtual int AddRef() { return ++m_lRef; }
  // The new count; the object is destroyed when it reaches 0.
  virtual int Release() {
    const int count = --m_lRef;
    if (count == 0) delete this;
    return count;
  }

 protected:
  int m_lRef = 1;
};
