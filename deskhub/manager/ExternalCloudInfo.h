// One cloud provider of the program's "providers" folder.
//
// Threads: a plain value; whoever holds a copy uses it.
#pragma once

#include <string>

class CExternalCloudInfo {
 public:
  std::wstring id;
  std::wstring name;
  std::wstring editorPage;  // address pattern of the provider's editor pages
  std::string data;
  bool cryptoSupport = false;
};
