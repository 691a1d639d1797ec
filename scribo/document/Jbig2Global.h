// The shared JBIG2Globals stream of a group of at most five 1-bit images. The group keeps
// its images' bitmaps in pictor's encoder context; FlushStreams writes the shared data into
// the group's own stream and each image's page into that image's stream, then ends the
// context. Registered in its section at construction, which owns it; the image streams it
// fills belong to their images. One thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "objects/Objects.h"

namespace NSImages {
class CJbig2Context;
class CPixJbig2;
}

namespace Scribo {

class CStream;
class CXref;

class CJbig2Global : public CDictObject {
 public:
  explicit CJbig2Global(CXref* xref);
  ~CJbig2Global() override;

  // Adds the bitmap as the next page, to be written into `stream` when the group flushes.
  // False (the stream stays empty) when the encoder context is not ready.
  bool AddImage(const NSImages::CPixJbig2* pix, CStream* stream);
  int GetImagesCount() const { return static_cast<int>(m_vImages.size()); }
  // Writes the shared data and every page; a page the encoder cannot make stays empty.
  void FlushStreams();

 private:
  std::unique_ptr<NSImages::CJbig2Context> m_pContext;
  std::vector<CStream*> m_vImages;
};

}  // namespace Scribo
