#include "document/tests/ContentTraceComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "content/tests/RecordingOutputDev.h"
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

// Tiles, soft masks (the mask's own drawing, "clip_mask") and transparency groups,
// which Lectio does not draw yet: mutool writes them as elements around their paths
// (older versions as begin_ and end_ pairs).
const char* const kSkippedSections[] = {"tile", "clip_mask", "group", "begin_tile", "begin_mask",
                                        "begin_group"};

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
         startsWith(line, "</group>") || startsWith(line, "<end_tile") ||
         startsWith(line, "<end_mask") || startsWith(line, "<end_group");
}

}  // namespace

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
  while (std::getline(in, line)) {
    const size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) continue;
    line.erase(0, indent);
    if (startsWith(line, "<page ")) {
      pages.emplace_back();
      pages.back().ok = true;
      skipDepth = 0;
      continue;
    }
    if (pages.empty()) continue;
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
  doc->displayPage(&dev, page, 72, 72, 0, false, true, false);
  for (const RecordedPaint& paint : dev.paints()) {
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

Comparison compare(const PageTrace& lectio, const PageTrace& mutool, double tolerance) {
  Comparison result;
  const size_t n = std::min(lectio.paths.size(), mutool.paths.size());
  for (size_t i = 0; i < n && result.agree; ++i) {
    const TracedPath& a = lectio.paths[i];
    const TracedPath& b = mutool.paths[i];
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
    ++result.compared;
    if (!same) {
      result.agree = false;
      result.firstDifference =
          "path " + std::to_string(i) + ": lectio " + describe(a) + " / mutool " + describe(b);
    }
  }
  if (result.agree && lectio.paths.size() != mutool.paths.size()) {
    result.agree = false;
    result.firstDifference = "lectio " + std::to_string(lectio.paths.size()) + " paths, mutool " +
                             std::to_string(mutool.paths.size());
  }
  return result;
}

}  // namespace contenttrace
