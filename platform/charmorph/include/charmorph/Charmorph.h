// Text encodings the writer needs: SASLprep
// (RFC 4013, the stringprep profile for user names and passwords), done by libidn.
//
// Thread: any; no shared state. Failure: answers false and leaves `out` untouched; nothing
// throws.
#pragma once

#include <string>

namespace NSCharmorph {

class CCharmorph {
 public:
  // The text after SASLprep (mapping, NFKC, prohibited and bidirectional checks; unassigned
  // code points allowed, as for queries), in UTF-8. False when the text holds a character
  // the profile prohibits (controls, private use, ...) or breaks the bidirectional rule.
  static bool SASLprepToUtf8(const std::wstring& text, std::string& out);
};

}  // namespace NSCharmorph
