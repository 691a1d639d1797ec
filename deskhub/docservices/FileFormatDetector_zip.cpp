// Format tests on the entries of a zip archive.
#include "FileFormatDetector.h"

#include <tessel/DovoviUtils.h>
#include <tessel/StringExt.h>

#include <memory>
#include <string>

#include "FileFormatDetector_p.h"
#include "FormatCodes.h"

using namespace NSFormatCodes;

namespace {

// Index parts are small; a larger one is not what these tests look for.
constexpr uint64_t kMaxIndexBytes = 64 * 1024 * 1024;

// Any non-zero answer from the archive reader becomes false. sOut is emptied before the load, so
// text from a previous entry never survives a failure.
bool LoadEntry(const std::wstring& sPath, const wchar_t* sEntry, std::string& sOut,
               uint64_t nMaxBytes) {
  CDovoviUtils oZip;
  // The limit has to be set before the load, which is what it bounds.
  oZip.SetMaxEntrySize(nMaxBytes);
  unsigned char* pData = nullptr;
  unsigned long nLength = 0;
  sOut.clear();
  if (oZip.LoadFileFromArchive(sPath, sEntry, &pData, nLength) != 0) return false;
  // Takes ownership before the copy, so the buffer is freed even if assign throws.
  const std::unique_ptr<unsigned char[]> pOwned(pData);
  // Copied by length, so zero bytes inside the entry do not cut the text.
  sOut.assign(reinterpret_cast<const char*>(pData), nLength);
  return true;
}

// One row of the table below: a type to search for, the format code it gives, and whether it
// raises the macro flag.
struct CContentType {
  const char* sType;
  int nFormat;
  bool bMacros;
};

}  // namespace

bool CFileFormatDetector::IsOoxmlPackage(const std::wstring& sPath) {
  // The first row found anywhere in the text wins, whatever its place in the file: a package that
  // lists both the oform type and the plain document type is reported as Oform. The strings reach
  // as far as "main" because a document with an embedded workbook may also list the bare sheet
  // type, which must not match.
  static const CContentType kTypes[] = {
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document.oform", Oform,
       false},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document.docxf", Docxf,
       false},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml", Docx,
       false},
      {"application/vnd.ms-word.document.macroEnabled.main+xml", Docm, true},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml", Dotx,
       false},
      {"application/vnd.ms-word.template.macroEnabledTemplate.main+xml", Dotm, true},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml", Xlsx, false},
      {"application/vnd.ms-excel.sheet.macroEnabled.main+xml", Xlsm, true},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml", Xltx,
       false},
      {"application/vnd.ms-excel.template.macroEnabled.main+xml", Xltm, true},
      {"application/vnd.ms-excel.sheet.binary.macroEnabled.main", Xlsb, true},
      {"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml", Pptx,
       false},
      {"application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml", Pptm, true},
      {"application/vnd.ms-powerpoint.slideshow.macroEnabled.main+xml", Ppsm, true},
      {"application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml", Ppsx,
       false},
      {"application/vnd.openxmlformats-officedocument.presentationml.template.main+xml", Potx,
       false},
      {"application/vnd.ms-powerpoint.template.macroEnabled.main+xml", Potm, true}};
  std::string sTypes;
  if (!LoadEntry(sPath, L"[Content_Types].xml", sTypes, kMaxIndexBytes)) return false;
  for (const CContentType& oType : kTypes)
    if (sTypes.find(oType.sType) != std::string::npos) {
      m_pInternal->m_nFormat = oType.nFormat;
      if (oType.bMacros) m_pInternal->m_bMacros = true;
      return true;
    }
  return false;
}

