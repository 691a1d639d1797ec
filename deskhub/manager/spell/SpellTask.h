// A page's spell-check task read as JSON, and the answer built from it.
//
// Threads: pure functions, any thread. Failure: a text that is not a JSON object of the
// expected shape (or is too large or too deep) is refused with false; the answer is always
// valid JSON, every string in it escaped, whatever the words hold.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

enum class ESpellTaskType { Spell, Suggest, Add, Clear, PlainClear };

struct CSpellTask {
  ESpellTaskType type = ESpellTaskType::Suggest;
  std::vector<std::string> words;  // UTF-8, unescaped
  std::vector<int> languages;      // one Windows language code per word (spell, suggest)
  // The task's other members in their order: key (unescaped) and the value's JSON text as
  // checked by the reader. The answer repeats them.
  std::vector<std::pair<std::string, std::string>> members;
};

// Tasks above this size are refused before parsing.
constexpr size_t kMaxSpellTaskBytes = 1 << 20;

// "clear" (not JSON) is a task of its own. Otherwise a JSON object with "type" ("spell",
// "suggest", "add", "clear"; anything else or none: suggest), "usrWords" (array of
// strings) and "usrLang" (array of codes, numbers or digit strings). Spell and suggest tasks
// whose word and language counts differ are refused.
bool ParseSpellTask(const std::string& text, CSpellTask* task);

// The answers: the task's members, then "usrCorrect" and "usrSuggest".
std::string SpellAnswer(const CSpellTask& task, const std::vector<bool>& correct);
std::string SuggestAnswer(const CSpellTask& task,
                          const std::vector<std::vector<std::string>>& suggestions);
// {"type":"add"} when every word was added; otherwise the words that were not, as
// {"type":"add","usrRefused":[...]}.
std::string AddAnswer(const std::vector<std::string>& refused);
// {"type":"add"} or {"type":"clear"}; "\"clear\"" for the plain clear task.
std::string TypeOnlyAnswer(ESpellTaskType type);
