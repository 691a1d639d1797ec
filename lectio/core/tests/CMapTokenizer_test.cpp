/*
 * Checks CMapTokenizer by feeding it strings through a read callback and comparing the tokens it
 * returns with expected lists.
 */
#include "core/CMapTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Source {
  std::string text;
  size_t at = 0;
  // The cast keeps bytes from 0x80 up non-negative, so -1 can stand for the end alone.
  static int read(void* data) {
    auto* s = static_cast<Source*>(data);
    return s->at < s->text.size() ? static_cast<unsigned char>(s->text[s->at++]) : -1;
  }
};

std::vector<std::string> tokens(const std::string& text, int size = 64) {
  Source source{text};
  CMapTokenizer tokenizer(&Source::read, &source);
  std::vector<std::string> out;
  std::vector<char> buffer(size);
  int length = 0;
  while (tokenizer.nextToken(buffer.data(), size, &length)) out.emplace_back(buffer.data(), length);
  EXPECT_EQ(0, length);
  return out;
}

TEST(CMapTokenizer, GivesTheTokenTable) {
  // Spaces inside angle brackets are dropped and the first ">" ends the token, so "<< /A >>" gives
  // "<</A>" and a separate ">".
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"/CIDInit /ProcSet findresource", {"/CIDInit", "/ProcSet", "findresource"}},
      {"<0a 0b>", {"<0a0b>"}},
      {"<< /A >>", {"<</A>", ">"}},
      {"(a\\)b)", {"(a\\)b)"}},
      {"(a\\\\)b)", {"(a\\\\)b)"}},
      {"[1 2]% note\nend", {"[", "1", "2", "]", "end"}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(expected, tokens(text));
  }
}

TEST(CMapTokenizer, CutsTokensToTheBuffer) {
  // A size of 4 keeps three characters, and the rest, "defgh", is skipped instead of coming back
  // as another token.
  EXPECT_EQ((std::vector<std::string>{"abc", "x"}), tokens("abcdefgh x", 4));
}

}  // namespace
