/*
 * Parks copies of signing arguments under fresh ids until Take removes one by id or TakeAll
 * empties the list, oldest first.
 */
#include "PendingSignatures_p.h"

#include <climits>

int CPendingSignatures::Add(CefRefPtr<CefListValue> args) {
  if (!args || m_arWaiting.size() >= kMaxWaiting) return -1;
  const int id = m_nNextId;
  // Ids wrap from INT_MAX to 1, so none equals the -1 of a refused request.
  m_nNextId = m_nNextId == INT_MAX ? 1 : m_nNextId + 1;
  m_arWaiting.emplace_back(id, args->Copy());
  return id;
}

CefRefPtr<CefListValue> CPendingSignatures::Take(int id) {
  for (auto it = m_arWaiting.begin(); it != m_arWaiting.end(); ++it) {
    if (it->first != id) continue;
    CefRefPtr<CefListValue> args = it->second;
    m_arWaiting.erase(it);
    return args;
  }
  return nullptr;
}

std::vector<CefRefPtr<CefListValue>> CPendingSignatures::TakeAll() {
  std::vector<CefRefPtr<CefListValue>> all;
  for (auto& waiting : m_arWaiting) all.push_back(waiting.second);
  m_arWaiting.clear();
  return all;
}
