// One cloud provider of the program's "providers" folder.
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
