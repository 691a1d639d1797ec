// The view's small encrypted text store: a page keeps one text under a password and
// reads it back later. Each request runs on the converter's own thread and ends with
// one call of the callback on that thread.
//
// Stand-in: the converter program that keeps the texts in the user's store is not
// part of this build, so the texts live in a process-wide table, in memory only, for
// the life of the process.
#pragma once

#include <tessel/Threads.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CTextDocxConverter;

// Told when a request has finished; reads the converter's store flag, frame id and
// text. Called on the converter's thread, or on Run's when no thread could be made
// (then with an empty text: nothing was read or stored).
class CTextDocxConverterCallback {
 public:
  virtual ~CTextDocxConverterCallback() = default;
  virtual void OnTextDocxConverterEnd(CTextDocxConverter* converter,
                                      const std::wstring& result) = 0;
};

class CTextDocxConverter : public NSThreads::CBaseThread {
 public:
  // Takes the callback over.
  explicit CTextDocxConverter(std::unique_ptr<CTextDocxConverterCallback> callback);
  // Stops the thread (waits for a running request).
  ~CTextDocxConverter() override;

  // Waits for a running request, then starts this one. Write mode stores data under
  // the password; read mode reads the text stored under it (empty when none).
  void Run(int64_t frame, const std::wstring& password, const std::wstring& data, bool write);

  // Valid in the callback.
  int64_t GetFrame() const { return m_nFrame; }
  bool IsStore() const { return m_bWrite; }
  const std::wstring& GetText() const { return m_sText; }

 protected:
  int ThreadProc() override;

 private:
  std::unique_ptr<CTextDocxConverterCallback> m_pCallback;
  int64_t m_nFrame = 0;
  std::wstring m_sPassword;
  std::wstring m_sText;
  bool m_bWrite = false;
};
