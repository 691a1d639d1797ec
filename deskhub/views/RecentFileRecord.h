// One entry of the recent-file list or of the recovery list.
//
// Threads: a plain value; whoever holds a copy uses it.
#pragma once

#include <string>

class CRecentFileRecord {
 public:
  std::wstring path;
  int id = -1;
  int type = 0;       // format code
  int viewOnly = 0;   // recovery: 1 when "Editor.bin" has no known signature
  std::wstring date;  // last change as text
  std::wstring url;   // portal documents
  std::wstring externalCloud;
  std::wstring parent;  // folder shown to the user
  bool crypted = false;
};
