/*
 * Runs the format tests in a fixed order and keeps the first match as the detector's answer.
 * DetectFormat tries the path as a compound file, then as an archive, then reads a leading block
 * for the signature and text tests, and lets the extension decide when no code was named. The
 * steps share the code held in m_pInternal: tests write it, and later steps compare it with
 * Unknown to see whether to go on. Nothing here resets it, so one detector serves one detection.
 * FormatByExtension and DetectEncryptedPackage can be called without a detector.
 */
#include "FileFormatDetector.h"

#include <tessel/DovoviUtils.h>
#include <tessel/File.h>
#include <tessel/LocaleFreeText.h>
#include <tessel/NativePath.h>
#include <tessel/RegularFile.h>
#include <tessel/StringExt.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <utility>
#include <vector>

#include "CompoundFile.h"
#include "FileFormatDetector_p.h"
#include "FormatCodes.h"

using namespace NSFormatCodes;

namespace {

// IsHtml takes as many bytes from the end of the file as it was given from the start, so this size
// also sets how far back a closing tag is looked for. Changing it changes what is recognised, not
// just the reading cost.
constexpr size_t kLeadingBytes = 4096;

// From the last '.' of the file name (not of a folder) to the end, lower-cased.
std::wstring ExtensionOf(const std::wstring& sPath) {
  // Both separators count, and a dot before the last one belongs to a folder. For
  // "/docs.v2/readme" the name starts at 9 and the last dot is at 5, so the answer is "unknown",
  // which has no dot and therefore matches no table row.
  const size_t nSlash = sPath.find_last_of(L"/\\");
  const size_t nNameStart = nSlash == std::wstring::npos ? 0 : nSlash + 1;
  const size_t nDot = sPath.rfind(L'.');
  if (nDot == std::wstring::npos || nDot < nNameStart) return L"unknown";
  return NSLocaleFree::AsciiLower(sPath.substr(nDot));
}

// Last resort once the content named nothing. The two tables differ because an empty file can
// stand for a new document of its type, while a file with bytes that failed the package tests
// cannot be that package: an empty ".xlsx" gives Xlsx, a non-empty one gives Csv.
int FallbackByExtension(const std::wstring& sExtension, bool bEmpty) {
  static const std::pair<const wchar_t*, int> kEmpty[] = {{L".xlsx", Xlsx}, {L".docx", Docx},
                                                          {L".pptx", Pptx}, {L".ods", Ods},
                                                          {L".odt", Odt},   {L".odp", Odp}};
  static const std::pair<const wchar_t*, int> kNonEmpty[] = {{L".mht", Mht},
                                                             {L".csv", Csv},
                                                             {L".xlsx", Csv},
                                                             {L".html", Html},
                                                             {L".htm", Html},
                                                             {L".bin", EditorUnknownBin},
                                                             {L".doct", ZippedEditorDocument}};
  if (bEmpty) {
    for (const auto& oRow : kEmpty)
      if (sExtension == oRow.first) return oRow.second;
    // An empty file of another extension, ".txt" included, stays Unknown, which makes DetectFormat
    // return false.
    return Unknown;
  }
  for (const auto& oRow : kNonEmpty)
    if (sExtension == oRow.first) return oRow.second;
  // Unrecognised bytes count as plain text, so a non-empty file does not end as Unknown here.
  return Txt;
}

}  // namespace

