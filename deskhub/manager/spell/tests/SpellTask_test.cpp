// The task reader and the answers: tasks are read as JSON, and answers stay valid JSON
// (judged by python's json module) whatever the words hold.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <kel_test/RunCommand.h>

#include "manager/spell/SpellTask.h"

namespace {

// Debian's interpreter re-reads the text as JSON and prints it back in a fixed form.
std::string PythonJsonRoundTrip(const std::string& json) {
  // Each call rewrites the same file. The braces around the stream below close it, so the whole
  // text is on disk before python opens it.
  const std::string path = testing::TempDir() + "spell_answer.json";
  { std::ofstream(path, std::ios::binary) << json; }
  // Sorting the keys makes the comparison independent of the order in which an answer writes its
  // members.
  kel_test::CommandResult result = kel_test::RunCommand(
      "/usr/bin/python3 -c 'import json,sys; print(json.dumps(json.load("
      "open(sys.argv[1], encoding=\"utf-8\")), sort_keys=True))' " + path);
  // A parse error makes python exit with a non-zero code; the marker is no JSON text, so it
  // matches no expected answer.
  if (result.exitCode != 0) return "<invalid>";
  while (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
  return result.output;
}

}  // namespace

// The rows fix the lenient side of the reader: a language may be a number or a quoted number, a
// missing or unknown type means Suggest, absent lists count as empty, and the bare word clear is
// taken although it is not JSON.
TEST(SpellTask, ReadsTheTaskTypesWordsAndLanguages) {
  struct Row {
    const char* text;
    ESpellTaskType type;
    size_t words;
  } rows[] = {
      {R"({"type":"spell","usrWords":["a","b"],"usrLang":[1033,"1031"]})", ESpellTaskType::Spell, 2},
      {R"({"type":"suggest","usrWords":["a"],"usrLang":[1049]})", ESpellTaskType::Suggest, 1},
      {R"({"usrWords":["a"],"usrLang":[1049]})", ESpellTaskType::Suggest, 1},
      {R"({"type":"odd","usrWords":[],"usrLang":[]})", ESpellTaskType::Suggest, 0},
      {R"( { "type" : "add" , "usrWords" : [ "x\ny" , "q" ] } )", ESpellTaskType::Add, 2},
      {R"({"type":"clear"})", ESpellTaskType::Clear, 0},
      {"clear", ESpellTaskType::PlainClear, 0},
  };
  for (const Row& row : rows) {
    CSpellTask task;
    ASSERT_TRUE(ParseSpellTask(row.text, &task)) << row.text;
    EXPECT_EQ(task.type, row.type) << row.text;
    EXPECT_EQ(task.words.size(), row.words) << row.text;
  }
  CSpellTask task;
  ASSERT_TRUE(ParseSpellTask(R"({"type":"spell","usrWords":["\u0444\"\\"],"usrLang":[1049]})", &task));
  EXPECT_EQ(task.words[0], "\xD1\x84\"\\");
  EXPECT_EQ(task.languages[0], 1049);
}

// Here the reader is strict: text after the closing brace, a fractional or too large language,
// half a surrogate pair, a raw tab inside a string and very deep nesting each refuse the whole
// task.
TEST(SpellTask, RefusesMalformedTasks) {
  const char* rows[] = {
      "",
      "{",
      "[]",
      R"({"type":"spell","usrWords":["a","b"],"usrLang":[1033]})",  // counts differ
      R"({"type":"spell","usrWords":["a"],"usrLang":[1033]}x)",
      R"({"type":"spell","usrWords":["a],"usrLang":[1033]})",
      R"({"type":"spell","usrWords":[1],"usrLang":[1033]})",
      R"({"type":"spell","usrWords":["a"],"usrLang":[1.5]})",
      R"({"type":"spell","usrWords":["a"],"usrLang":[99999999999]})",
      R"({"type":"spell","usrWords":["\ud800"],"usrLang":[1033]})",
      "{\"type\":\"spell\",\"usrWords\":[\"a\tb\"],\"usrLang\":[1033]}",
      R"({"k":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
  };
  for (const char* text : rows) {
    CSpellTask task;
    EXPECT_FALSE(ParseSpellTask(text, &task)) << text;
  }
  CSpellTask task;
  // The value alone fills the limit, so the eight characters around it push an otherwise
  // well-formed text over it.
  EXPECT_FALSE(ParseSpellTask("{\"k\":\"" + std::string(kMaxSpellTaskBytes, 'a') + "\"}", &task));
}

TEST(SpellTask, AnswersAreValidJsonKeepingTheTasksMembers) {
  CSpellTask task;
  ASSERT_TRUE(ParseSpellTask(
      R"({"id":7,"extra":{"a":[true,null]},"type":"spell","usrWords":["q\"],\"x","b"],"usrLang":[1033,1031],"usrCorrect":"forged"})",
      &task));
  // The first word holds the characters that would close its list, so an answer that copied words
  // unescaped would break here. The incoming usrCorrect is replaced by the real results, while id
  // and extra pass through.
  EXPECT_EQ(PythonJsonRoundTrip(SpellAnswer(task, {true, false})),
            R"({"extra": {"a": [true, null]}, "id": 7, "type": "spell", "usrCorrect": [true, false], )"
            R"("usrLang": [1033, 1031], "usrSuggest": [], "usrWords": ["q\"],\"x", "b"]})");
  ASSERT_TRUE(ParseSpellTask(R"({"type":"suggest","usrWords":["a","b"],"usrLang":[1,2]})", &task));
  // A word without suggestions keeps an empty list, so that suggestions still match words by
  // position.
  EXPECT_EQ(PythonJsonRoundTrip(SuggestAnswer(task, {{"x\"y", "</script>"}, {}})),
            R"({"type": "suggest", "usrCorrect": [], "usrLang": [1, 2], "usrSuggest": [["x\"y", )"
            R"("</script>"], []], "usrWords": ["a", "b"]})");
  EXPECT_EQ(TypeOnlyAnswer(ESpellTaskType::Add), R"({"type":"add"})");
  EXPECT_EQ(TypeOnlyAnswer(ESpellTaskType::Clear), R"({"type":"clear"})");
  EXPECT_EQ(TypeOnlyAnswer(ESpellTaskType::PlainClear), R"("clear")");
}
