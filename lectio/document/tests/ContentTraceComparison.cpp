#include "document/tests/ContentTraceComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "content/tests/RecordingOutputDev.h"
#include "core/GlobalSettings.h"
#include "document/PdfDocument.h"
#include "kel_test/RunCommand.h"

namespace contenttrace {

namespace {

std::string attribute(const std::string& line, const char* name) {
  const std::string key = std::string(" ") + name + "=\"";
  const size_t start = line.find(key);
  if (start == std::string::npos) return "";
  const size_t from = start + key.size();
  const size_t end = line.find('"', from);
  return line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

double number(const std::string& line, const char* name) {
  return std::strtod(attribute(line, name).c_str(), nullptr);
}

std::vector<double> numbers(const std::string& text) {
  std::vector<double> values;
  std::istringstream in(text);
  double v;
  while (in >> v) values.push_back(v);
  return values;
}

void addPoint(TracedPath* path, bool* first, double x, double y) {
  if (*first) {
    path->box[0] = path->box[2] = x;
    path->box[1] = path->box[3] = y;
    *first = false;
  }
  path->box[0] = std::min(path->box[0], x);
  path->box[1] = std::min(path->box[1], y);
  path->box[2] = std::max(path->box[2], x);
  path->box[3] = std::max(path->box[3], y);
  ++path->points;
}

bool startsWith(const std::string& line, const char* prefix) {
  return line.compare(0, strlen(prefix), prefix) == 0;
}

// An attribute value as code points: UTF-8 with XML's character references.
std::vector<unsigned> codePoints(const std::string& text) {
  static const std::pair<const char*, unsigned> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::vector<unsigned> points;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '&') {
      bool known = false;
      for (const auto& entity : kEntities) {
        if (text.compare(i, strlen(entity.first), entity.first) == 0) {
          points.push_back(entity.second);
          i += strlen(entity.first);
          known = true;
          break;
        }
      }
      if (known) continue;
      const size_t end = text.find(';', i);
      if (text.compare(i, 2, "&#") == 0 && end != std::string::npos) {
        const bool hex = i + 2 < text.size() && text[i + 2] == 'x';
        points.push_back(static_cast<unsigned>(
            std::strtoul(text.c_str() + i + (hex ? 3 : 2), nullptr, hex ? 16 : 10)));
        i = end + 1;
        continue;
      }
    }
    int extra = c < 0x80 ? 0 : c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
    unsigned value = extra == 0 ? c : extra == 1 ? (c & 0x1f) : extra == 2 ? (c & 0x0f) : (c & 0x07);
    ++i;
    for (; extra > 0 && i < text.size(); --extra, ++i) {
      value = (value << 6) | (static_cast<unsigned char>(text[i]) & 0x3f);
    }
    points.push_back(value);
  }
  return points;
}

// The length of the vector (x, y) through the linear part of m.
double deviceLength(const double m[6], double x, double y) {
  return std::hypot(m[0] * x + m[2] * y, m[1] * x + m[3] * y);
}

void unitSquareBox(const double m[6], double box[4]) {
  TracedPath corners;
  bool first = true;
  const double points[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& p : points) {
    addPoint(&corners, &first, m[0] * p[0] + m[2] * p[1] + m[4], m[1] * p[0] + m[3] * p[1] + m[5]);
  }
  std::copy(corners.box, corners.box + 4, box);
}

// The family of a colour-space name: "ICCBased(RGB,...)" and "ICCBased" alike.
std::string family(const std::string& name) { return name.substr(0, name.find('(')); }

// mutool's text and image elements, collected while its trace is read.
struct MutoolMarks {
  double textMatrix[6] = {1, 0, 0, 1, 0, 0};
  double trm[6] = {1, 0, 0, 1, 0, 0};
  std::string font;
  bool inText = false;   // inside a painted or invisible text element
  std::vector<TracedGlyph> element;   // the glyphs of the element being read
  bool stroked = false;                // the element being read is stroke_text
  std::vector<TracedGlyph> previous;  // of the fill_text element just before, if nothing came between
  std::vector<bool> clips;            // open clips: true for an image mask
};

bool sameGlyphs(const std::vector<TracedGlyph>& a, const std::vector<TracedGlyph>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].unicode != b[i].unicode || a[i].x != b[i].x || a[i].y != b[i].y) return false;
  }
  return true;
}

