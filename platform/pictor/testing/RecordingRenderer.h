// For tests of code that drives an IRenderer: a renderer that draws nothing and records the
// path commands and brackets it receives, one line each ("m 1 2", "l 3 4", "c ...", "h",
// "n", "start", "begin 512", "end 512", and "glyph unicode gid x y" for
// CommandDrawTextExCHAR). Numbers are written as %g writes them in C, under any locale.
#pragma once

#include <charconv>
#include <string>
#include <vector>

#include "pictor/NullRenderer.h"

class CRecordingRenderer : public CNullRenderer {
 public:
  std::vector<std::string> m_arrCalls;

  long BeginCommand(const unsigned long& type) override { return Record("begin", {double(type)}); }
  long EndCommand(const unsigned long& type) override { return Record("end", {double(type)}); }
  long PathCommandMoveTo(const double& x, const double& y) override { return Record("m", {x, y}); }
  long PathCommandLineTo(const double& x, const double& y) override { return Record("l", {x, y}); }
  long PathCommandCurveTo(const double& x1, const double& y1, const double& x2, const double& y2,
                          const double& x3, const double& y3) override {
    return Record("c", {x1, y1, x2, y2, x3, y3});
  }
  long PathCommandClose() override { return Record("h", {}); }
  long PathCommandEnd() override { return Record("n", {}); }
  long PathCommandStart() override { return Record("start", {}); }

  long CommandDrawTextExCHAR(const long& unicode, const long& gid, const double& x, const double& y,
                             const double&, const double&) override {
    return Record("glyph", {double(unicode), double(gid), x, y});
  }

  // Every other operation does nothing (CNullRenderer).

 protected:
  // Records the operation with its values (as %g); answers 0.
  long Record(const char* op, std::initializer_list<double> values) {
    std::string line = op;
    // to_chars, not tessel's formatter: tests of a shared library alone include this too.
    for (double v : values) {
      char text[32];
      const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
      line += ' ';
      line.append(text, written.ptr);
    }
    m_arrCalls.push_back(line);
    return 0;
  }
};
