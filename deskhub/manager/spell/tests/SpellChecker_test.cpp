// The spell checker on its worker, judged against `hunspell -a` over Debian's English,
// German and Russian dictionaries, and its user dictionary and queue.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <kel_test/HostileStrings.h>
#include <kel_test/RunCommand.h>
#include <kel_test/Gate.h>
#include <kel_test/TempFolder.h>
#include <kel_test/ThreadCount.h>
#include <kel_test/WaitUntil.h>

#include <hunspell.h>
#include <tessel/JsonReader.h>
#include <tessel/StringExt.h>

#include "manager/spell/SpellChecker.h"
#include "manager/spell/SpellDictionaries.h"
#include "manager/spell/SpellTask.h"

namespace fs = std::filesystem;

namespace {

const char kSystemDictionaries[] = "/usr/share/hunspell";

struct CAnswer {
  std::string text;
  int viewId;
  int64_t frameId;
};

// A checker over a dictionaries folder laid out as the core expects it, with the system's
// files linked in under the language folders.
class SpellCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"en_US", "de_DE", "ru_RU"}) {
      const fs::path folder = fs::path(m_folder.Path()) / "dicts" / name;
      fs::create_directories(folder);
      for (const char* ext : {".aff", ".dic"})
        fs::create_symlink(fs::path(kSystemDictionaries) / (std::string(name) + ext),
                           folder / (std::string(name) + ext));
    }
    m_checker.SetAnswerSink([this](const std::string& text, int view, int64_t frame) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_answers.push_back({text, view, frame});
    });
    m_checker.Init(Wide(m_folder.Path().string() + "/dicts"), Wide(UserFolder()));
    m_checker.Start();
  }
  // Tasks still queued are dropped before the answers' list goes.
  void TearDown() override { m_checker.End(); }

  static std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }
  std::string UserFolder() const { return m_folder.Path().string() + "/user"; }

  // Sends the task and waits for the next answer.
  CAnswer Ask(const std::string& task, int view = 3, int64_t frame = 77) {
    size_t before = Count();
    m_checker.AddTask(view, task, frame);
    EXPECT_TRUE(kel_test::WaitUntil([&] { return Count() > before; })) << task;
    std::lock_guard<std::mutex> guard(m_lock);
    return m_answers.empty() ? CAnswer{} : m_answers.back();
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_answers.size();
  }

  kel_test::TempFolder m_folder{"spell-checker"};
  CKelSpellChecker m_checker;
  std::mutex m_lock;
  std::vector<CAnswer> m_answers;
};

struct CHunspellVerdict {
  bool correct = false;
  std::vector<std::string> suggestions;
};

// `hunspell -a` over the same dictionary: "*", "+", "-" accept; "&" and "#" reject, "&"
// with its suggestions after the colon.
std::vector<CHunspellVerdict> HunspellVerdicts(const std::string& dictionary,
                                               const std::vector<std::string>& words,
                                               const std::string& scratch) {
  const std::string input = scratch + "/words.txt";
  {
    std::ofstream out(input, std::ios::binary);
    for (const std::string& word : words) out << "^" << word << "\n";
  }
  kel_test::CommandResult result = kel_test::RunCommand(
      "hunspell -a -i utf-8 -d " + std::string(kSystemDictionaries) + "/" + dictionary + " < " + input);
  std::vector<CHunspellVerdict> verdicts;
  std::istringstream lines(result.output);
  std::string line;
  std::getline(lines, line);  // the version banner
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    CHunspellVerdict verdict;
    verdict.correct = line[0] == '*' || line[0] == '+' || line[0] == '-';
    const size_t colon = line.find(": ");
    if (line[0] == '&' && colon != std::string::npos) {
      std::string rest = line.substr(colon + 2);
      size_t start = 0;
      for (;;) {
        size_t comma = rest.find(", ", start);
        verdict.suggestions.push_back(rest.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 2;
      }
    }
    verdicts.push_back(verdict);
  }
  return verdicts;
}

std::string TaskJson(const char* type, const std::vector<std::string>& words, int language) {
  std::string text = std::string("{\"type\":\"") + type + "\",\"usrWords\":[";
  for (size_t i = 0; i < words.size(); ++i) text += (i ? ",\"" : "\"") + words[i] + "\"";
  text += "],\"usrLang\":[";
  for (size_t i = 0; i < words.size(); ++i) text += (i ? "," : "") + std::to_string(language);
  return text + "]}";
}

