// The spell checker: pages' tasks go to one worker thread through bounded queues, one per
// view, which the worker serves in turn, and each answer goes back with the view id and
// frame id of the task that asked for it. A task's work is bounded: spell tasks check at
// most kMaxSpellWords words (the rest count as correct), suggest tasks suggest for at most
// kMaxSuggestWords words of at most kMaxSuggestWordBytes bytes (the others get none).
//
// Threads: AddTask from any thread (normally the browser's UI thread); Init, the sink and the
// manager are set before Start; the answers leave on the worker thread. Locks: the queue lock
// only guards the queue and is never held while checking or sending.
// Failure: a task that is not a well-formed task, or arrives while the worker is stopped or
// the queue is full, is dropped without an answer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "SpellDictionaries.h"

class CKelApplicationManager;

class CKelSpellChecker {
 public:
  // Answer text (UTF-8 JSON), view id, frame id; called on the worker thread.
  using AnswerSink = std::function<void(const std::string&, int, int64_t)>;

  // Tasks beyond this many waiting ones, or this many of one view, are dropped.
  static constexpr size_t kMaxQueuedTasks = 256;
  static constexpr size_t kMaxQueuedTasksPerView = 32;
  // The work of one task.
  static constexpr size_t kMaxSpellWords = 4096;
  static constexpr size_t kMaxSuggestWords = 16;
  static constexpr size_t kMaxSuggestWordBytes = 64;

  CKelSpellChecker();
  ~CKelSpellChecker();  // stops the worker first
  CKelSpellChecker(const CKelSpellChecker&) = delete;
  CKelSpellChecker& operator=(const CKelSpellChecker&) = delete;

  // Init and the receivers are ignored while the worker runs (it owns them then).
  void Init(const std::wstring& dictionaries, const std::wstring& userDictionaries);
  // Answers go to the manager's Apply as SpellCheckResult events.
  void SetApplicationManager(CKelApplicationManager* manager);
  void SetAnswerSink(AnswerSink sink);
  bool IsRunning();
  // False, leaving the checker stopped (its tasks are dropped), when its worker cannot be
  // made; another Start may try again. Also from inside an answer, after an End there: the
  // worker then goes on.
  bool Start();
  // Waits for the task in hand (not on the worker's own thread); queued tasks are
  // dropped. Any thread, also several at once.
  void End();
  // Plain "clear" first removes the view's waiting tasks.
  void AddTask(const int& viewId, const std::string& task, int64_t frameId);

 private:
  struct CTask {
    std::string text;
    int viewId;
    int64_t frameId;
  };
  void Run();
  // The next view's oldest task; false when none waits. Holds m_lock.
  bool TakeTask(CTask* task);
  void Handle(const CTask& task);

  CSpellDictionaries m_dictionaries;  // worker thread only, once started
  AnswerSink m_sink;

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::map<int, std::deque<CTask>> m_tasks;  // m_lock; by view, none empty
  std::deque<int> m_turns;                   // m_lock; views with tasks, next first
  size_t m_queued = 0;                       // m_lock
  bool m_running = false;                    // m_lock
  bool m_ending = false;                     // m_lock; an End is joining the worker
  std::condition_variable m_ended;           // m_ending went back to false
  std::thread m_worker;                      // m_lock
  std::thread::id m_workerId;                // m_lock; the worker's, until joined
};
