// What a page draws, as Lectio's interpreter gives it to a recording device
// and as `mutool trace` prints it, and their comparison kind by kind:
// - paths painted and clipped: same order, same kind, device-space bounding
//   boxes within a tolerance, device colours (gray, RGB, CMYK) within a
//   tolerance. Paths of one point paint nothing and clip to nothing on either
//   side; they are left out;
// - text: the glyphs painted or invisible (clip-only text is left out, and a
//   glyph filled and stroked counts once), in order: font name, size in device
//   units within the tolerance, Unicode text (mutool's U+FFFD for a glyph
//   without text is no text, and its entries for the further code points of
//   one glyph join the first), and the device position of the
//   origin within a twentieth of the font size (mutool keeps widths in whole
//   thousandths, so its origins drift along a line) or the tolerance if larger.
//   A composite font's name "Base-Encoding" matches mutool's "Base", and a
//   longer name matches mutool's first 31 bytes of it; the text of ZapfDingbats
//   glyphs is not compared (neither side maps the dingbat names to Unicode);
// - images: the box of the unit square in device space within the tolerance,
//   width, height, stencil or not, masked (soft or stencil mask) or not, and
//   the colour-space family. Bits per component are not compared: mutool's
//   trace does not print them.
// Whatever mutool draws inside tiles and soft masks is left out, and so is what
// Lectio draws there (its device takes tiling patterns whole); transparency
// groups are compared. A shading's box, which mutool does not clip to, is left
// out on Lectio's side.
//
// Thread: one thread. Failure: mutool that cannot run gives no paths and a
// message; a document that does not open gives no paths.
#ifndef LECTIO_DOCUMENT_TESTS_CONTENTTRACECOMPARISON_H
#define LECTIO_DOCUMENT_TESTS_CONTENTTRACECOMPARISON_H

#include <string>
#include <vector>

class GlobalSettings;
class PdfDocument;

namespace contenttrace {

// The reader settings for the life of this object (fonts need them for their
// encodings, metrics and Unicode maps), as the reader front installs them.
class ReaderSettings {
 public:
  ReaderSettings();
  ~ReaderSettings();
  ReaderSettings(const ReaderSettings&) = delete;
  ReaderSettings& operator=(const ReaderSettings&) = delete;

 private:
  GlobalSettings* settings_;
};

struct TracedPath {
  std::string op;           // "fill", "eoFill", "stroke", "clip", "eoClip"
  std::string colourSpace;  // DeviceGray, DeviceRGB, DeviceCMYK or another name
  std::vector<double> colour;
  double box[4] = {0, 0, 0, 0};  // device space, 72 dpi, y down
  int points = 0;
};

struct TracedGlyph {
  std::string font;
  double size = 0;               // device units
  std::vector<unsigned> unicode;
  double x = 0, y = 0;           // device space
};

struct TracedImage {
  bool stencil = false;
  bool masked = false;
  std::string colourSpace;  // the family: DeviceRGB, Indexed, ICCBased, ...; empty for stencils
  int width = 0, height = 0;
  double box[4] = {0, 0, 0, 0};
};

struct PageTrace {
  bool ok = false;  // false: the trace could not be made
  std::vector<TracedPath> paths;
  std::vector<TracedGlyph> glyphs;
  std::vector<TracedImage> images;
};

// text as one shell word.
std::string shellQuoted(const std::string& text);

// Every page of the file at once: mutool trace's paths, per page (1-based index - 1).
std::vector<PageTrace> mutoolTrace(const std::string& file);
// The page as Lectio's interpreter paints it at 72 dpi, y down.
PageTrace lectioTrace(PdfDocument* doc, int page);

// One kind of what is drawn.
struct KindComparison {
  bool agree = true;
  size_t compared = 0;  // pairs compared
  std::string firstDifference;
};

struct Comparison {
  bool agree = true;     // every kind agrees
  size_t compared = 0;   // path pairs compared
  std::string firstDifference;
  KindComparison paths, text, images;
};

// tolerance: in device units for boxes, and in colour units (0..1) for colours.
Comparison compare(const PageTrace& lectio, const PageTrace& mutool, double tolerance);

}  // namespace contenttrace

#endif  // LECTIO_DOCUMENT_TESTS_CONTENTTRACECOMPARISON_H