std::string ExpectedSpell(const std::string& task, const std::vector<CHunspellVerdict>& verdicts) {
  CSpellTask parsed;
  ParseSpellTask(task, &parsed);
  std::vector<bool> correct;
  for (const auto& v : verdicts) correct.push_back(v.correct);
  return SpellAnswer(parsed, correct);
}

std::string ExpectedSuggest(const std::string& task, const std::vector<CHunspellVerdict>& verdicts) {
  CSpellTask parsed;
  ParseSpellTask(task, &parsed);
  std::vector<std::vector<std::string>> suggestions;
  for (const auto& v : verdicts) suggestions.push_back(v.suggestions);
  return SuggestAnswer(parsed, suggestions);
}

}  // namespace

TEST_F(SpellCheckerTest, AgreesWithHunspellInThreeLanguages) {
  struct Row {
    const char* dictionary;
    int language;
    std::vector<std::string> words;
  } rows[] = {
      {"en_US", 1033, {"house", "walking", "houze", "recieve", "teh", "color", "colour"}},
      {"de_DE", 1031, {"Haus", "Straße", "Hauss", "Strase", "Fahrrad", "Farrad"}},
      {"ru_RU", 1049, {"дом", "молоко", "малоко", "превет", "работать", "роботать"}},
  };
  for (const Row& row : rows) {
    const std::vector<CHunspellVerdict> verdicts = HunspellVerdicts(row.dictionary, row.words, m_folder.Path().string());
    ASSERT_EQ(verdicts.size(), row.words.size()) << "hunspell -a answered otherwise for " << row.dictionary;
    size_t wrong = 0;
    for (const auto& v : verdicts) wrong += v.correct ? 0 : 1;
    EXPECT_GE(wrong, 2u) << "the table should hold wrong words for " << row.dictionary;

    const std::string spell = TaskJson("spell", row.words, row.language);
    CAnswer answer = Ask(spell);
    EXPECT_EQ(answer.text, ExpectedSpell(spell, verdicts)) << row.dictionary;
    EXPECT_EQ(answer.viewId, 3);
    EXPECT_EQ(answer.frameId, 77);

    // Pages ask suggestions for the words found wrong; `hunspell -a` lists them only for those.
    std::vector<std::string> wrongWords;
    std::vector<CHunspellVerdict> wrongVerdicts;
    for (size_t i = 0; i < verdicts.size(); ++i) {
      if (verdicts[i].correct) continue;
      wrongWords.push_back(row.words[i]);
      wrongVerdicts.push_back(verdicts[i]);
    }
    const std::string suggest = TaskJson("suggest", wrongWords, row.language);
    EXPECT_EQ(Ask(suggest).text, ExpectedSuggest(suggest, wrongVerdicts)) << row.dictionary;
  }
}

// A folder named with a value that is no character names no folder: not the one its stand-in
// U+FFFD would name (which holds dictionaries here), and nothing throws.
TEST(SpellDictionaries, AFolderHoldingNoCharacterNamesNoFolder) {
  kel_test::TempFolder scratch{"spell-folders"};
  const std::string root = scratch.Path().string(), standIn = "\xEF\xBF\xBD";
  for (const char* ext : {".aff", ".dic"}) {
    fs::create_directories(root + "/dicts" + standIn + "/en_US");
    fs::create_symlink(fs::path(kSystemDictionaries) / (std::string("en_US") + ext),
                       root + "/dicts" + standIn + "/en_US/en_US" + ext);
  }
  const std::wstring wideRoot(root.begin(), root.end());
  for (const wchar_t value : {wchar_t(0xD800), wchar_t(0xDFFF), wchar_t(0x110000)}) {
    SCOPED_TRACE(static_cast<unsigned long>(value));
    CSpellDictionaries dictionaries;
    dictionaries.Init(wideRoot + L"/dicts" + value, wideRoot + L"/user" + value);
    EXPECT_FALSE(dictionaries.HasLanguage(1033));
    EXPECT_EQ(dictionaries.User(), nullptr);
    EXPECT_FALSE(fs::exists(root + "/user" + standIn));
  }
}

