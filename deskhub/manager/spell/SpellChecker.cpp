#include "SpellChecker.h"

#include <hunspell.h>

#include <deskhub/ApplicationManager.h>
#include <deskhub/MenuEvents.h>
#include <tessel/NoMemory.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "SpellTask.h"

namespace {

std::vector<std::string> Suggestions(Hunhandle* dictionary, const std::string& word) {
  std::vector<std::string> out;
  // Hunspell's time grows fast with the length of an unknown word.
  if (!dictionary || word.size() > CKelSpellChecker::kMaxSuggestWordBytes) return out;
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
  return m_running || m_worker.joinable() || m_ending;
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

bool CKelSpellChecker::Start() {
  std::lock_guard<std::mutex> guard(m_lock);
  // From inside an answer, after an End there: the worker, not yet on its way out, goes on.
  if (!m_running && !m_ending && m_worker.joinable() && std::this_thread::get_id() == m_workerId) {
    m_running = true;
    return true;
  }
  if (m_running || m_worker.joinable() || m_ending) return m_running;
  // Running only once the worker exists (it waits for this lock before it reads the flag): a
  // thread that cannot be made leaves the checker stopped, ready for another start.
  try {
    m_worker = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    std::fprintf(stderr, "spell checker not started: no thread could be made\n");
    return false;
  }
  m_running = true;
  m_workerId = m_worker.get_id();
  return true;
}

// One End joins; another one at the same time waits for that join. On the worker's own
// thread (from inside an answer) nothing waits: the worker ends after the answer and a
// later End joins it.
void CKelSpellChecker::End() {
  std::unique_lock<std::mutex> guard(m_lock);
  m_running = false;
  m_tasks.clear();
  m_turns.clear();
  m_queued = 0;
  m_wake.notify_all();
  if (std::this_thread::get_id() == m_workerId) return;
  if (!m_worker.joinable()) {
    m_ended.wait(guard, [this] { return !m_ending; });
    return;
  }
  std::thread worker = std::move(m_worker);
  m_ending = true;
  guard.unlock();
  worker.join();
  guard.lock();
  m_ending = false;
  m_workerId = std::thread::id();
  m_ended.notify_all();
  // Ended: Init and the receivers may be set again before the next Start.
}

void CKelSpellChecker::AddTask(const int& viewId, const std::string& task, int64_t frameId) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_running) return;
    auto view = m_tasks.find(viewId);
    if (task == "clear" && view != m_tasks.end()) {
      m_queued -= view->second.size();
      m_tasks.erase(view);
      m_turns.erase(std::remove(m_turns.begin(), m_turns.end(), viewId), m_turns.end());
      view = m_tasks.end();
    }
    if (m_queued >= kMaxQueuedTasks) return;
    if (view == m_tasks.end()) {
      view = m_tasks.emplace(viewId, std::deque<CTask>()).first;
      m_turns.push_back(viewId);
    } else if (view->second.size() >= kMaxQueuedTasksPerView) {
      return;
    }
    view->second.push_back(CTask{task, viewId, frameId});
    ++m_queued;
  }
  m_wake.notify_one();
}

void CKelSpellChecker::Run() {
  for (;;) {
    CTask task;
    {
      std::unique_lock<std::mutex> guard(m_lock);
      m_wake.wait(guard, [this] { return !m_running || m_queued != 0; });
      if (!m_running) return;
      if (!TakeTask(&task)) continue;
    }
    // A task whose work or answer memory cannot hold is dropped; the worker goes on.
    NSNoMemory::OrNothing([&] { Handle(task); });
  }
}

bool CKelSpellChecker::TakeTask(CTask* task) {
  if (m_turns.empty()) return false;
  const int viewId = m_turns.front();
  m_turns.pop_front();
  auto view = m_tasks.find(viewId);
  if (view == m_tasks.end()) return false;
  *task = std::move(view->second.front());
  view->second.pop_front();
  --m_queued;
  // The view waits for its next turn behind every other view.
  if (view->second.empty())
    m_tasks.erase(view);
  else
    m_turns.push_back(viewId);
  return true;
}

void CKelSpellChecker::Handle(const CTask& queued) {
  CSpellTask task;
  if (!ParseSpellTask(queued.text, &task)) return;
  std::string answer;
  switch (task.type) {
    case ESpellTaskType::Spell: {
      std::vector<bool> correct;
      for (size_t i = 0; i < task.words.size(); ++i) {
        if (i >= kMaxSpellWords) {
          correct.push_back(true);
          continue;
        }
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
        suggestions.push_back(i < kMaxSuggestWords ? Suggestions(m_dictionaries.Language(task.languages[i]),
                                                                 task.words[i])
                                                   : std::vector<std::string>());
      answer = SuggestAnswer(task, suggestions);
      break;
    }
    case ESpellTaskType::Add:
      answer = AddAnswer(m_dictionaries.AddUserWords(task.words));
      break;
    case ESpellTaskType::Clear:
    case ESpellTaskType::PlainClear:
      if (task.type == ESpellTaskType::Clear) m_dictionaries.ResetUser();
      answer = TypeOnlyAnswer(task.type);
      break;
  }
  if (m_sink) m_sink(answer, queued.viewId, queued.frameId);
}
