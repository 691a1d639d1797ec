/*
 * Checks parsing and evaluation of PDF function objects: exponential, stitching, sampled,
 * calculator and identity. Most cases are table rows that hold a dictionary as text, optional
 * stream bytes and input points, and parseCase turns a row into a parsed Function. Accepted
 * functions are then run through transform and compared with hand-worked numbers, while refused
 * ones must come back null with a given message. Messages are collected by running the call inside
 * reportsOf, so parsing and evaluation can be watched separately. A fresh Objects is made for each
 * table row, which keeps the rows independent.
 */
#include "content/function/Function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "content/tests/content_test_support.h"

namespace {

using contenttest::Objects;
using contenttest::reportsOf;

// One input point and the outputs expected there; the length of out also tells the tests how many
// results to allocate and compare.
struct Evaluation {
  std::vector<double> in;
  std::vector<double> out;
};

struct KnownAnswer {
  const char* name;
  std::string dict;
  std::string data;  // empty: the dictionary alone is the function
  int inputs;
  std::vector<Evaluation> evaluations;
};

// The default of -1 leaves the output count open, so one table can mix functions of one and two
// outputs. Identity is different: with 3 inputs and -1 outputs it is refused, because its two
// counts have to be equal.
std::unique_ptr<Function> parseCase(Objects* objects, const std::string& dict,
                                    const std::string& data, int inputs, int outputs = -1) {
  // Empty data selects a bare dictionary, so a row cannot describe an empty stream. The "sampled
  // dictionary" refusal depends on this to produce a type 0 function that is no stream.
  PdfObject* obj = data.empty() ? objects->parse(dict) : objects->stream(dict, data);
  return Function::parse(obj, inputs, outputs);
}

TEST(Function, KnownAnswers) {
  const std::string s8 = "/FunctionType 0 /BitsPerSample 8 ";
  // Sample data with zero bytes needs the std::string constructor with a length, since a plain
  // literal would end at the first zero. Samples are scaled by their largest value, then
  // interpolated. With two inputs the bytes 00 ff ff 00 are the points (0,0), (1,0), (0,1), (1,1),
  // so (0.25, 0) gives 0.25. With the encode reversed, input 0.25 lies at grid position 0.75
  // between samples 1 and 0, which is again 0.25. The 12-bit bytes 00 0f ff split into 000 and
  // fff.
  const KnownAnswer cases[] = {
      {"exponential", "<</FunctionType 2 /Domain [0 1] /C0 [0 0.5] /C1 [1 1] /N 2>>", "", 1,
       {{{0.5}, {0.25, 0.625}}, {{2}, {1, 1}}, {{-1}, {0, 0.5}}}},
      {"exponential with defaults and range",
       "<</FunctionType 2 /Domain [0 1] /Range [0 0.5] /N 1>>", "", 1, {{{0.8}, {0.5}}}},
      {"stitching",
       "<</FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 1 0] /Functions ["
       "<</FunctionType 2 /Domain [0 1] /N 1>> <</FunctionType 2 /Domain [0 1] /N 2>>]>>",
       "", 1, {{{0.25}, {0.5}}, {{0.75}, {0.25}}, {{0.5}, {1}}, {{7}, {0}}}},
      {"sampled, one input", "<<" + s8 + "/Domain [0 1] /Range [0 1] /Size [2]>>",
       std::string("\x00\xff", 2), 1, {{{0.5}, {0.5}}, {{1}, {1}}, {{-3}, {0}}}},
      {"sampled, two inputs, input 0 fastest",
       "<<" + s8 + "/Domain [0 1 0 1] /Range [0 1] /Size [2 2]>>",
       std::string("\x00\xff\xff\x00", 4), 2,
       {{{0.5, 0.5}, {0.5}}, {{1, 0}, {1}}, {{0.25, 0}, {0.25}}, {{1, 1}, {0}}}},
      {"sampled, size 1 with decode", "<<" + s8 + "/Domain [0 1] /Range [0 10] /Size [1] /Decode [0 2]>>",
       "\x80", 1, {{{0.7}, {128.0 / 255 * 2}}}},
      {"sampled, 16 bits, reversed encode",
       "<</FunctionType 0 /BitsPerSample 16 /Domain [0 1] /Range [0 1] /Size [2] /Encode [1 0]>>",
       std::string("\xff\xff\x00\x00", 4), 1, {{{0.25}, {0.25}}, {{0}, {0}}}},
      {"sampled, 4 bits, two outputs",
       "<</FunctionType 0 /BitsPerSample 4 /Domain [0 1] /Range [0 1 0 1] /Size [2]>>",
       "\x0f\xf0", 1, {{{0.25}, {0.25, 0.75}}}},
      {"sampled, 32 bits", "<</FunctionType 0 /BitsPerSample 32 /Domain [0 1] /Range [0 1] /Size [1]>>",
       "\xff\xff\xff\xff", 1, {{{0}, {1}}}},
      {"sampled, 12 bits across bytes",
       "<</FunctionType 0 /BitsPerSample 12 /Domain [0 1] /Range [0 1] /Size [2]>>",
       std::string("\x00\x0f\xff", 3), 1, {{{1}, {1}}, {{0}, {0}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Objects objects;
    std::unique_ptr<Function> func = parseCase(&objects, c.dict, c.data, c.inputs);
    ASSERT_TRUE(func);
    for (const auto& e : c.evaluations) {
      // The filler -99 is no expected result, so an output that transform fails to write shows up
      // as a mismatch.
      std::vector<double> out(e.out.size(), -99);
      func->transform(e.in.data(), out.data());
      for (size_t i = 0; i < e.out.size(); ++i) EXPECT_NEAR(out[i], e.out[i], 1e-9) << i;
      // The copy is taken after the original has already run, and it must reproduce the results
      // exactly, not just within the tolerance above.
      std::unique_ptr<Function> copy = func->copy();
      std::vector<double> again(e.out.size(), -99);
      copy->transform(e.in.data(), again.data());
      EXPECT_EQ(again, out);
    }
  }
}

struct Calculation {
  const char* program;
  std::vector<double> in;
  std::vector<double> out;
  const char* report;  // empty: none
};

// Inputs are pushed before the program runs and outputs are taken from the top of the stack. With
// input 0, "1 2 3 3 1 roll" leaves 0 3 1 2, of which the three outputs are 3, 1, 2; a roll by -4
// over three entries equals a roll by -1 and gives 2, 3, 1. A run that reports an error still
// delivers a value, which the table pins as well: 5 with "0 mod" reports and yields 0.
TEST(Function, CalculatorKnownAnswersAndErrors) {
  // Angles are in degrees, and idiv and mod truncate towards zero, so -7 by 3 gives -2 and -1.
  // Shifts work on 32 bits and keep the sign to the right: 1 shifted by 31 is -2147483648, by 40
  // it is 0, and -8 shifted by -40 is -1. In the long copy row the input and nine literals make 10
  // entries, which the copies would double to 20, 40, 80 and 160, more than the stack holds.
  const Calculation cases[] = {
      {"{ 2 0 div }", {0}, {0}, "Invalid arg in PostScript function"},
      {"{ pop pop }", {0}, {0}, "Stack underflow in PostScript function"},
      {"{ pop -2.5 round }", {0}, {-3}, ""},
      {"{ pop 0.5 { 1 } { 2 } ifelse }", {0}, {2}, ""},
      {"{ 1 2 3 3 1 roll }", {0}, {3, 1, 2}, ""},
      {"{ 1 2 3 3 -4 roll }", {0}, {2, 3, 1}, ""},
      {"{ pop 90 sin }", {0}, {1}, ""},
      {"{ pop 0 -1 atan }", {0}, {180}, ""},
      {"{ pop 0 -1 atan % a comment { \n }", {0}, {180}, ""},
      {"{ 2 mul 1 add }", {3}, {7}, ""},
      {"{ dup 0.5 gt { pop 1 } if }", {0.7}, {1}, ""},
      {"{ dup 0.5 gt { pop 1 } if }", {0.3}, {0.3}, ""},
      {"{ -1 idiv }", {-2147483648.0}, {2147483648.0}, ""},
      {"{ 0 mod }", {5}, {0}, "Invalid arg in PostScript function"},
      {"{ 3 idiv }", {-7}, {-2}, ""},
      {"{ 3 mod }", {-7}, {-1}, ""},
      {"{ pop 10000000000 cvi }", {0}, {1e10}, "Invalid arg in PostScript function"},
      {"{ 40 bitshift }", {1}, {0}, ""},
      {"{ -40 bitshift }", {-8}, {-1}, ""},
      {"{ -1 bitshift }", {-8}, {-4}, ""},
      {"{ 31 bitshift }", {1}, {-2147483648.0}, ""},
      {"{ 12 and 10 xor }", {15}, {6}, ""},
      {"{ pop 1 200 copy }", {0}, {1}, "Stack underflow in PostScript function"},
      {"{ 2 3 4 5 6 7 8 9 10 10 copy 20 copy 40 copy 80 copy }",
       {1},
       {10},
       "Stack overflow in PostScript function"},
      {"{ -1 index }", {4}, {-1}, "Invalid arg in PostScript function"},
      {"{ 5 1 index }", {4}, {4}, ""},
      // A jump landing on the operator after a push: the branch taken sets its operand.
      {"{ 2 exch 0.5 gt { 3 } { 4 } ifelse mul }", {0.7}, {6}, ""},
      {"{ 2 exch 0.5 gt { 3 } { 4 } ifelse mul }", {0.3}, {8}, ""},
      {"{ pop 3 mul }", {0}, {3}, "Stack underflow in PostScript function"},
      {"{ 3 index }", {4}, {3}, "Stack underflow in PostScript function"},
      {"{ 7 -1 2 roll }", {4}, {7}, "Invalid arg in PostScript function"},
      {"{ not }", {0}, {1}, ""},
      {"{ 2 exp sqrt ln }", {1}, {0}, ""},
      {"{ 0 div }", {0}, {0}, "Invalid arg in PostScript function"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    Objects objects;
    std::string range;
    // One pair per output sets the function's output count. The bounds of 1e11 are wide enough
    // that clipping cannot alter the largest expected values, 1e10 and 2147483648.
    for (size_t i = 0; i < c.out.size(); ++i) range += " -100000000000.0 100000000000.0";
    std::string domain;
    for (size_t i = 0; i < c.in.size(); ++i) domain += " -100000000000.0 100000000000.0";
    std::unique_ptr<Function> func;
    // The text returned here is dropped on purpose: messages raised during parsing must not be
    // mistaken for those of the run, which are captured on their own below.
    reportsOf([&] {
      func = parseCase(&objects,
                       "<</FunctionType 4 /Domain [" + domain + "] /Range [" + range + "]>>",
                       c.program, static_cast<int>(c.in.size()));
    });
    ASSERT_TRUE(func);
    std::vector<double> out(c.out.size(), -99);
    const std::string reports = reportsOf([&] { func->transform(c.in.data(), out.data()); });
    for (size_t i = 0; i < c.out.size(); ++i) EXPECT_NEAR(out[i], c.out[i], 1e-9) << i;
    if (*c.report) {
      EXPECT_NE(reports.find(c.report), std::string::npos) << reports;
    } else {
      EXPECT_EQ(reports, "");
    }
  }
}

// Evaluating the same input twice in a row must not run the program again. The failing division
// makes each run visible as a report, so silence on the second call proves that the earlier result
// was reused.
TEST(Function, CalculatorRunsOnlyForANewInput) {
  Objects objects;
  std::unique_ptr<Function> func =
      parseCase(&objects, "<</FunctionType 4 /Domain [0 1 0 1] /Range [-10 10]>>",
                "{ 0 div }", 2);
  ASSERT_TRUE(func);
  double out = -1;
  const double in[] = {0.5, 0.25};
  EXPECT_NE(reportsOf([&] { func->transform(in, &out); }), "");
  EXPECT_EQ(reportsOf([&] { func->transform(in, &out); }), "");
  // Just the second value differs from the previous input, so a comparison that looked at the
  // first value alone would wrongly skip this run.
  const double other[] = {0.5, 0.5};
  EXPECT_NE(reportsOf([&] { func->transform(other, &out); }), "");
}

struct Refusal {
  const char* name;
  std::string dict;
  std::string data;
  int inputs;
  int outputs;
  const char* report;
};

// Each row must both return null and name its cause. The rows are built so that one thing is wrong
// at a time: 33 bits for four samples need 17 bytes and 20 are given, so the width is what fails,
// not the length.
TEST(Function, RefusesMalformedFunctions) {
  std::string deep = "<</FunctionType 2 /Domain [0 1] /N 1>>";
  // Nine stitching functions around one exponential make ten levels, which is refused as a loop. A
  // single part needs no bounds, hence the empty Bounds array.
  for (int i = 0; i < 9; ++i) {
    deep = "<</FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [" + deep + "]>>";
  }
  std::string deepBlocks = "{ ";
  // The blocks are never closed, so the depth limit has to act while blocks are being opened.
  for (int i = 0; i < 150; ++i) deepBlocks += "1 { ";
  const std::string type0 = "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] ";
  // The grid sizes probe 32-bit arithmetic. 46000 * 46000 is 2116000000, which still fits a signed
  // int, so the short data is reported; 65536 * 65536 is 2^32 and must be caught even with an
  // empty Range, where multiplying by zero outputs would hide it.
  const Refusal cases[] = {
      {"identity with unequal counts", "/Identity", "", 3, -1, "Invalid use of identity function"},
      {"not a function", "42", "", 1, 1, "Expected function dictionary or stream"},
      {"function nesting", deep, "", 1, 1, "Loop detected in function objects"},
      {"unknown type", "<</FunctionType 5 /Domain [0 1]>>", "", 1, 1,
       "Unimplemented function type (5)"},
      {"no domain", "<</FunctionType 2 /N 1>>", "", 1, 1, "Function is missing domain"},
      {"wrong output count", "<</FunctionType 2 /Domain [0 1] /N 1>>", "", 1, 3,
       "Incorrect number of function inputs or outputs"},
      {"exponential with two inputs", "<</FunctionType 2 /Domain [0 1 0 1] /N 1>>", "", 2, 1,
       "Exponential function with more than one input"},
      {"C1 length", "<</FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1] /N 1>>", "", 1, -1,
       "Function's C1 array is wrong length"},
      {"bits per sample 0", "<<" + type0 + "/BitsPerSample 0>>", "abcd", 1, 1,
       "Function has missing or invalid BitsPerSample"},
      {"bits per sample 33", "<<" + type0 + "/BitsPerSample 33>>", "abcdabcdabcdabcdabcd", 1, 1,
       "Function has missing or invalid BitsPerSample"},
      {"data shorter than the grid", "<<" + type0 + "/BitsPerSample 8>>", "abc", 1, 1,
       "Sampled function stream is too short"},
      {"huge grid over little data",
       "<</FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [46000 46000] /BitsPerSample 8>>",
       "abc", 2, 1, "Sampled function stream is too short"},
      {"overflowing grid",
       "<</FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1] /Size [2147483647 2] "
       "/BitsPerSample 8>>",
       "abc", 2, 2, "Integer overflow in sampled function setup"},
      {"overflowing grid without outputs",
       "<</FunctionType 0 /Domain [0 1 0 1] /Range [] /Size [65536 65536] /BitsPerSample 8>>",
       "abc", 2, 0, "Integer overflow in sampled function setup"},
      {"non-positive size", "<</FunctionType 0 /Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8>>",
       "a", 1, 1, "Illegal non-positive value in function size array"},
      {"sampled dictionary", "<<" + type0 + "/BitsPerSample 8>>", "", 1, 1,
       "Type 0 function isn't a stream"},
      {"calculator without range", "<</FunctionType 4 /Domain [0 1]>>", "{ }", 1, -1,
       "Type 4 function is missing range"},
      {"calculator starting with a number", "<</FunctionType 4 /Domain [0 1] /Range [0 1]>>",
       "1 { }", 1, 1, "Expected '{' at start of PostScript function"},
      {"calculator cut short", "<</FunctionType 4 /Domain [0 1] /Range [0 1]>>", "{ 1 add", 1, 1,
       "Unexpected end of PostScript function stream"},
      {"calculator unknown operator", "<</FunctionType 4 /Domain [0 1] /Range [0 1]>>",
       "{ foo }", 1, 1, "Unknown operator 'foo' in PostScript function"},
      {"calculator stray if", "<</FunctionType 4 /Domain [0 1] /Range [0 1]>>", "{ 1 if }", 1, 1,
       "Unexpected 'if' in PostScript function stream"},
      {"calculator block without if", "<</FunctionType 4 /Domain [0 1] /Range [0 1]>>",
       "{ 1 { 2 } add }", 1, 1, "Expected 'if' in PostScript function stream"},
      {"calculator blocks without ifelse", "<</FunctionType 4 /Domain [0 1] /Range [0 1]>>",
       "{ 1 { 2 } { 3 } if }", 1, 1, "Expected 'ifelse' in PostScript function stream"},
      {"calculator nested too deeply", "<</FunctionType 4 /Domain [0 1] /Range [0 1]>>",
       deepBlocks, 1, 1, "PostScript function nested too deeply"},
      {"stitching with incompatible parts",
       "<</FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
       "<</FunctionType 2 /Domain [0 1] /N 1>> <</FunctionType 2 /Domain [0 1] /C0 [0 0] "
       "/C1 [1 1] /N 1>>]>>",
       "", 1, -1, "Incompatible subfunctions in stitching function"},
      {"stitching bounds", "<</FunctionType 3 /Domain [0 1] /Encode [0 1] /Functions ["
                           "<</FunctionType 2 /Domain [0 1] /N 1>>]>>",
       "", 1, 1, "Missing or invalid 'Bounds' entry in stitching function"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Objects objects;
    std::unique_ptr<Function> func;
    const std::string reports =
        reportsOf([&] { func = parseCase(&objects, c.dict, c.data, c.inputs, c.outputs); });
    EXPECT_FALSE(func);
    EXPECT_NE(reports.find(c.report), std::string::npos) << reports;
  }
}

TEST(Function, IdentityCopiesItsInputs) {
  Objects objects;
  std::unique_ptr<Function> func = Function::parse(objects.parse("/Identity"), 3, 3);
  ASSERT_TRUE(func);
  const double in[] = {0.1, 2, -3};
  // Left unset, so transform has to write all three values for the comparison to hold.
  double out[3];
  func->transform(in, out);
  EXPECT_EQ(std::vector<double>(out, out + 3), std::vector<double>(in, in + 3));
  EXPECT_EQ(func->getType(), -1);
}

}  // namespace

namespace {

// The stored text keeps the comment and the words after the closing brace, although neither
// affects the result: 0.5 still becomes 1.5.
TEST(Function, CalculatorKeepsItsWholeText) {
  Objects objects;
  const std::string program = "{ 1 add % one more\n} trailing words 7";
  std::unique_ptr<Function> func = Function::parse(
      objects.stream("<</FunctionType 4 /Domain [0 1] /Range [0 2]>>", program), 1, 1);
  ASSERT_TRUE(func);
  // The cast relies on FunctionType 4 having been parsed into a PostScriptFunction.
  EXPECT_EQ(static_cast<PostScriptFunction*>(func.get())->getCodeString(), program);
  const double in = 0.5;
  double out = 0;
  func->transform(&in, &out);
  EXPECT_EQ(out, 1.5);
}

}  // namespace