TEST_F(SpellCheckerTest, LanguagesWithoutDictionaryAcceptEverythingAndSuggestNothing) {
  EXPECT_EQ(Ask(R"({"type":"spell","usrWords":["xqzt"],"usrLang":[1036]})").text,
            R"({"type":"spell","usrWords":["xqzt"],"usrLang":[1036],"usrCorrect":[true],"usrSuggest":[]})");
  EXPECT_EQ(Ask(R"({"type":"suggest","usrWords":["xqzt"],"usrLang":[1036]})").text,
            R"({"type":"suggest","usrWords":["xqzt"],"usrLang":[1036],"usrCorrect":[],"usrSuggest":[[]]})");
}

TEST_F(SpellCheckerTest, UserDictionaryAddsWordsForEveryLanguageAndClears) {
  std::ifstream fresh(UserFolder() + "/all/all.dic", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(fresh), {}), "\xEF\xBB\xBF" "2\nvantor\nVANTOR");
  const std::string ask = R"({"type":"spell","usrWords":["Kelwerk","Kelwerk"],"usrLang":[1033,1049]})";
  EXPECT_NE(Ask(ask).text.find("\"usrCorrect\":[false,false]"), std::string::npos);
  EXPECT_EQ(Ask(R"({"type":"add","usrWords":["Kelwerk","bad\nline"]})").text,
            R"({"type":"add","usrRefused":["bad\nline"]})");
  EXPECT_NE(Ask(ask).text.find("\"usrCorrect\":[true,true]"), std::string::npos);
  std::ifstream added(UserFolder() + "/all/all.dic", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(added), {}),
            "\xEF\xBB\xBF" "3\nvantor\nVANTOR\nKelwerk")
      << "a word holding a line break is left out";
  EXPECT_EQ(Ask(R"({"type":"clear"})").text, R"({"type":"clear"})");
  EXPECT_NE(Ask(ask).text.find("\"usrCorrect\":[false,false]"), std::string::npos);
}

