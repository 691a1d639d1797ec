#include "reader/StandardFontFiles.h"

#include <map>
#include <mutex>
#include <vector>

#include "fontlookup/FontLookup.h"
#include "tessel/File.h"

namespace Lectio {
namespace {

const char* const kStandardNames[] = {
    "Courier",         "Courier-Bold",          "Courier-BoldOblique", "Courier-Oblique",
    "Helvetica",       "Helvetica-Bold",        "Helvetica-BoldOblique", "Helvetica-Oblique",
    "Symbol",          "Times-Bold",            "Times-BoldItalic",    "Times-Italic",
    "Times-Roman",     "ZapfDingbats"};

const std::map<std::wstring, std::vector<uint8_t>>& Programs() {
  static std::map<std::wstring, std::vector<uint8_t>> programs;
  static std::once_flag filled;
  std::call_once(filled, [] {
    for (const char* name : kStandardNames) {
      kel::fontlookup::InstalledFont font;
      std::vector<uint8_t> bytes;
      if (kel::fontlookup::findFontByName(name, &font) &&
          NSFile::CFileBinary::ReadAllBytes(
              NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(font.path), bytes) &&
          !bytes.empty())
        programs.emplace(NSFile::CUtf8Converter::GetUnicodeFromCharPtr(std::string(name)),
                         std::move(bytes));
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

}  // namespace Lectio
