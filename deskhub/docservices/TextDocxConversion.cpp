/*
 * Both directions follow one path: make a throwaway folder, wait for the fonts check, write a task
 * file, run the converter and return its code. Storing first wraps the text in markers in a UTF-8
 * file for the converter to read; reading cuts the marked part out of the file the converter
 * wrote. The folder object has to outlive the run, since its destructor deletes the files the
 * converter works on.
 */
#include "docservices/TextDocxConversion.h"

#include "docservices/ConverterRun.h"
#include "docservices/ConverterTask.h"
#include "docservices/ConverterThread.h"

#include <tessel/Directory.h>
#include <tessel/File.h>

namespace NSTextDocxConversion {
namespace {

// StoreText spells the same marker as wide literals, so the two have to change together.
const std::string kMarker = "[data]";

// A folder only the user reaches, removed with everything in it when the run is over.
class CPrivateFolder {
 public:
  CPrivateFolder() : m_sPath(NSDirectory::CreateDirectoryWithUniqueName(std::wstring())) {}
  ~CPrivateFolder() {
    // An empty path means the folder was not made, so there is nothing to delete.
    if (!m_sPath.empty()) NSDirectory::DeleteDirectory(m_sPath);
  }
  // A copy would delete the folder while the other object still uses it.
  CPrivateFolder(const CPrivateFolder&) = delete;
  CPrivateFolder& operator=(const CPrivateFolder&) = delete;
  const std::wstring& Path() const { return m_sPath; }

 private:
  std::wstring m_sPath;
};

// Only a stopped wait counts as a failure; with any other outcome the run goes ahead.
bool FontsReady(const CConverterSettings& settings, const std::function<bool(unsigned)>& pause) {
  return NSConverterRun::WaitForFontSelection(settings.fontsCacheFolder,
                                              settings.fontsWaitMilliseconds,
                                              pause) != NSConverterRun::FontsWait::Stopped;
}

int Run(const CConverterSettings& settings, const std::wstring& folder, const std::wstring& name,
        const std::wstring& task, const std::function<bool(unsigned)>& pause) {
  NSConverterRun::CTaskFile file;
  // The suffix keeps the task file apart from the text file beside it: "OLtext.txt" gives
  // "OLtext.txt_params_from.xml".
  if (!file.Write(folder, name + L"_params_from.xml", task)) return NSConverterRun::kNotStarted;
  // A pause of 0 asks whether to stop without sleeping.
  return NSConverterRun::RunConverter(settings.ConverterPath(), file, false,
                                      [&pause] { return pause(0); });
}

}  // namespace

std::wstring DocumentPath(const std::wstring& userPluginsFolder) {
  NSDirectory::CreateDirectories(userPluginsFolder);
  return userPluginsFolder + L"/advanced_crypto_data.docx";
}

std::wstring TextBetweenMarkers(const std::string& utf8) {
  const size_t first = utf8.find(kMarker);
  if (first == std::string::npos) return std::wstring();
  const size_t start = first + kMarker.size();
  const size_t last = utf8.rfind(kMarker);
  // The outermost markers count, so a marker inside the text survives. In "[data]ab[data]" start
  // is 6 and last is 8, which gives "ab". With a single marker rfind finds the first one again,
  // and the text runs to the end.
  const size_t end = last > first ? last : utf8.size();
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(utf8.substr(start, end - start));
}

int StoreText(const CConverterSettings& settings, const std::wstring& document,
              const std::wstring& text, const std::wstring& password,
              const std::function<bool(unsigned)>& pause) {
  CPrivateFolder folder;
  if (folder.Path().empty()) return NSConverterRun::kNotStarted;
  const std::wstring textFile =
      NSFile::CFileBinary::CreateTempFileWithUniqueName(folder.Path(), L"OL");
  NSFile::CFileBinary file;
  // Closing is part of the check because the converter opens this file by its path next.
  if (textFile.empty() || !file.OpenFile(textFile, true) ||
      !file.WriteStringUTF8(L"[data]" + text + L"[data]", true) || !file.CloseFile())
    return NSConverterRun::kNotStarted;
  if (!FontsReady(settings, pause)) return NSConverterRun::kNotStarted;
  return Run(settings, folder.Path(), NSFile::GetFileName(textFile),
             NSConverterTask::TextIntoDocumentTask(textFile, document, settings.fontsCacheFolder,
                                                   password),
             pause);
}

int ReadText(const CConverterSettings& settings, const std::wstring& document,
             const std::wstring& password, std::wstring& text,
             const std::function<bool(unsigned)>& pause) {
  // Cleared first, so that every early return leaves the text empty.
  text.clear();
  CPrivateFolder folder;
  if (folder.Path().empty()) return NSConverterRun::kNotStarted;
  const std::wstring output = folder.Path() + L"/OLtext.txt";
  if (!FontsReady(settings, pause)) return NSConverterRun::kNotStarted;
  const int code = Run(
      settings, folder.Path(), NSFile::GetFileName(output),
      NSConverterTask::TextFromDocumentTask(document, output, settings.fontsCacheFolder, password),
      pause);
  std::string utf8;
  // An output that cannot be read leaves the text empty while the code stays 0.
  if (code == 0 && NSFile::CFileBinary::ReadAllTextUtf8A(output, utf8))
    text = TextBetweenMarkers(utf8);
  return code;
}

}  // namespace NSTextDocxConversion