// A word as a page's JSON.stringify writes it.
std::string JsonWord(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      const char* hex = "0123456789abcdef";
      out += std::string("\\u00") + hex[c >> 4] + hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The words listed under "usrRefused" of an add task's answer.
std::vector<std::string> RefusedWords(const std::string& answer) {
  std::vector<std::string> words;
  CJsonReader reader(answer);
  std::string key, value;
  if (!reader.Accept('{') || !reader.ReadString(&key) || !reader.Accept(':') ||
      !reader.ReadString(&value) || value != "add")
    return {"(not an add answer)"};
  if (reader.Accept('}')) return words;
  if (!reader.Accept(',') || !reader.ReadString(&key) || key != "usrRefused" ||
      !reader.Accept(':') || !reader.Accept('['))
    return {"(malformed)"};
  do {
    std::string word;
    if (!reader.ReadString(&word)) return {"(malformed)"};
    words.push_back(word);
  } while (reader.Accept(','));
  return words;
}

// Every word an add task stores is then correct as it stands, judged by Hunspell over the
// written files (the library, and `hunspell -a` with the words' punctuation as word
// characters, so that its tokenizer keeps each whole); a word the dictionary format cannot
// hold is refused by name, never stored changed.
TEST_F(SpellCheckerTest, AddedWordsAreCorrectAsTheyStandOrRefusedByName) {
  struct Row {
    std::string name;
    std::string word;
    bool refused;
  };
  std::vector<Row> rows = {
      {"TCP/IP", "TCP/IP", false},         {"and/or", "and/or", false},
      {"km/h", "km/h", false},             {"leading slash", "/etc", false},
      {"escape-like", "a\\/b", false},     {"leading star", "*Kelwerk", false},
      {"digits", "31415", false},          {"backslash at end", "Kel\\", false},
      {"space", "New Kelwerk", false},     {"morphology field", "Kel po:noun", true},
      {"outer space", " Kelwerk", true},   {"299 bytes", std::string(299, 'k'), false},
  };
  for (const kel_test::HostileString& hostile : kel_test::HostileStrings()) {
    const std::string word = NSStringExt::WideToUtf8(hostile.text);
    bool control = word.size() >= 300;
    for (unsigned char c : word) control = control || c < 0x20;
    rows.push_back({hostile.name, word, control});
  }
  std::string task = R"({"type":"add","usrWords":[)";
  std::vector<std::string> refused;
  for (size_t i = 0; i < rows.size(); ++i) {
    task += (i ? "," : "") + JsonWord(rows[i].word);
    if (rows[i].refused) refused.push_back(rows[i].word);
  }
  EXPECT_EQ(RefusedWords(Ask(task + "]}").text), refused);

  const std::string folder = UserFolder() + "/all";
  Hunhandle* judge = Hunspell_create((folder + "/all.aff").c_str(), (folder + "/all.dic").c_str());
  ASSERT_NE(judge, nullptr);
  std::string spellTask = R"({"type":"spell","usrWords":[)", languages;
  std::wstring wordChars;
  std::vector<std::string> whole;
  for (const Row& row : rows) {
    if (row.refused) continue;
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(Hunspell_spell(judge, row.word.c_str()));
    spellTask += (languages.empty() ? "" : ",") + JsonWord(row.word);
    languages += std::string(languages.empty() ? "" : ",") + "1033";
    if (row.word.find(' ') != std::string::npos || row.word.size() > 1000) continue;
    whole.push_back(row.word);
    for (wchar_t c : NSStringExt::Utf8ToWide(row.word))
      if ((c < L'a' || c > L'z') && (c < L'A' || c > L'Z') && wordChars.find(c) == std::wstring::npos)
        wordChars += c;
  }
  Hunspell_destroy(judge);
  const std::string answer = Ask(spellTask + "],\"usrLang\":[" + languages + "]}").text;
  EXPECT_EQ(answer.find("false"), std::string::npos) << answer;

  // `hunspell -a` over the same dictionary words, with a judge's affix file whose word
  // characters keep each word whole.
  const std::string judgeFolder = m_folder.Path().string() + "/judge";
  fs::create_directories(judgeFolder);
  fs::copy_file(folder + "/all.dic", judgeFolder + "/all.dic");
  std::ofstream(judgeFolder + "/all.aff", std::ios::binary) << "SET UTF-8\nWORDCHARS "
                                                          << NSStringExt::WideToUtf8(wordChars) << "\n";
  {
    std::ofstream words(judgeFolder + "/words.txt", std::ios::binary);
    for (const std::string& word : whole) words << "^" << word << "\n";
  }
  kel_test::CommandResult result = kel_test::RunCommand("hunspell -a -i utf-8 -d " + judgeFolder +
                                                        "/all < " + judgeFolder + "/words.txt");
  std::istringstream lines(result.output);
  std::string line;
  std::getline(lines, line);  // the version banner
  std::vector<std::string> verdicts;
  while (std::getline(lines, line))
    if (!line.empty()) verdicts.push_back(line);
  EXPECT_EQ(verdicts, std::vector<std::string>(whole.size(), "*")) << result.output;
}

TEST_F(SpellCheckerTest, MalformedTasksGetNoAnswerAndLaterTasksStillDo) {
  m_checker.AddTask(1, R"({"type":"spell","usrWords":["a","b"],"usrLang":[1033]})", 5);
  m_checker.AddTask(1, "not json", 5);
  CAnswer answer = Ask("clear", 4, 9);
  EXPECT_EQ(answer.text, "\"clear\"");
  EXPECT_EQ(answer.viewId, 4);
  EXPECT_EQ(answer.frameId, 9);
  EXPECT_EQ(Count(), 1u);
}

TEST_F(SpellCheckerTest, StoppedCheckerDropsTasks) {
  m_checker.End();
  m_checker.AddTask(1, "clear", 1);
  m_checker.Start();
  EXPECT_EQ(Ask("clear").text, "\"clear\"");
  EXPECT_EQ(Count(), 1u);
}

// One page's heavy suggest tasks neither hold the worker for long nor keep another view
// waiting behind all of them: suggestions stop at the word bounds, and views take turns.
TEST_F(SpellCheckerTest, OnePagesSuggestTasksAreBoundedAndTakeTurnsWithOtherViews) {
  std::vector<std::string> words(200, "houze");
  words[1] = "recieve" + std::string(CKelSpellChecker::kMaxSuggestWordBytes, 'e');
  const std::string heavy = TaskJson("suggest", words, 1033);
  for (int i = 0; i < 3; ++i) m_checker.AddTask(1, heavy, 10 + i);
  m_checker.AddTask(2, "clear", 20);
  ASSERT_TRUE(kel_test::WaitUntil([&] { return Count() == 4; }));
  std::lock_guard<std::mutex> guard(m_lock);
  // The other view is served before the page's last task.
  size_t other = 0, lastOfPage = 0;
  for (size_t i = 0; i < m_answers.size(); ++i) {
    if (m_answers[i].viewId == 2) other = i;
    if (m_answers[i].frameId == 12) lastOfPage = i;
  }
  EXPECT_LT(other, lastOfPage);
  // Suggestions for the first words up to the count bound, but none for the long one.
  const std::string& answer = m_answers[0].text;
  const size_t lists = answer.find("\"usrSuggest\":[");
  ASSERT_NE(lists, std::string::npos) << answer;
  size_t filled = 0;
  for (size_t at = answer.find("[\"", lists); at != std::string::npos; at = answer.find("[\"", at + 1))
    ++filled;
  EXPECT_EQ(filled, CKelSpellChecker::kMaxSuggestWords - 1);
  EXPECT_NE(answer.find("\"house\"", lists), std::string::npos);
  EXPECT_NE(answer.find("],[],[\""), std::string::npos) << "the long second word has none";
}

TEST_F(SpellCheckerTest, AViewCannotFillTheQueueForOthers) {
  const std::string slow = TaskJson("suggest", {"houze"}, 1033);
  for (size_t i = 0; i < CKelSpellChecker::kMaxQueuedTasks; ++i) m_checker.AddTask(1, slow, 1);
  m_checker.AddTask(2, "clear", 2);
  EXPECT_TRUE(kel_test::WaitUntil([&] {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const CAnswer& answer : m_answers)
      if (answer.viewId == 2) return true;
    return false;
  })) << "another view's task was dropped";
}

