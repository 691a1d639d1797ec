// An SVG picture read by librsvg: its size and its raster. Owner: the metafile object that
// loaded it. Thread: one at a time. Failure: Load answers false for text librsvg cannot
// read; Render answers false and leaves the pixels for a size it refuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace NSPictorSvg {

class SvgPicture {
 public:
  SvgPicture();
  ~SvgPicture();
  SvgPicture(const SvgPicture&) = delete;
  SvgPicture& operator=(const SvgPicture&) = delete;

  // Parses the document; references to other files are not followed (there is no base).
  bool Load(const uint8_t* data, size_t size);
  // The picture's size in CSS pixels (96 an inch): the width and height it declares, else
  // its view box, else 100 x 100.
  double Width() const { return m_width; }
  double Height() const { return m_height; }
  // Draws the picture stretched over `width` x `height` blue-green-red-alpha pixels (rows top
  // first), over what they hold (`onWhite`: cleared to opaque white first, else to
  // transparency; the result has straight alpha either way).
  bool Render(uint8_t* pixels, int width, int height, int stride, bool onWhite) const;

 private:
  struct Handle;
  std::unique_ptr<Handle> m_handle;
  double m_width = 0;
  double m_height = 0;
};

}  // namespace NSPictorSvg
