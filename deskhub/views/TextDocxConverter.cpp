/*
 * Keeps texts by password in a process-wide table. Run leaves the request in members, ThreadProc
 * serves it, and the callback reads the outcome from those members.
 */
#include "TextDocxConverter.h"

#include <map>

namespace {

std::mutex& StoreLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::wstring, std::wstring>& Store() {
  static std::map<std::wstring, std::wstring> texts;
  return texts;
}

}  // namespace

CTextDocxConverter::CTextDocxConverter(std::unique_ptr<CTextDocxConverterCallback> callback)
    : m_pCallback(std::move(callback)) {}

CTextDocxConverter::~CTextDocxConverter() {
  // Stopped here because ThreadProc uses members that are gone before the base destructor runs.
  Stop();
}

void CTextDocxConverter::Run(int64_t frame, const std::wstring& password, const std::wstring& data,
                             bool write) {
  // The earlier request must end before the fields change: ThreadProc reads them without a lock.
  Join();
  Stop();
  m_nFrame = frame;
  m_sPassword = password;
  m_sText = data;
  m_bWrite = write;
  if (Start(0)) return;
  m_sText.clear();
  if (m_pCallback) m_pCallback->OnTextDocxConverterEnd(this, L"no thread");
}

int CTextDocxConverter::ThreadProc() {
  {
    std::lock_guard<std::mutex> guard(StoreLock());
    if (m_bWrite) {
      Store()[m_sPassword] = m_sText;
    } else {
      auto found = Store().find(m_sPassword);
      m_sText = found == Store().end() ? std::wstring() : found->second;
    }
  }
  if (m_pCallback) m_pCallback->OnTextDocxConverterEnd(this, std::wstring());
  return 0;
}
