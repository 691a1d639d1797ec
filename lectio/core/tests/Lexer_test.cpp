/*
 * Runs PDF source text through PdfLexer and compares the tokens, written out as short strings,
 * with what is expected. Most cases sit in one table of input, tokens and report; each goes
 * through a helper that lexes the whole text while stderr is captured, so both the values and the
 * complaints are checked. Separate tests cover very long tokens and a lexer that reads an array of
 * streams as one input.
 */
#include "core/Lexer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "core/GString.h"
#include "core/MemStream.h"
#include "core/PdfArray.h"

namespace {

// Tokens of text as short descriptions ("int 12", "real 1.53", "str <hex>",
// "name A", "cmd ]", "bool 1", "null", "error"), and what was reported.
struct Lexed {
  std::vector<std::string> tokens;
  std::string reports;
};

// Gives type and value in one string, so that a mismatch in either shows up in a plain comparison
// of vectors.
std::string describe(const PdfObject& t) {
  char buffer[64];
  switch (t.getType()) {
    case objInt:
      return "int " + std::to_string(t.getInt());
    case objReal: {
      // An integer too wide for int arrives as objReal with the big-integer mark, so the mark is
      // tested before the value is printed as a real.
      if (t.isBigInt()) {
        snprintf(buffer, sizeof buffer, "wide int %.0f", t.getReal());
        return buffer;
      }
      // The shortest text that gives the very double back.
      const std::to_chars_result written =
          std::to_chars(buffer, buffer + sizeof buffer, t.getReal());
      return "real " + std::string(buffer, written.ptr);
    }
    case objString:
      // The length is passed along so that a zero byte inside the string would not cut the
      // description short.
      return "str " + std::string(t.getString()->cstr(), t.getString()->length());
    case objName:
      return "name " + std::string(t.getName());
    case objCmd:
      return "cmd " + std::string(t.getCmd());
    case objBool:
      return t.getBool() ? "bool 1" : "bool 0";
    case objNull:
      return "null";
    case objError:
      return "error";
    default:
      return "other";
  }
}

Lexed lex(const std::string& text) {
  PdfObject noDict;
  noDict.initNull();
  PdfLexer lexer(nullptr,
                 new MemStream(text.data(), 0, static_cast<unsigned>(text.size()), &noDict));
  Lexed result;
  // Capture has to start before the first token is read, since the lexer reports while it scans.
  testing::internal::CaptureStderr();
  for (;;) {
    PdfObject token;
    lexer.nextToken(&token);
    // The end token is not recorded. Error tokens are, and reading goes on after them, so a case
    // can expect "error" followed by more tokens.
    if (token.isEOF()) break;
    result.tokens.push_back(describe(token));
    token.free();
  }
  result.reports = testing::internal::GetCapturedStderr();
  return result;
}

struct TokenCase {
  std::string input;
  std::vector<std::string> tokens;
  std::string report;  // a substring of the reports, or "" for none at all
};

class LexerTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(LexerTokens, GivesTheTokenTable) {
  const TokenCase& c = GetParam();
  const Lexed lexed = lex(c.input);
  EXPECT_EQ(c.tokens, lexed.tokens);
  if (c.report.empty())
    EXPECT_EQ("", lexed.reports);
  else
    EXPECT_NE(std::string::npos, lexed.reports.find(c.report)) << lexed.reports;
}

// Damaged input still has fixed results. In 1.5-3 the inner minus is dropped with a report, giving
// 1.53, while 12-34 gives 12 and loses the rest silently. A missing last hex digit counts as 0, so
// <414> is 41 40, "A@"; in <4G> the G is skipped and the lone 4 becomes 40, "@". Octal escapes may
// be shorter than three digits: \60 is 48, the character 0. 9007199254740993 is 2^53 + 1, which a
// double cannot hold, so it reads one lower.
INSTANTIATE_TEST_SUITE_P(
    Table, LexerTokens,
    testing::Values(
        TokenCase{"12", {"int 12"}, ""}, TokenCase{"-12", {"int -12"}, ""},
        TokenCase{"--12", {"int 0"}, ""}, TokenCase{"--1.5", {"real -1.5"}, ""},
        TokenCase{"+.5", {"real 0.5"}, ""}, TokenCase{".", {"real 0"}, ""},
        TokenCase{"-", {"int 0"}, ""},
        // Integers past 32 bits keep their value, reals every digit's place.
        TokenCase{"4294967297", {"wide int 4294967297"}, ""},
        TokenCase{"2147483647 -2147483648", {"int 2147483647", "int -2147483648"}, ""},
        TokenCase{"2147483648 -2147483649", {"wide int 2147483648", "wide int -2147483649"}, ""},
        TokenCase{"9007199254740993 9223372036854775807",
                  {"wide int 9007199254740992", "wide int 9223372036854775808"}, ""},
        TokenCase{"123000000000000000000000000000.0", {"real 1.23e+29"}, ""},
        TokenCase{"0.12345678901234567 -98.7654321098765",
                  {"real 0.12345678901234566", "real -98.7654321098765"}, ""},
        TokenCase{"-0.00000000000000000000000000000000000000000001 " + std::string(500, '9') +
                      ".5 0." + std::string(500, '0') + "1",
                  {"real -1e-44", "real 1e+300", "real 0"}, ""},
        TokenCase{"1.5-3", {"real 1.53"}, "Badly formatted number"},
        TokenCase{"12-34 5", {"int 12", "int 5"}, ""}, TokenCase{"(a(b)c)", {"str a(b)c"}, ""},
        TokenCase{"(a\\)b)", {"str a)b"}, ""}, TokenCase{"(\\101\\60x)", {"str A0x"}, ""},
        TokenCase{"(line\\\nnext)", {"str linenext"}, ""}, TokenCase{"(a\r\nb)", {"str a\nb"}, ""},
        TokenCase{"(\\n\\t\\(\\\\)", {"str \n\t(\\"}, ""},
        TokenCase{"(open", {"str open"}, "Unterminated string"},
        TokenCase{"<48 65 6c6C6f>", {"str Hello"}, ""}, TokenCase{"<414>", {"str A@"}, ""},
        TokenCase{"<4G>", {"str @"}, "Illegal character <47> in hex string"},
        TokenCase{"<41", {"str A"}, "Unterminated hex string"}, TokenCase{"/A#42", {"name AB"}, ""},
        TokenCase{"/A#4G", {"name A\x04G"}, "Invalid hex escape in name"},
        TokenCase{"/A#00B", {"error"}, "Null character in name"},
        TokenCase{"true false null True", {"bool 1", "bool 0", "null", "cmd True"}, ""},
        TokenCase{"[1 2 R]", {"cmd [", "int 1", "int 2", "cmd R", "cmd ]"}, ""},
        TokenCase{"<</A 1>>", {"cmd <<", "name A", "int 1", "cmd >>"}, ""},
        TokenCase{"% comment\n/N", {"name N"}, ""},
        TokenCase{">x", {"error", "cmd x"}, "Illegal character '>'"},
        TokenCase{"{", {"error"}, "Illegal character '{'"}));

// The 200 bytes come back as 127 and 72: the byte read when the limit is hit is in neither token.
TEST(PdfLexer, LongCommandSplitsAfter127Bytes) {
  const Lexed lexed = lex(std::string(200, 'x'));
  ASSERT_EQ(2u, lexed.tokens.size());
  EXPECT_EQ("cmd " + std::string(127, 'x'), lexed.tokens[0]);
  EXPECT_EQ("cmd " + std::string(72, 'x'), lexed.tokens[1]);
  EXPECT_NE(std::string::npos, lexed.reports.find("Command token too long"));
}

// 1000 bytes is far past the 127 at which a command is split, and each must come back as one
// token.
TEST(PdfLexer, LongStringsAndNamesHaveNoLimit) {
  const std::string body(1000, 'q');
  EXPECT_EQ(std::vector<std::string>{"str " + body}, lex("(" + body + ")").tokens);
  EXPECT_EQ(std::vector<std::string>{"name " + body}, lex("/" + body).tokens);
}

// The string opened in the first stream is closed in the second and comes out whole, as "abc",
// with no report of an end between them.
TEST(PdfLexer, ArrayOfStreamsContinuesStringsButEndsNumbers) {
  const std::string first = "12 (ab", second = "c) 34";
  PdfObject noDict;
  PdfObject contents;
  contents.initArray(nullptr);
  for (const std::string* part : {&first, &second}) {
    noDict.initNull();
    PdfObject stream;
    stream.initStream(new MemStream(part->data(), 0, static_cast<unsigned>(part->size()), &noDict));
    contents.getArray()->add(&stream);
  }
  {
    // The inner block ends the lexer's life before the array it reads from is freed.
    PdfLexer lexer(nullptr, &contents);
    std::vector<std::string> tokens;
    PdfObject token;
    // nextToken answers the object it was given, so the loop can fill the token and test it for
    // the end in one step.
    while (!lexer.nextToken(&token)->isEOF()) {
      tokens.push_back(describe(token));
      token.free();
    }
    EXPECT_EQ((std::vector<std::string>{"int 12", "str abc", "int 34"}), tokens);
    // Once the last stream is used up there is no current position, which is answered as -1.
    EXPECT_EQ(-1, lexer.position());
  }
  contents.free();
}

}  // namespace