void readTransform(const std::string& line, double m[6]) {
  const std::vector<double> t = numbers(attribute(line, "transform"));
  for (size_t i = 0; i < 6 && i < t.size(); ++i) m[i] = t[i];
}

// Text and image lines of mutool's trace; false for any other line.
bool readTextOrImage(const std::string& line, bool skipped, MutoolMarks* marks, PageTrace* page) {
  if (startsWith(line, "<fill_text") || startsWith(line, "<stroke_text") ||
      startsWith(line, "<ignore_text")) {
    readTransform(line, marks->textMatrix);
    marks->inText = true;
    marks->stroked = startsWith(line, "<stroke_text");
    marks->element.clear();
    return true;
  }
  if (startsWith(line, "<clip_text") || startsWith(line, "<clip_stroke_text")) {
    marks->clips.push_back(false);
    marks->previous.clear();
    return true;
  }
  if (startsWith(line, "<span")) {
    marks->font = attribute(line, "font");
    const std::vector<double> t = numbers(attribute(line, "trm"));
    for (size_t i = 0; i < 4 && i < t.size(); ++i) marks->trm[i] = t[i];
    return true;
  }
  if (startsWith(line, "<g ")) {
    if (!marks->inText) return true;
    // A glyph whose text is several code points comes as one entry per code
    // point, the later ones without a glyph: they belong to the first.
    if (line.find(" glyph=\"") == std::string::npos && !marks->element.empty()) {
      const std::vector<unsigned> more = codePoints(attribute(line, "unicode"));
      std::vector<unsigned>& text = marks->element.back().unicode;
      text.insert(text.end(), more.begin(), more.end());
      return true;
    }
    TracedGlyph glyph;
    glyph.font = marks->font;
    glyph.unicode = codePoints(attribute(line, "unicode"));
    // mutool writes U+FFFD where it knows no text; Lectio gives none.
    if (glyph.unicode == std::vector<unsigned>{0xfffd}) glyph.unicode.clear();
    const double x = number(line, "x"), y = number(line, "y");
    const double* m = marks->textMatrix;
    glyph.x = m[0] * x + m[2] * y + m[4];
    glyph.y = m[1] * x + m[3] * y + m[5];
    glyph.size = deviceLength(m, marks->trm[2], marks->trm[3]);
    marks->element.push_back(glyph);
    return true;
  }
  if (startsWith(line, "</fill_text") || startsWith(line, "</stroke_text") ||
      startsWith(line, "</ignore_text")) {
    // Text filled and stroked comes twice, a fill_text then a stroke_text of the same
    // glyphs; text drawn twice by the page comes as two elements of one kind and counts twice.
    if (!skipped && !(marks->stroked && sameGlyphs(marks->element, marks->previous))) {
      page->glyphs.insert(page->glyphs.end(), marks->element.begin(), marks->element.end());
    }
    marks->previous.clear();
    if (startsWith(line, "</fill_text")) marks->previous = marks->element;
    marks->inText = false;
    return true;
  }
  if (startsWith(line, "</span") || startsWith(line, "</clip_text") ||
      startsWith(line, "</clip_stroke_text")) {
    return true;
  }
  marks->previous.clear();
  if (startsWith(line, "<clip_image_mask")) {
    marks->clips.push_back(true);
    return true;
  }
  if (startsWith(line, "<clip_path") || startsWith(line, "<clip_stroke_path")) {
    marks->clips.push_back(false);
    return false;  // the path reader wants it too
  }
  if (startsWith(line, "<pop_clip")) {
    if (!marks->clips.empty()) marks->clips.pop_back();
    return true;
  }
  if (startsWith(line, "<fill_image")) {
    TracedImage image;
    image.stencil = startsWith(line, "<fill_image_mask");
    image.masked = std::count(marks->clips.begin(), marks->clips.end(), true) > 0;
    if (!image.stencil) image.colourSpace = family(attribute(line, "colorspace"));
    image.width = static_cast<int>(number(line, "width"));
    image.height = static_cast<int>(number(line, "height"));
    double m[6] = {1, 0, 0, 1, 0, 0};
    readTransform(line, m);
    unitSquareBox(m, image.box);
    if (!skipped) page->images.push_back(image);
    return true;
  }
  return false;
}