namespace {

// Three threads end the checker while its answer is in hand: each End returns once the
// worker is gone, none fails, and no thread is left.
void EndFromThreeThreadsAtOnce(const std::string& dictionaries) {
  const size_t threads = kel_test::ThreadCount();
  kel_test::Gate gate;
  CKelSpellChecker checker;
  checker.SetAnswerSink([&gate](const std::string&, int, int64_t) { gate.Pass(); });
  checker.Init(std::wstring(dictionaries.begin(), dictionaries.end()), L"");
  checker.Start();
  checker.AddTask(1, "clear", 1);
  ASSERT_TRUE(kel_test::WaitUntil([&] { return gate.entered.load(); }));
  std::atomic<int> failed{0}, returnedWithWorker{0};
  std::vector<std::atomic<long>> ids(3);
  std::vector<std::thread> enders;
  for (size_t i = 0; i < ids.size(); ++i)
    enders.emplace_back([&, i] {
      ids[i] = kel_test::ThreadId();
      try {
        checker.End();
      } catch (const std::system_error&) {
        ++failed;
      }
      if (checker.IsRunning()) ++returnedWithWorker;
    });
  // Every End is waiting (for the join or for another End's join) before the answer ends.
  EXPECT_TRUE(kel_test::WaitUntil([&] {
    for (const auto& id : ids)
      if (id == 0 || !kel_test::ThreadAsleep(id)) return false;
    return true;
  }));
  gate.Open();
  for (std::thread& ender : enders) ender.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(returnedWithWorker.load(), 0);
  // Not above: a thread of an earlier test may have ended since. A joined thread may
  // still be listed for a moment while the kernel lets it go.
  EXPECT_TRUE(kel_test::WaitUntil([&] { return kel_test::ThreadCount() <= threads; }));
}

// A task whose work or answer runs out of memory (the answer's event cannot be made) is
// dropped alone: the worker thread goes on with the next one.
TEST(SpellCheckerNoMemory, ATaskThatRunsOutOfMemoryIsDroppedAndTheWorkerGoesOn) {
  CKelSpellChecker checker;
  std::atomic<int> answers{0};
  checker.SetAnswerSink([&answers](const std::string&, int, int64_t) {
    if (answers++ == 0) throw std::bad_alloc();
  });
  checker.Start();
  checker.AddTask(1, "clear", 1);
  checker.AddTask(2, "clear", 2);
  EXPECT_TRUE(kel_test::WaitUntil([&] { return answers.load() == 2; }));
  checker.End();
}

TEST(SpellCheckerEnd, EndsFromSeveralThreadsAtOnceAllWaitForTheWorker) {
  kel_test::TempFolder folder("spell-end");
  for (int round = 0; round < 100 && !::testing::Test::HasFailure(); ++round) {
    SCOPED_TRACE(round);
    EndFromThreeThreadsAtOnce(folder.Path().string());
  }
}

}  // namespace
