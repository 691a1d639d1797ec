// The calculator against ghostscript, a full PostScript interpreter: every
// program runs in both, and the results must agree (ghostscript's reals are
// single precision).
#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "content/function/Function.h"
#include "content/tests/content_test_support.h"

namespace {

// A calculator program, the operands pushed before it, and how many values to compare from the top
// of the stack it leaves.
struct Program {
  const char* code;
  std::vector<double> in;
  // Operands left untouched may count too: one input under "{ 1 2 3 4 5 5 2 roll }" makes 6.
  int outputs;
};

// Programs whose operands have the types PostScript wants (integers for the
// integer operators, booleans for the conditionals), so that both sides run
// the same computation.
const Program programs[] = {
    {"{ 2 mul 1 add }", {0.25}, 1},
    {"{ exch sub }", {0.25, 0.75}, 1},
    {"{ dup mul exch dup mul add sqrt }", {0.3, 0.4}, 1},
    {"{ 360 mul sin }", {0.1}, 1},
    {"{ 360 mul cos }", {0.3}, 1},
    {"{ 2 copy atan 3 1 roll exch atan }", {0.3, -0.4}, 2},
    {"{ 100 mul cvi 7 idiv }", {0.93}, 1},
    {"{ 100 mul cvi neg 7 mod }", {0.93}, 1},
    {"{ 100 mul cvi 3 bitshift }", {0.5}, 1},
    {"{ 1000 mul cvi -2 bitshift }", {-0.77}, 1},
    {"{ 255 mul cvi dup 170 and exch 15 or xor }", {0.8}, 1},
    {"{ 10 mul floor }", {-0.27}, 1},
    {"{ 10 mul ceiling }", {-0.27}, 1},
    {"{ 10 mul truncate }", {-0.27}, 1},
    {"{ 10 mul round }", {0.27}, 1},
    {"{ 1 add ln exch 1 add log }", {0.5, 2.5}, 2},
    {"{ 2.5 exp }", {0.6}, 1},
    {"{ abs neg }", {-0.6}, 1},
    {"{ dup 0.5 gt { 1 sub } { 2 mul } ifelse }", {0.75}, 1},
    {"{ dup 0.5 gt { 1 sub } { 2 mul } ifelse }", {0.25}, 1},
    {"{ dup 0.5 le { pop 0.125 } if }", {0.25}, 1},
    {"{ 2 copy eq { pop pop 1 } { 2 copy lt { exch } if pop } ifelse }", {0.2, 0.7}, 1},
    {"{ 1 2 3 4 5 5 2 roll }", {0.5}, 6},
    {"{ 1 2 3 4 5 5 -3 roll }", {0.5}, 6},
    {"{ 1 2 3 2 index 4 copy }", {0.5}, 8},
    {"{ 1 2 exch pop dup cvr }", {0.5}, 3},
    {"{ true { 3 } { 4 } ifelse false { 5 } if }", {0.5}, 2},
    {"{ 0.5 ge 1 0.3 ne and { 1 } { 0 } ifelse }", {0.6}, 1},
    {"{ 0.5 lt 1 0.3 eq or { 1 } { 0 } ifelse }", {0.6}, 1},
};

// Seventeen significant digits bring back the same double, and the classic locale keeps the
// decimal point a point. A whole value is written without one, so PostScript would read it as an
// integer.
std::string psNumber(double x) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(17);
  out << x;
  return out.str();
}

// One line per program: the stack it leaves, bottom first.
std::vector<std::vector<double>> ghostscriptResults() {
  kel_test::TempFolder folder("lectio-calculator");
  const std::string script = (folder / "programs.ps").string();
  {
    // The enclosing block closes the file, and so flushes it, before ghostscript reads it.
    std::ofstream ps(script);
    for (const auto& p : programs) {
      // The mark sets off one program's stack: counttomark and astore gather all above it into an
      // array, forall prints that on one line, and the last pop removes the mark.
      ps << "mark";
      for (double x : p.in) ps << ' ' << psNumber(x);
      ps << ' ' << p.code
         << " exec counttomark array astore { ==only ( ) print } forall (\\n) print pop\n";
    }
  }
  const kel_test::CommandResult run =
      kel_test::RunCommand("gs -q -dNODISPLAY -dBATCH -dNOPAUSE '" + script + "' 2>&1");
  // ASSERT_EQ cannot be used in a function that returns a value, so parsing goes on and the
  // caller's size check stops the test.
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::vector<std::vector<double>> results;
  std::istringstream lines(run.output);
  lines.imbue(std::locale::classic());
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    words.imbue(std::locale::classic());
    std::vector<double> values;
    // Reading ends at the first word that is not a number; the line still gives a row, perhaps an
    // empty one.
    for (double v; words >> v;) values.push_back(v);
    results.push_back(values);
  }
  return results;
}

TEST(PostScriptFunction, AgreesWithGhostscript) {
  const std::vector<std::vector<double>> judged = ghostscriptResults();
  // Rows are matched to programs by position alone.
  ASSERT_EQ(judged.size(), std::size(programs));
  for (size_t i = 0; i < judged.size(); ++i) {
    const Program& p = programs[i];
    SCOPED_TRACE(p.code);
    // One pair per value. Results are clipped to Range, so a new program must stay within 10000
    // either way, and its inputs within 10.
    std::string domain, range;
    for (size_t j = 0; j < p.in.size(); ++j) domain += " -10 10";
    for (int j = 0; j < p.outputs; ++j) range += " -10000 10000";
    contenttest::Objects objects;
    std::unique_ptr<Function> func = Function::parse(
        objects.stream("<</FunctionType 4 /Domain [" + domain + "] /Range [" + range + "]>>",
                       p.code),
        static_cast<int>(p.in.size()), p.outputs);
    ASSERT_TRUE(func);
    std::vector<double> out(p.outputs);
    const std::string reports = contenttest::reportsOf([&] { func->transform(p.in.data(), out.data()); });
    EXPECT_EQ(reports, "");
    // Ghostscript's stack still holds the inputs below the outputs.
    ASSERT_GE(judged[i].size(), out.size());
    // "{ 1 2 3 2 index 4 copy }" leaves nine values in ghostscript and compares eight, so skip is
    // 1 and passes over the input 0.5.
    const size_t skip = judged[i].size() - out.size();
    for (size_t j = 0; j < out.size(); ++j) {
      const double expected = judged[i][skip + j];
      // The tolerance is absolute up to magnitude 1 and relative above it: an expected 200 allows
      // 0.002.
      EXPECT_NEAR(out[j], expected, 1e-5 * std::max(1.0, std::fabs(expected))) << j;
    }
  }
}

}  // namespace