// Tiles and soft masks (the mask's own drawing, "clip_mask"): mutool writes them as
// elements around their paths (older versions as begin_ and end_ pairs), and the
// comparison leaves them out on both sides (Lectio's device takes tiles whole).
const char* const kSkippedSections[] = {"tile", "clip_mask", "begin_tile", "begin_mask"};

bool opensSkippedSection(const std::string& line) {
  if (line.size() > 2 && line.compare(line.size() - 2, 2, "/>") == 0) return false;
  for (const char* name : kSkippedSections) {
    const std::string open = std::string("<") + name;
    if (startsWith(line, open.c_str()) &&
        (line.size() == open.size() || line[open.size()] == ' ' || line[open.size()] == '>'))
      return true;
  }
  return false;
}

bool closesSkippedSection(const std::string& line) {
  return startsWith(line, "</tile>") || startsWith(line, "</clip_mask>") ||
         startsWith(line, "<end_tile") || startsWith(line, "<end_mask");
}

}  // namespace

// As the reader front sets them up: the collections' CID-to-Unicode tables in memory.
ReaderSettings::ReaderSettings() : settings_(new GlobalSettings()) {
  settings_->setCMapMemory();
  globalSettings = settings_;
}

ReaderSettings::~ReaderSettings() {
  if (globalSettings == settings_) globalSettings = nullptr;
  delete settings_;
}

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::vector<PageTrace> mutoolTrace(const std::string& file) {
  const kel_test::CommandResult result =
      kel_test::RunCommand("mutool trace " + shellQuoted(file) + " 2>/dev/null");
  std::vector<PageTrace> pages;
  std::istringstream in(result.output);
  std::string line;
  TracedPath path;
  bool inPath = false, first = true;
  double m[6] = {1, 0, 0, 1, 0, 0};
  int skipDepth = 0;  // inside tiles, masks and groups, which Lectio does not draw yet
  MutoolMarks marks;
  while (std::getline(in, line)) {
    const size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) continue;
    line.erase(0, indent);
    if (startsWith(line, "<page ")) {
      pages.emplace_back();
      pages.back().ok = true;
      skipDepth = 0;
      marks = MutoolMarks();
      continue;
    }
    if (pages.empty()) continue;
    if (readTextOrImage(line, skipDepth > 0, &marks, &pages.back())) continue;
    if (opensSkippedSection(line)) {
      ++skipDepth;
    } else if (closesSkippedSection(line)) {
      if (skipDepth > 0) --skipDepth;
    } else if (startsWith(line, "<fill_path") || startsWith(line, "<stroke_path") ||
               startsWith(line, "<clip_path")) {
      path = TracedPath();
      const bool evenOdd = attribute(line, "winding") == "eofill";
      if (line[1] == 'f') {
        path.op = evenOdd ? "eoFill" : "fill";
      } else if (line[1] == 's') {
        path.op = "stroke";
      } else {
        path.op = evenOdd ? "eoClip" : "clip";
      }
      path.colourSpace = attribute(line, "colorspace");
      path.colour = numbers(attribute(line, "color"));
      const std::vector<double> t = numbers(attribute(line, "transform"));
      for (size_t i = 0; i < 6 && i < t.size(); ++i) m[i] = t[i];
      inPath = true;
      first = true;
    } else if (inPath && (startsWith(line, "<moveto") || startsWith(line, "<lineto"))) {
      const double x = number(line, "x"), y = number(line, "y");
      addPoint(&path, &first, m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]);
    } else if (inPath && startsWith(line, "<curveto")) {
      const char* names[3][2] = {{"x1", "y1"}, {"x2", "y2"}, {"x3", "y3"}};
      for (const auto& n : names) {
        const double x = number(line, n[0]), y = number(line, n[1]);
        addPoint(&path, &first, m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]);
      }
    } else if (inPath && (startsWith(line, "</fill_path") || startsWith(line, "</stroke_path") ||
                          startsWith(line, "</clip_path"))) {
      inPath = false;
      if (skipDepth == 0 && path.points > 1) pages.back().paths.push_back(path);
    }
    // A clip path without points is written as one empty element.
    if (inPath && line.size() > 2 && line.compare(line.size() - 2, 2, "/>") == 0 &&
        (startsWith(line, "<fill_path") || startsWith(line, "<stroke_path") ||
         startsWith(line, "<clip_path"))) {
      inPath = false;
    }
  }
  return pages;
}

