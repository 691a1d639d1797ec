/*
 * Turns a page's task text into a CSpellTask and builds the JSON answers. ParseSpellTask walks the
 * object member by member: words and languages go into their own vectors, and the other members
 * are kept as JSON text. Head writes all of that back as an unfinished object, which SpellAnswer
 * and SuggestAnswer complete with their results. The add and clear answers do not repeat the task.
 */
#include "SpellTask.h"

#include <tessel/JsonReader.h>
#include "bridge/ScriptText.h"

namespace {

// PlainClear is not reachable by name; ParseSpellTask sets it for the bare text.
ESpellTaskType TypeOf(const std::string& name) {
  if (name == "spell") return ESpellTaskType::Spell;
  if (name == "add") return ESpellTaskType::Add;
  if (name == "clear") return ESpellTaskType::Clear;
  return ESpellTaskType::Suggest;
}

// Words are appended, so a repeated "usrWords" member adds to the earlier list. A comma must be
// followed by another string, which refuses a trailing one.
bool ReadWords(CJsonReader& reader, std::vector<std::string>* words) {
  if (!reader.Accept('[')) return false;
  if (reader.Accept(']')) return true;
  do {
    std::string word;
    if (!reader.ReadString(&word)) return false;
    words->push_back(std::move(word));
  } while (reader.Accept(','));
  return reader.Accept(']');
}

// A code as a number or as a string of digits.
bool ReadLanguage(CJsonReader& reader, int* code) {
  std::string digits;
  if (reader.ReadInt(code)) return true;
  // Nine digits give at most 999999999, which fits a 32-bit int, so std::stoi below cannot throw.
  if (!reader.ReadString(&digits) || digits.empty() || digits.size() > 9) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  *code = std::stoi(digits);
  return true;
}

bool ReadLanguages(CJsonReader& reader, std::vector<int>* languages) {
  if (!reader.Accept('[')) return false;
  if (reader.Accept(']')) return true;
  do {
    int code = 0;
    if (!ReadLanguage(reader, &code)) return false;
    languages->push_back(code);
  } while (reader.Accept(','));
  return reader.Accept(']');
}

bool ReadMember(CJsonReader& reader, CSpellTask* task) {
  std::string key;
  if (!reader.ReadString(&key) || !reader.Accept(':')) return false;
  if (key == "usrWords") return ReadWords(reader, &task->words);
  if (key == "usrLang") return ReadLanguages(reader, &task->languages);
  std::string raw;
  if (key == "type") {
    std::string name;
    if (!reader.ReadString(&name)) return false;
    task->type = TypeOf(name);
    // The name is repeated as the page sent it, even an unknown one that is handled as suggest.
    raw = JsStringLiteral(name);
  } else if (!reader.SkipValue(&raw)) {
    return false;
  }
  // The answer's own keys are written fresh.
  if (key != "usrCorrect" && key != "usrSuggest") task->members.emplace_back(key, raw);
  return true;
}

// The task's members again, each key escaped, then a comma when any was written.
std::string Head(const CSpellTask& task) {
  std::string out = "{";
  for (const auto& member : task.members)
    out += JsStringLiteral(member.first) + ":" + member.second + ",";
  out += "\"usrWords\":[";
  for (size_t i = 0; i < task.words.size(); ++i)
    out += (i ? "," : "") + JsStringLiteral(task.words[i]);
  // Codes are written as numbers, so a task's "1033" comes back as 1033.
  out += "],\"usrLang\":[";
  for (size_t i = 0; i < task.languages.size(); ++i)
    out += (i ? "," : "") + std::to_string(task.languages[i]);
  // The object is left open after a comma; the caller must add at least one more member and the
  // closing brace.
  return out + "],";
}

}  // namespace

bool ParseSpellTask(const std::string& text, CSpellTask* task) {
  *task = CSpellTask();
  // Compared before the reader is used, since the bare word is not JSON.
  if (text == "clear") {
    task->type = ESpellTaskType::PlainClear;
    return true;
  }
  if (text.size() > kMaxSpellTaskBytes) return false;
  CJsonReader reader(text);
  if (!reader.Accept('{')) return false;
  if (!reader.Accept('}')) {
    do {
      if (!ReadMember(reader, task)) return false;
    } while (reader.Accept(','));
    if (!reader.Accept('}')) return false;
  }
  // Text after the closing brace refuses the task. After any refusal the task may be partly
  // filled.
  if (!reader.AtEnd()) return false;
  const bool checks = task->type == ESpellTaskType::Spell || task->type == ESpellTaskType::Suggest;
  // Two words with the single code 1033 are refused, while a task without words passes whatever
  // its codes. Add and clear tasks are not held to the counts.
  return !checks || task->words.empty() || task->words.size() == task->languages.size();
}

std::string SpellAnswer(const CSpellTask& task, const std::vector<bool>& correct) {
  std::string out = Head(task) + "\"usrCorrect\":[";
  // The std::string is needed because two character pointers cannot be added.
  for (size_t i = 0; i < correct.size(); ++i) out += (i ? "," : "") + std::string(correct[i] ? "true" : "false");
  return out + "],\"usrSuggest\":[]}";
}

std::string SuggestAnswer(const CSpellTask& task,
                          const std::vector<std::vector<std::string>>& suggestions) {
  std::string out = Head(task) + "\"usrCorrect\":[],\"usrSuggest\":[";
  // A word without suggestions still gets its empty list, so positions match the words: "house"
  // for the first and none for the second gives [["house"],[]].
  for (size_t i = 0; i < suggestions.size(); ++i) {
    out += i ? ",[" : "[";
    for (size_t j = 0; j < suggestions[i].size(); ++j)
      out += (j ? "," : "") + JsStringLiteral(suggestions[i][j]);
    out += "]";
  }
  return out + "]}";
}

std::string AddAnswer(const std::vector<std::string>& refused) {
  if (refused.empty()) return TypeOnlyAnswer(ESpellTaskType::Add);
  std::string out = "{\"type\":\"add\",\"usrRefused\":[";
  for (size_t i = 0; i < refused.size(); ++i) out += (i ? "," : "") + JsStringLiteral(refused[i]);
  return out + "]}";
}

std::string TypeOnlyAnswer(ESpellTaskType type) {
  if (type == ESpellTaskType::PlainClear) return "\"clear\"";
  // Any type besides add and the plain clear ends in the clear answer.
  return type == ESpellTaskType::Add ? "{\"type\":\"add\"}" : "{\"type\":\"clear\"}";
}
