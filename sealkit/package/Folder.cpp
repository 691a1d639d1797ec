#include "Folder_p.h"

#include "../base/Base64Text_p.h"
#include "PackagePath_p.h"

#include <tessel/File.h>

#include <algorithm>

IFolder::CBuffer::~CBuffer() {
  if (owns) delete[] data;
}

std::string IFolder::ReadText(const std::wstring& path) {
  CBuffer* buffer = nullptr;
  if (Read(path, buffer)) {
    std::unique_ptr<CBuffer> owner(buffer);
    return XmlUtils::GetUtf8FromFileContent(buffer->data, buffer->length);
  }

  // An interleaved part: its pieces lie in a folder of the part's name.
  std::vector<std::wstring> names = GetFiles(path, false);
  std::stable_sort(names.begin(), names.end(), NSPackagePath::PieceLess);
  const std::wstring suffix = L".piece";
  names.erase(std::remove_if(names.begin(), names.end(),
                             [&](const std::wstring& name) {
                               return name.size() < suffix.size() ||
                                      name.compare(name.size() - suffix.size(), suffix.size(),
                                                   suffix) != 0;
                             }),
              names.end());
  std::string text;
  for (const std::wstring& name : names) {
    CBuffer* piece = nullptr;
    if (!Read(name, piece)) continue;
    std::unique_ptr<CBuffer> owner(piece);
    text.append(reinterpret_cast<const char*>(piece->data), piece->length);
  }
  return text;
}

std::string IFolder::ReadBase64(const std::wstring& path) {
  CBuffer* buffer = nullptr;
  if (!Read(path, buffer)) return std::string();
  std::unique_ptr<CBuffer> owner(buffer);
  return sealkit::EncodeBase64(buffer->data, buffer->length, sealkit::Base64Layout::OneLine);
}

bool IFolder::WriteText(const std::wstring& path, const std::wstring& text) {
  return WriteTextA(path, NSFile::CUtf8Converter::GetUtf8StringFromUnicode2(
                       text.c_str(), static_cast<long>(text.size()), false));
}

bool IFolder::WriteTextA(const std::wstring& path, const std::string& utf8) {
  return Write(path, reinterpret_cast<const unsigned char*>(utf8.data()),
        static_cast<unsigned int>(utf8.size()));
}
