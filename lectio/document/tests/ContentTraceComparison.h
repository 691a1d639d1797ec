// The paths a page paints and clips, as Lectio's interpreter gives them to a
// recording device and as `mutool trace` prints them, and their comparison:
// same order, same kind, device-space bounding boxes within a tolerance, and
// device colours (gray, RGB, CMYK) within a tolerance. Paths of one point
// paint nothing and clip to nothing on either side; they are left out.
// Paths mutool draws inside tiles, masks and transparency groups are left out
// too: Lectio does not draw those yet.
//
// Thread: one thread. Failure: mutool that cannot run gives no paths and a
// message; a document that does not open gives no paths.
#ifndef LECTIO_DOCUMENT_TESTS_CONTENTTRACECOMPARISON_H
#define LECTIO_DOCUMENT_TESTS_CONTENTTRACECOMPARISON_H

#include <string>
#include <vector>

class PdfDocument;

namespace contenttrace {

struct TracedPath {
  std::string op;           // "fill", "eoFill", "stroke", "clip", "eoClip"
  std::string colourSpace;  // DeviceGray, DeviceRGB, DeviceCMYK or another name
  std::vector<double> colour;
  double box[4] = {0, 0, 0, 0};  // device space, 72 dpi, y down
  int points = 0;
};

struct PageTrace {
  bool ok = false;  // false: the trace could not be made
  std::vector<TracedPath> paths;
};

// text as one shell word.
std::string shellQuoted(const std::string& text);

// Every page of the file at once: mutool trace's paths, per page (1-based index - 1).
std::vector<PageTrace> mutoolTrace(const std::string& file);
// The page as Lectio's interpreter paints it at 72 dpi, y down.
PageTrace lectioTrace(PdfDocument* doc, int page);

struct Comparison {
  bool agree = true;
  size_t compared = 0;   // path pairs compared
  std::string firstDifference;
};

// tolerance: in device units for boxes, and in colour units (0..1) for colours.
Comparison compare(const PageTrace& lectio, const PageTrace& mutool, double tolerance);

}  // namespace contenttrace

#endif  // LECTIO_DOCUMENT_TESTS_CONTENTTRACECOMPARISON_H