// Tries "mimetype" first and the manifest only when that entry cannot be loaded. The document id
// is read before either, so both id outputs may be filled even when the answer is false.
bool CFileFormatDetector::IsOdfPackage(const std::wstring& sPath, std::wstring& sDocumentId) {
  // Rows are matched as substrings, so the template rows must stay above the plain ones:
  // "opendocument.text-template" also contains "opendocument.text" and would otherwise be reported
  // as Odt.
  static const std::pair<const char*, int> kMimeTypes[] = {
      {"application/vnd.oasis.opendocument.text-template", Ott},
      {"application/vnd.oasis.opendocument.spreadsheet-template", Ots},
      {"application/vnd.oasis.opendocument.presentation-template", Otp},
      {"application/vnd.oasis.opendocument.text", Odt},
      {"application/vnd.sun.xml.writer", Odt},
      {"application/vnd.oasis.opendocument.spreadsheet", Ods},
      {"application/vnd.sun.xml.calc", Ods},
      {"application/vnd.oasis.opendocument.presentation", Odp},
      {"application/vnd.sun.xml.impress", Odp},
      {"application/epub+zip", Epub}};
  m_pInternal->m_sDocumentId.clear();
  sDocumentId.clear();
  std::string sText;
  if (LoadEntry(sPath, L"documentID", sText, kMaxIndexBytes)) {
    m_pInternal->m_sDocumentId = NSStringExt::Utf8ToWide(sText);
    sDocumentId = m_pInternal->m_sDocumentId;
  }
  // Once this entry loads, its verdict is final: an unlisted type answers false without a look at
  // the manifest.
  if (LoadEntry(sPath, L"mimetype", sText, kMaxIndexBytes)) {
    for (const auto& oRow : kMimeTypes)
      if (sText.find(oRow.first) != std::string::npos) {
        m_pInternal->m_nFormat = oRow.second;
        return true;
      }
    return false;
  }
  if (!LoadEntry(sPath, L"META-INF/manifest.xml", sText, kMaxIndexBytes)) return false;
  // There are no template rows here, so a template's manifest matches the plain type it begins
  // with: a text template gives Odt.
  static const std::pair<const char*, int> kManifestTypes[] = {
      {"application/vnd.oasis.opendocument.text", Odt},
      {"application/vnd.oasis.opendocument.spreadsheet", Ods},
      {"application/vnd.oasis.opendocument.presentation", Odp}};
  // A manifest may name several types, for embedded objects too, so the earliest one decides
  // rather than the table order. With text at 400, spreadsheet at 120 and no presentation, the
  // format goes from Odt to Ods and stays there. A type that is not found gives npos, the largest
  // size_t, which is never below nEarliest.
  size_t nEarliest = std::string::npos;
  for (const auto& oRow : kManifestTypes) {
    const size_t nAt = sText.find(oRow.first);
    if (nAt < nEarliest) {
      nEarliest = nAt;
      m_pInternal->m_nFormat = oRow.second;
    }
  }
  return nEarliest != std::string::npos;
}

bool CFileFormatDetector::IsEditorBinaryPackage(const std::wstring& sPath) {
  // Only the signature is read: the binary itself may be gigabytes.
  std::string sHead;
  // A shorter head is refused, since each signature is exactly four bytes.
  if (CDovoviUtils().LoadFileHeadFromArchive(sPath, L"Editor.bin", 4, sHead) != 0 ||
      sHead.size() < 4)
    return false;
  if (sHead == "DOCY")
    m_pInternal->m_nFormat = ZippedEditorDocument;
  else if (sHead == "XLSY")
    m_pInternal->m_nFormat = ZippedEditorSpreadsheet;
  else if (sHead == "PPTY")
    m_pInternal->m_nFormat = ZippedEditorPresentation;
  else
    return false;
  return true;
}

bool CFileFormatDetector::IsXpsPackage(const std::wstring& sPath) {
  std::string sRels;
  // A load that fails for any reason, the size limit included, leads to the piece test below
  // instead of ending the search.
  if (LoadEntry(sPath, L"_rels/.rels", sRels, kMaxIndexBytes)) {
    // Both marks are needed: the fixed representation relationship and one of the two namespaces.
    // "/oxps/" does not contain "/xps/", so each has its own search.
    if (sRels.find("fixedrepresentation") == std::string::npos ||
        (sRels.find("/xps/") == std::string::npos && sRels.find("/oxps/") == std::string::npos))
      return false;
  } else if (CDovoviUtils().IsFileExistInArchive(sPath, L"_rels/.rels/[0].piece") != 0) {
    // A package part may be stored in interleaved pieces, and then "_rels/.rels" is a folder of
    // them. The first piece only has to exist, which the reader reports as 0; its text is not
    // checked.
    return false;
  }
  m_pInternal->m_nFormat = Xps;
  return true;
}
