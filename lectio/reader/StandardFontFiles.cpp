#include "reader/StandardFontFiles.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "tessel/File.h"
#include "tessel/ModuleFolder.h"

namespace Lectio {
namespace {

const wchar_t* const kStandardNames[] = {
    L"Courier",     L"Courier-Bold",     L"Courier-BoldOblique",   L"Courier-Oblique",
    L"Helvetica",   L"Helvetica-Bold",   L"Helvetica-BoldOblique", L"Helvetica-Oblique",
    L"Symbol",      L"Times-Bold",       L"Times-BoldItalic",      L"Times-Italic",
    L"Times-Roman", L"ZapfDingbats"};

bool IsStandardName(const std::wstring& name) {
  return std::find(std::begin(kStandardNames), std::end(kStandardNames), name) !=
         std::end(kStandardNames);
}

// The folder of the stored programs: where the installation puts them beside the library
// holding this code; the build's own folder only for code that runs from the build tree (a
// library or test program there). Elsewhere none: the installed faces serve instead.
const std::wstring& StoredFolder() {
  static const int here = 0;
  static const std::wstring folder = NSFile::GetCarriedPath(
      &here, NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(LECTIO_STANDARD_FONTS_FROM_LIBRARY),
      NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(LECTIO_STANDARD_FONTS_DIR),
      NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(LECTIO_BUILD_TREE));
  return folder;
}

// The stored file of a standard name, whether or not it is there; empty without a folder.
std::wstring StoredPath(const std::wstring& name) {
  return StoredFolder().empty() ? std::wstring() : StoredFolder() + L"/" + name + L".pfb";
}

const std::map<std::wstring, std::vector<uint8_t>>& Programs() {
  static std::map<std::wstring, std::vector<uint8_t>> programs;
  static std::once_flag filled;
  std::call_once(filled, [] {
    for (const wchar_t* name : kStandardNames) {
      std::vector<uint8_t> bytes;
      if (NSFile::CFileBinary::ReadAllBytes(StoredPath(name), bytes) && !bytes.empty())
        programs.emplace(name, std::move(bytes));
    }
  });
  return programs;
}

}  // namespace

bool FindStandardFontFile(const std::wstring& name, const unsigned char** data,
                          unsigned int* size) {
  const auto& programs = Programs();
  const auto found = programs.find(name);
  if (found == programs.end()) return false;
  *data = found->second.data();
  *size = static_cast<unsigned int>(found->second.size());
  return true;
}

std::wstring StandardFontFilePath(const std::wstring& name) {
  if (!IsStandardName(name)) return L"";
  const std::wstring path = StoredPath(name);
  return NSFile::CFileBinary::Exists(path) ? path : L"";
}

}  // namespace Lectio
