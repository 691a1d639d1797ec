#include "SpellChecker.h"

#include <hunspell.h>

#include <deskhub/ApplicationManager.h>
#include <deskhub/MenuEvents.h>

#include <algorithm>

#include "SpellTask.h"

namespace {

std::vector<std::string> Suggestions(Hunhandle* dictionary, const std::string& word) {
  std::vector<std::string> out;
  if (!dictionary) return out;
  char** list = nullptr;
  const int count = Hunspell_suggest(dictionary, &list, word.c_str());
  for (int i = 0; i < count; ++i) out.emplace_back(list[i]);
  if (count > 0) Hunspell_free_list(dictionary, &list, count);
  return out;
}

}  // namespace

CKelSpellChecker::CKelSpellChecker() = default;

CKelSpellChecker::~CKelSpellChecker() { End(); }

void CKelSpellChecker::Init(const std::wstring& dictionaries,
                            const std::wstring& userDictionaries) {
  if (!IsRunning()) m_dictionaries.Init(dictionaries, userDictionaries);
}

bool CKelSpellChecker::IsRunning() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_running || m_worker.joinable();
}

void CKelSpellChecker::SetApplicationManager(CKelApplicationManager* manager) {
  if (IsRunning()) return;
  if (!manager) {
    m_sink = nullptr;
    return;
  }
  m_sink = [manager](const std::string& answer, int viewId, int64_t frameId) {
    auto* record = new NSEditorApi::CKelSpellCheckType();
    record->put_Result(answer);
    record->put_EditorId(viewId);
    record->put_FrameId(frameId);
    auto* event = new NSEditorApi::CKelMenuEvent(NSEditorApi::MenuEventType::SpellCheckResult);
    event->SetData(record);
    manager->Apply(event);
  };
}

void CKelSpellChecker::SetAnswerSink(AnswerSink sink) {
  if (!IsRunning()) m_sink = std::move(sink);
}

void CKelSpellChecker::Start() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_running || m_worker.joinable()) return;
  m_running = true;
  m_worker = std::thread([this] { Run(); });
}

void CKelSpellChecker::End() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_running = false;
    m_tasks.clear();
  }
  m_wake.notify_all();
  if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id()) m_worker.join();
  // Ended: Init and the receivers may be set again before the next Start.
}

void CKelSpellChecker::AddTask(const int& viewId, const std::string& task, int64_t frameId) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_running) return;
    if (task == "clear") {
      m_tasks.erase(std::remove_if(m_tasks.begin(), m_tasks.end(),
                                   [&](const CTask& t) { return t.viewId == viewId; }),
                    m_tasks.end());
    }
    if (m_tasks.size() >= kMaxQueuedTasks) return;
    m_tasks.push_back(CTask{task, viewId, frameId});
  }
  m_wake.notify_one();
}

void CKelSpellChecker::Run() {
  for (;;) {
    CTask task;
    {
      std::unique_lock<std::mutex> guard(m_lock);
      m_wake.wait(guard, [this] { return !m_running || !m_tasks.empty(); });
      if (!m_running) return;
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    Handle(task);
  }
}

void CKelSpellChecker::Handle(const CTask& queued) {
  CSpellTask task;
  if (!ParseSpellTask(queued.text, &task)) return;
  std::string answer;
  switch (task.type) {
    case ESpellTaskType::Spell: {
      std::vector<bool> correct;
      for (size_t i = 0; i < task.words.size(); ++i) {
        const std::string& word = task.words[i];
        Hunhandle* language = m_dictionaries.Language(task.languages[i]);
        Hunhandle* user = m_dictionaries.User();
        const bool known = !language || Hunspell_spell(language, word.c_str()) ||
                           (user && Hunspell_spell(user, word.c_str()));
        correct.push_back(known);
      }
      answer = SpellAnswer(task, correct);
      break;
    }
    case ESpellTaskType::Suggest: {
      std::vector<std::vector<std::string>> suggestions;
      for (size_t i = 0; i < task.words.size(); ++i)
        suggestions.push_back(Suggestions(m_dictionaries.Language(task.languages[i]), task.words[i]));
      answer = SuggestAnswer(task, suggestions);
      break;
    }
    case ESpellTaskType::Add:
      m_dictionaries.AddUserWords(task.words);
      answer = TypeOnlyAnswer(task.type);
      break;
    case ESpellTaskType::Clear:
    case ESpellTaskType::PlainClear:
      if (task.type == ESpellTaskType::Clear) m_dictionaries.ResetUser();
      answer = TypeOnlyAnswer(task.type);
      break;
  }
  if (m_sink) m_sink(answer, queued.viewId, queued.frameId);
}