PageTrace lectioTrace(PdfDocument* doc, int page) {
  PageTrace trace;
  if (!doc || !doc->isOk() || page < 1 || page > doc->getNumPages()) return trace;
  RecordingOutputDev dev(true);
  dev.setKeepLines(false);
  dev.setUsesDrawChar(true);
  // mutool's tiles are left out of the comparison: the cells are not run here.
  dev.setTilesPatterns(true);
  doc->displayPage(&dev, page, 72, 72, 0, false, true, false);
  for (const RecordedGlyph& recorded : dev.glyphs()) {
    if (recorded.grouped) continue;
    if ((recorded.render & 3) == 3 && recorded.render != 3) continue;  // clip only
    TracedGlyph glyph;
    glyph.font = recorded.font;
    glyph.size = recorded.size;
    glyph.unicode = recorded.unicode;
    glyph.x = recorded.x;
    glyph.y = recorded.y;
    trace.glyphs.push_back(glyph);
  }
  for (const RecordedImage& recorded : dev.images()) {
    if (recorded.grouped) continue;
    TracedImage image;
    image.stencil = recorded.kind.compare(0, 4, "mask") == 0;
    image.masked = recorded.kind == "masked" || recorded.kind == "softMasked";
    image.colourSpace = recorded.colourSpace;
    image.width = recorded.width;
    image.height = recorded.height;
    std::copy(recorded.box, recorded.box + 4, image.box);
    trace.images.push_back(image);
  }
  for (const RecordedPaint& paint : dev.paints()) {
    // mutool paints a shading with its box without a clip of its own.
    if (paint.grouped || paint.shadingBox) continue;
    TracedPath path;
    path.op = paint.op;
    path.colourSpace = paint.colourSpace;
    path.colour = paint.colour;
    bool first = true;
    for (const RecordedPaint::Point& p : paint.points) addPoint(&path, &first, p.x, p.y);
    if (path.points > 1) trace.paths.push_back(path);
  }
  trace.ok = true;
  return trace;
}

namespace {

bool isDeviceSpace(const std::string& name) {
  return name == "DeviceGray" || name == "DeviceRGB" || name == "DeviceCMYK";
}

std::string describe(const TracedPath& p) {
  char text[160];
  snprintf(text, sizeof text, "%s %s [%.3f %.3f %.3f %.3f] %d points", p.op.c_str(),
           p.colourSpace.c_str(), p.box[0], p.box[1], p.box[2], p.box[3], p.points);
  std::string result = text;
  for (double c : p.colour) result += " " + std::to_string(c);
  return result;
}

}  // namespace

