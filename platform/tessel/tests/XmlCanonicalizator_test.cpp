#include "tessel/XmlCanonicalizator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using XmlUtils::NSXmlCanonicalizator::Execute;

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(KEL_SOURCE_DIR) + "/platform/tessel/tests/data/c14n/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct C14nCase {
  const char* input;
  int mode;
  bool withComments;
  const char* expected;
};

// The W3C examples (see data/c14n/README for how each was adapted).
const C14nCase kW3cCases[] = {
    {"pis-comments.xml", 0, false, "pis-comments.c14n"},
    {"pis-comments.xml", 0, true, "pis-comments.c14n-comments"},
    {"pis-comments.xml", 1, false, "pis-comments.c14n"},
    {"pis-comments.xml", 1, true, "pis-comments.c14n-comments"},
    {"pis-comments.xml", 2, false, "pis-comments.c14n"},
    {"pis-comments.xml", 2, true, "pis-comments.c14n-comments"},
    {"whitespace.xml", 0, false, "whitespace.c14n"},
    {"whitespace.xml", 1, true, "whitespace.c14n"},
    {"whitespace.xml", 2, false, "whitespace.c14n"},
    {"tags.xml", 0, false, "tags.c14n"},
    {"tags.xml", 1, false, "tags.exc-c14n"},
    {"tags.xml", 2, true, "tags.c14n"},
    {"charrefs.xml", 0, false, "charrefs.c14n"},
    {"charrefs.xml", 1, false, "charrefs.c14n"},
    {"charrefs.xml", 2, false, "charrefs.c14n"},
    {"utf8.xml", 0, false, "utf8.c14n"},
    {"utf8.xml", 1, false, "utf8.c14n"},
    {"utf8.xml", 2, true, "utf8.c14n"},
    {"subset-inherited.xml", 0, false, "subset-inherited.c14n"},
    {"subset-inherited.xml", 1, false, "subset-inherited.exc-c14n"},
    {"subset-inherited.xml", 2, false, "subset-inherited.c14n"},
    {"subset-overridden.xml", 1, false, "subset-overridden.exc-c14n"},
    {"subset-overridden.xml", 1, true, "subset-overridden.exc-c14n"},
};

TEST(XmlCanonicalizator, MatchesW3cExamplesByteForByte) {
  for (const C14nCase& c : kW3cCases) {
    SCOPED_TRACE(std::string(c.input) + " mode " + std::to_string(c.mode) +
                 (c.withComments ? " with comments" : ""));
    EXPECT_EQ(Execute(ReadFixture(c.input), c.mode, c.withComments), ReadFixture(c.expected));
  }
}

TEST(XmlCanonicalizator, AnswersEmptyForUnparsableTextOrUnknownMode) {
  const std::string cases[] = {"", "<a>", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
                               "<a>&undefined;</a>"};
  for (const std::string& input : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(Execute(input, 0, false), "");
  }
  EXPECT_EQ(Execute("<a/>", 3, false), "");
  EXPECT_EQ(Execute("<a/>", -1, false), "");
}

}  // namespace
