// Not part of the interface: the signing requests of one view that wait for the host's
// yes, and the certificate the host's own chooser returned (which needs no question).
//
// Threads: any; the owner (the view's private part) guards it with its m_lock, so every
// call is made with that lock held. Nothing here calls out.
#pragma once

#include <cef/cef_values.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class CPendingSignatures {
 public:
  // At most this many signings wait per view; a page cannot pile up more.
  static constexpr size_t kMaxWaiting = 4;

  // Keeps a copy of the request's arguments; answers its id, or -1 when the list is full.
  int Add(CefRefPtr<CefListValue> args);
  // Takes the request out; null when no request has that id.
  CefRefPtr<CefListValue> Take(int id);
  // Takes every waiting request out, oldest first.
  std::vector<CefRefPtr<CefListValue>> TakeAll();

  // The host's chooser returned the certificate with this id.
  void NoteChosen(const std::string& id) { m_sChosenId = id; }
  bool IsChosen(const std::string& id) const { return !id.empty() && id == m_sChosenId; }

 private:
  int m_nNextId = 1;
  std::vector<std::pair<int, CefRefPtr<CefListValue>>> m_arWaiting;
  std::string m_sChosenId;
};