namespace {

bool samePath(const TracedPath& a, const TracedPath& b, double tolerance) {
  bool same = a.op == b.op;
  for (int k = 0; k < 4 && same; ++k) same = std::fabs(a.box[k] - b.box[k]) <= tolerance;
  if (same && a.op.find("lip") == std::string::npos && isDeviceSpace(a.colourSpace) &&
      a.colourSpace == b.colourSpace && a.colour.size() == b.colour.size()) {
    for (size_t k = 0; k < a.colour.size() && same; ++k) {
      same = std::fabs(a.colour[k] - b.colour[k]) <= tolerance;
    }
  } else if (same && a.op.find("lip") == std::string::npos && isDeviceSpace(a.colourSpace) &&
             isDeviceSpace(b.colourSpace)) {
    same = a.colourSpace == b.colourSpace;
  }
  return same;
}

// mutool keeps glyph widths in whole thousandths of text space, so its
// origins drift from the exact ones along a line: positions are held to a
// twentieth of the font size, or to the tolerance when that is larger.
// A composite font is named "Base-Encoding" in the file; mutool names it after
// its descendant, "Base", and cuts every name to 31 bytes.
bool sameFont(const std::string& lectio, const std::string& mutool) {
  if (lectio == mutool) return true;
  if (lectio.size() <= mutool.size() || lectio.compare(0, mutool.size(), mutool) != 0) {
    return false;
  }
  return lectio[mutool.size()] == '-' || mutool.size() == 31;
}

// ZapfDingbats glyph names ("a20") have no Unicode on either side: each reads
// them as a number (Lectio hexadecimal, mutool decimal), so their text is not compared.
bool sameText(const TracedGlyph& a, const TracedGlyph& b) {
  return a.unicode == b.unicode || b.font == "ZapfDingbats";
}

bool sameGlyph(const TracedGlyph& a, const TracedGlyph& b, double tolerance) {
  const double position = std::max(tolerance, 0.05 * b.size);
  return sameFont(a.font, b.font) && std::fabs(a.size - b.size) <= tolerance && sameText(a, b) &&
         std::fabs(a.x - b.x) <= position && std::fabs(a.y - b.y) <= position;
}

bool sameImage(const TracedImage& a, const TracedImage& b, double tolerance) {
  bool same = a.stencil == b.stencil && a.masked == b.masked && a.width == b.width &&
              a.height == b.height && a.colourSpace == b.colourSpace;
  for (int k = 0; k < 4 && same; ++k) same = std::fabs(a.box[k] - b.box[k]) <= tolerance;
  return same;
}

std::string describe(const TracedGlyph& g) {
  char text[160];
  snprintf(text, sizeof text, "'%s' %.3f at %.3f %.3f U+", g.font.c_str(), g.size, g.x, g.y);
  std::string result = text;
  for (unsigned u : g.unicode) result += " " + std::to_string(u);
  return result;
}

std::string describe(const TracedImage& i) {
  char text[200];
  snprintf(text, sizeof text, "%s%s %s %dx%d [%.3f %.3f %.3f %.3f]",
           i.stencil ? "stencil" : "image", i.masked ? " masked" : "", i.colourSpace.c_str(),
           i.width, i.height, i.box[0], i.box[1], i.box[2], i.box[3]);
  return text;
}

// The two lists in order, pair by pair, then their lengths.
template <typename T>
KindComparison compareKind(const std::vector<T>& lectio, const std::vector<T>& mutool,
                           double tolerance, const char* noun,
                           bool (*same)(const T&, const T&, double)) {
  KindComparison result;
  const size_t n = std::min(lectio.size(), mutool.size());
  for (size_t i = 0; i < n && result.agree; ++i) {
    ++result.compared;
    if (!same(lectio[i], mutool[i], tolerance)) {
      result.agree = false;
      result.firstDifference = std::string(noun) + " " + std::to_string(i) + ": lectio " +
                               describe(lectio[i]) + " / mutool " + describe(mutool[i]);
    }
  }
  if (result.agree && lectio.size() != mutool.size()) {
    result.agree = false;
    result.firstDifference = "lectio " + std::to_string(lectio.size()) + " " + noun + "s, mutool " +
                             std::to_string(mutool.size());
  }
  return result;
}

}  // namespace

Comparison compare(const PageTrace& lectio, const PageTrace& mutool, double tolerance) {
  Comparison result;
  result.paths = compareKind(lectio.paths, mutool.paths, tolerance, "path", &samePath);
  result.text = compareKind(lectio.glyphs, mutool.glyphs, tolerance, "glyph", &sameGlyph);
  result.images = compareKind(lectio.images, mutool.images, tolerance, "image", &sameImage);
  result.compared = result.paths.compared;
  for (const KindComparison* kind : {&result.paths, &result.text, &result.images}) {
    if (kind->agree) continue;
    result.agree = false;
    if (result.firstDifference.empty()) result.firstDifference = kind->firstDifference;
  }
  return result;
}

}  // namespace contenttrace
