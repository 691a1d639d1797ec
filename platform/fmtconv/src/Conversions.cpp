/*
 * Carries out one conversion task described by an XML file. ReadFmtconvTask fills the task, then
 * RunFmtconvTask loads the whole source into memory and picks one of three outputs by formatTo:
 * the bytes behind a short signature, a compressed folder holding them as one image, or a plain
 * copy. The source bytes themselves are never altered.
 */
#include "Conversions.h"

#include <tessel/Directory.h>
#include <tessel/DovoviUtils.h>
#include <tessel/File.h>
#include <tessel/LocaleFreeText.h>
#include <tessel/Xml.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <vector>

namespace {

constexpr int kEditorBinary = 8192;
constexpr int kImageBit = 0x400;
constexpr int kJpeg = 1025;

// The comparison ignores ASCII case. Any extension in neither list, or none at all, counts as a
// document.
const char* SignatureFor(const std::wstring& source) {
  static const wchar_t* const kSheets[] = {L"xlsx", L"xls", L"xlsm", L"xltx", L"ods", L"csv"};
  static const wchar_t* const kSlides[] = {L"pptx", L"ppt", L"pptm", L"ppsx", L"potx", L"odp"};
  const std::wstring extension = NSLocaleFree::AsciiLower(NSFile::GetFileExtention(source));
  for (const wchar_t* sheet : kSheets)
    if (extension == sheet) return "XLSY";
  for (const wchar_t* slide : kSlides)
    if (extension == slide) return "PPTY";
  return "DOCY";
}

bool WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  NSFile::CFileBinary file;
  // The close is part of the result, so a file that fails only on closing is reported as not
  // written.
  return file.CreateFileW(path) && file.WriteFile(bytes.data(), bytes.size()) && file.CloseFile();
}

bool WriteImages(const std::wstring& target, int format, const std::vector<uint8_t>& bytes,
                 const std::wstring& scratch) {
  const std::wstring folder = NSDirectory::CreateDirectoryWithUniqueName(scratch);
  if (folder.empty()) return false;
  const std::wstring name = format == kJpeg ? L"/image1.jpg" : L"/image1.png";
  bool ok = WriteBytes(folder + name, bytes);
  ok = ok && CDovoviUtils().CompressFileOrDirectory(folder, target) == 0;
  // Runs whether or not the steps before it succeeded, so the scratch folder does not pile up.
  NSDirectory::DeleteDirectory(folder);
  return ok;
}

}  // namespace

bool ReadFmtconvTask(const std::wstring& path, FmtconvTask& task) {
  XmlUtils::CXmlNode root;
  if (!root.FromXmlFile(path) || root.GetName() != L"TaskQueueDataConvert") return false;
  task.from = root.ReadValueString(L"m_sFileFrom");
  task.to = root.ReadValueString(L"m_sFileTo");
  task.formatTo = root.ReadValueInt(L"m_nFormatTo");
  task.tempDir = root.ReadValueString(L"m_sTempDir");
  // Only the two paths are required; the format and the temporary folder are not checked here.
  return !task.from.empty() && !task.to.empty();
}

int RunFmtconvTask(const FmtconvTask& task) {
  std::vector<uint8_t> source;
  if (!NSFile::CFileBinary::ReadAllBytes(task.from, source)) return 80;
  if (task.formatTo == kEditorBinary) {
    const std::string signature = std::string(SignatureFor(task.from)) + ";";
    // A source ending in XLSX thus starts with the five bytes "XLSY;" in the target.
    source.insert(source.begin(), signature.begin(), signature.end());
    return WriteBytes(task.to, source) ? 0 : 81;
  }
  // Tests one bit, so a family of formats matches: 1025 is 0x401 and contains 0x400.
  if (task.formatTo & kImageBit) {
    const std::wstring scratch =
        NSDirectory::Exists(task.tempDir) ? task.tempDir : NSFile::CFileBinary::GetTempPath();
    return WriteImages(task.to, task.formatTo, source, scratch) ? 0 : 81;
  }
  return WriteBytes(task.to, source) ? 0 : 81;
}
