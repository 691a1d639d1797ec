// Not part of the interface: one compound file being written, shared by its storage
// and stream objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <win/Storage.h>

#include "CompoundImage_p.h"

namespace NSStorage {

class CDocfile {
 public:
  CDocfile() = default;
  ~CDocfile();
  CDocfile(const CDocfile&) = delete;
  CDocfile& operator=(const CDocfile&) = delete;

  // Creates (or, with bReplace, truncates) the file and writes an empty compound file.
  HRESULT Create(const std::wstring& sPath, bool bReplace);
  // Rewrites the whole file from the streams.
  HRESULT Save();

  std::vector<CStreamData> m_arStreams;

 private:
  int m_nFile = -1;
};

}  // namespace NSStorage