namespace NSDetectorText {

// Compares ASCII letters without regard to case and other bytes exactly, so the result does not
// depend on the locale. A word that would run past the buffer is no match.
bool MatchesNoCase(const uint8_t* pBuffer, size_t nLength, size_t nAt, std::string_view sWord) {
  // nAt is checked first because nLength - nAt is unsigned and would wrap to a huge value if nAt
  // were larger.
  if (nAt > nLength || sWord.size() > nLength - nAt) return false;
  for (size_t i = 0; i < sWord.size(); ++i) {
    const uint8_t a = pBuffer[nAt + i];
    const uint8_t b = static_cast<uint8_t>(sWord[i]);
    const auto fnLower = [](uint8_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    if (fnLower(a) != fnLower(b)) return false;
  }
  return true;
}

// Looks for the word between '<' and the next '>', trying nPositions starting places; the word
// itself may reach beyond them, up to nLength. In "<!DOCTYPE html>" the tag opens at 0 and "html"
// matches at 10. The word need not be the tag's name or stand alone, and a '>' inside a quoted
// attribute also closes the tag.
bool TagHolds(const uint8_t* pBuffer, size_t nLength, size_t nPositions, std::string_view sWord,
              bool bIgnoreCase) {
  bool bInTag = false;
  for (size_t i = 0; i < std::min(nPositions, nLength); ++i) {
    if (pBuffer[i] == '<') {
      bInTag = true;
    } else if (pBuffer[i] == '>') {
      bInTag = false;
    } else if (bInTag) {
      const bool bMatch = bIgnoreCase ? MatchesNoCase(pBuffer, nLength, i, sWord)
                                      : View(pBuffer, nLength).substr(i, sWord.size()) == sWord;
      if (bMatch) return true;
    }
  }
  return false;
}

}  // namespace NSDetectorText

CFileFormatDetector::CFileFormatDetector()
    : m_pInternal(std::make_unique<CFileFormatDetector_Private>()) {}

// Defined here because the header only declares CFileFormatDetector_Private, and unique_ptr needs
// the complete type to delete it.
CFileFormatDetector::~CFileFormatDetector() = default;

int CFileFormatDetector::GetFormat() const {
  return m_pInternal->m_nFormat;
}

bool CFileFormatDetector::HasMacros() const {
  return m_pInternal->m_bMacros;
}

// The reference points into the detector: it ends with it, and a later test on the same object can
// change the text.
const std::wstring& CFileFormatDetector::GetDocumentId() const {
  return m_pInternal->m_sDocumentId;
}

// Tells what the name claims, without looking at any content, so its answer can differ from the
// fallback in DetectFormat: ".XLSX" is lowered to ".xlsx" and gives Xlsx here, whatever the file
// holds.
int CFileFormatDetector::FormatByExtension(const std::wstring& sExtension) {
  static const std::pair<const wchar_t*, int> kTable[] = {{L".docx", Docx},
                                                          {L".doc", Doc},
                                                          {L".odt", Odt},
                                                          {L".rtf", Rtf},
                                                          {L".txt", Txt},
                                                          {L".html", Html},
                                                          {L".mht", Mht},
                                                          {L".epub", Epub},
                                                          {L".fb2", Fb2},
                                                          {L".mobi", Mobi},
                                                          {L".docm", Docm},
                                                          {L".dotx", Dotx},
                                                          {L".dotm", Dotm},
                                                          {L".fodt", Fodt},
                                                          {L".ott", Ott},
                                                          {L".oform", Oform},
                                                          {L".docxf", Docxf},
                                                          {L".pptx", Pptx},
                                                          {L".ppt", Ppt},
                                                          {L".odp", Odp},
                                                          {L".ppsx", Ppsx},
                                                          {L".pptm", Pptm},
                                                          {L".ppsm", Ppsm},
                                                          {L".potx", Potx},
                                                          {L".potm", Potm},
                                                          {L".fodp", Fodp},
                                                          {L".otp", Otp},
                                                          {L".xlsx", Xlsx},
                                                          {L".xls", Xls},
                                                          {L".ods", Ods},
                                                          {L".csv", Csv},
                                                          {L".xlsm", Xlsm},
                                                          {L".xltx", Xltx},
                                                          {L".xltm", Xltm},
                                                          {L".xlsb", Xlsb},
                                                          {L".fods", Fods},
                                                          {L".ots", Ots},
                                                          {L".pdf", Pdf},
                                                          {L".djvu", Djvu},
                                                          {L".xps", Xps},
                                                          {L".oxps", Xps},
                                                          {L".jpg", Jpg},
                                                          {L".jpeg", Jpg},
                                                          {L".jpe", Jpg},
                                                          {L".jfif", Jpg},
                                                          {L".tiff", Tiff},
                                                          {L".tif", Tiff},
                                                          {L".tga", Tga},
                                                          {L".gif", Gif},
                                                          {L".png", Png},
                                                          {L".emf", Emf},
                                                          {L".wmf", Wmf},
                                                          {L".bmp", Bmp},
                                                          {L".cr2", Cr2},
                                                          {L".pcx", Pcx},
                                                          {L".ras", Ras},
                                                          {L".psd", Psd},
                                                          {L".ico", Ico},
                                                          {L".doct", ZippedEditorDocument},
                                                          {L".xlst", ZippedEditorSpreadsheet},
                                                          {L".pptt", ZippedEditorPresentation}};
  const std::wstring sLower = NSLocaleFree::AsciiLower(sExtension);
  for (const auto& oRow : kTable)
    if (sLower == oRow.first) return oRow.second;
  return Unknown;
}

// Open must succeed before a test touches the file, and the chain stops at the first test that
// answers true. Their order is therefore the priority when a file would satisfy several.
bool CFileFormatDetector::DetectInCompoundFile(const std::wstring& sPath) {
  CCompoundFile oCompound(sPath);
  return oCompound.Open(false) &&
         (IsDocFile(oCompound) || IsXlsFile(oCompound) || IsPptFile(oCompound) ||
          IsEncryptedPackage(oCompound) || IsEncryptedPackageWithoutInfo(oCompound) ||
          IsVbaProject(oCompound));
}

bool CFileFormatDetector::DetectInArchive(const std::wstring& sPath) {
  // A result of 0 is the one that lets the package tests run; any other value ends this step.
  if (CDovoviUtils().IsArchive(sPath) != 0) return false;
  std::wstring sDocumentId;
  return IsOoxmlPackage(sPath) || IsOdfPackage(sPath, sDocumentId) || IsEditorBinaryPackage(sPath) ||
         IsXpsPackage(sPath);
}

// Sets the code when the bytes name one; leaves it unknown otherwise.
void CFileFormatDetector::DetectInLeadingBytes(uint8_t* p, size_t n, const std::wstring& sPath) {
  int& nFormat = m_pInternal->m_nFormat;
  // Both tests store the code themselves, so a match needs nothing more than leaving.
  if (IsMsXmlDocument(p, n) || IsRtf(p, n)) return;
  if (n >= 4) {
    if (NSDetectorText::StartsWith(p, n, "DOCY"))
      nFormat = EditorDocument;
    else if (NSDetectorText::StartsWith(p, n, "XLSY"))
      nFormat = EditorSpreadsheet;
    else if (NSDetectorText::StartsWith(p, n, "PPTY"))
      nFormat = EditorPresentation;
  }
  // nFormat refers to the detector's own field, so this sees a signature found just above. It
  // would also see a code left from an earlier run and skip the remaining tests. IsPdf puts a zero
  // over the last byte of the buffer, so the tests after it work on that changed buffer.
  if (nFormat != Unknown || IsPdf(p, n) || IsDjvu(p, n)) return;
  // n > 3 keeps n - 4 from wrapping below zero. With n = 50 the tag is looked for at 46 positions,
  // and from n = 104 on at the full 100.
  const bool bHtmlStart = n > 3 && NSDetectorText::TagHolds(p, n, std::min<size_t>(100, n - 4), "html", true);
  if (bHtmlStart) {
    // A page that starts like HTML but fails IsHtml goes through no further content test; its code
    // then comes from the extension, such as Html for ".htm" or Txt for ".txt".
    IsHtml(p, n, sPath);
  } else {
    // Only the short-circuit matters here: the first match stores its code and the rest are not
    // run.
    IsFb2(p, n) || IsOdfFlat(p, n) || IsDocFlat(p, n) || IsXlsFlat(p, n) || IsMht(p, n);
  }
}

bool CFileFormatDetector::DetectFormat(const std::wstring& sInputPath) {
  const std::wstring sPath = CorrectPathW(sInputPath);
  // The check applies to the corrected path, which every later step uses as well.
  if (!NSFile::IsWholeNativePath(sPath)) return false;
  // True can come with the code still Unknown, for a compound file that a test claimed without
  // naming a format. Returning here keeps the extension from overriding that.
  if (DetectInCompoundFile(sPath) || DetectInArchive(sPath)) return true;

  // A FIFO or a device named like a document is no document: refused, never waited on.
  NSFile::CRegularFileStream oFile(sPath);
  if (!oFile.is_open()) return false;
  std::vector<uint8_t> arBuffer(kLeadingBytes);
  oFile.read(reinterpret_cast<char*>(arBuffer.data()), kLeadingBytes);
  // A file shorter than the block makes read set the fail bit, which is no error here: gcount
  // tells how many bytes are real, and the rest of the buffer stays zero and is not examined.
  const size_t n = static_cast<size_t>(oFile.gcount());
  oFile.close();

  DetectInLeadingBytes(arBuffer.data(), n, sPath);
  int& nFormat = m_pInternal->m_nFormat;
  if (nFormat == Unknown) {
    // n == 0 means that nothing was read, and this picks the table for empty documents.
    nFormat = FallbackByExtension(ExtensionOf(sPath), n == 0);
    return nFormat != Unknown;
  }
  return true;
}

// Runs just the two encryption tests on a detector of its own, which serves to carry their
// results. Both output arguments keep their old values when the answer is false.
bool DetectEncryptedPackage(const std::wstring& sPath, int& nFormat, std::wstring& sDocumentId) {
  CCompoundFile oFile(sPath);
  if (!oFile.Open(false)) return false;
  CFileFormatDetector oDetector;
  if (!oDetector.IsEncryptedPackage(oFile) && !oDetector.IsEncryptedPackageWithoutInfo(oFile))
    return false;
  nFormat = oDetector.GetFormat();
  sDocumentId = oDetector.GetDocumentId();
  return true;
}
