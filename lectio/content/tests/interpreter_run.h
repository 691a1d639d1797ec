// Running content through the interpreter onto the recording device in the
// content tests: the device calls the content made and what it reported.
#ifndef LECTIO_CONTENT_TESTS_INTERPRETER_RUN_H
#define LECTIO_CONTENT_TESTS_INTERPRETER_RUN_H

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "content/GfxInterpreter.h"
#include "content/OptionalContentVisibility.h"
#include "content/tests/RecordingOutputDev.h"
#include "content/tests/content_test_support.h"
#include "core/PdfDict.h"
#include "core/PdfRectangle.h"

namespace contenttest {

struct Outcome {
  std::string trace;    // device calls made by the content, page set-up left out
  std::string reports;  // what was reported on standard error
};

struct AbortCounter {
  int calls = 0;
  int answerTrueAt = -1;
  static bool check(void* data) {
    auto* self = static_cast<AbortCounter*>(data);
    return ++self->calls == self->answerTrueAt;
  }
};

// Optional content for the tests: a dictionary with /Hidden true hides.
class HiddenByFlag : public OptionalContentVisibility {
 public:
  bool evaluateVisibility(PdfObject* obj, bool* visible) const override {
    if (!obj->isDict()) return false;
    PdfObject flag;
    obj->getDict()->lookup("Hidden", &flag);
    *visible = !(flag.isBool() && flag.getBool());
    flag.free();
    return true;
  }
};

// Runs content over resources (a dictionary object) on a recording device
// that setup may configure.
inline Outcome runWith(const std::string& content, PdfObject* res,
                       const std::function<void(RecordingOutputDev&)>& setup,
                       AbortCounter* abort = nullptr) {
  Objects objects;
  PdfObject* stream = objects.stream("<< >>", content);
  RecordingOutputDev dev;
  if (setup) setup(dev);
  const PdfRectangle box{0, 0, 100, 100};
  Outcome result;
  result.reports = reportsOf([&] {
    HiddenByFlag optionalContent;
    GfxInterpreter gfx(nullptr, &optionalContent, &dev, 1, res->getDict(), 72, 72, &box, nullptr, 0,
                       abort ? &AbortCounter::check : nullptr, abort);
    dev.clear();
    gfx.display(stream);
    gfx.endOfPage();
    result.trace = dev.trace();
  });
  return result;
}

inline Outcome run(const std::string& content, const std::string& resources = "<< >>",
                   AbortCounter* abort = nullptr) {
  Objects objects;
  return runWith(content, objects.parse(resources), nullptr, abort);
}

struct Case {
  const char* name;
  std::string content;
  std::string expectedTrace;
  std::string expectedReports;  // each line must appear; empty: nothing; "*": not checked
  std::string resources = "<< >>";
};

// expected empty: nothing may be reported; otherwise that text must be.
inline void expectReport(const Outcome& r, const std::string& expected) {
  if (expected.empty()) {
    EXPECT_EQ(r.reports, "");
  } else {
    EXPECT_NE(r.reports.find(expected), std::string::npos) << r.reports;
  }
}

inline void expectCase(const Case& c) {
  SCOPED_TRACE(c.name);
  const Outcome r = run(c.content, c.resources);
  EXPECT_EQ(r.trace, c.expectedTrace);
  if (c.expectedReports == "*") return;
  if (c.expectedReports.empty()) {
    EXPECT_EQ(r.reports, "");
  } else {
    size_t start = 0;
    while (start < c.expectedReports.size()) {
      const size_t end = c.expectedReports.find('\n', start);
      const std::string line = c.expectedReports.substr(start, end - start);
      EXPECT_NE(r.reports.find(line), std::string::npos) << line << "\nin:\n" << r.reports;
      start = end == std::string::npos ? c.expectedReports.size() : end + 1;
    }
  }
}

}  // namespace contenttest

#endif  // LECTIO_CONTENT_TESTS_INTERPRETER_RUN_H
