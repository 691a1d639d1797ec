// Format tests on the leading bytes of a file.
#include "FileFormatDetector.h"

#include <tessel/RegularFile.h>
#include <tessel/StringExt.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FileFormatDetector_p.h"
#include "FormatCodes.h"

using namespace NSFormatCodes;
using NSDetectorText::StartsWith;
using NSDetectorText::View;

namespace {

bool Contains(std::string_view sText, std::string_view sWord) {
  return sText.find(sWord) != std::string_view::npos;
}

// The buffer as UTF-8: UTF-16 after a byte-order mark, the bytes as they are otherwise.
std::string TextOf(const uint8_t* p, size_t n) {
  // The searched words are single-byte text, while UTF-16 puts a zero byte beside each ASCII
  // letter, so they would not be found without this conversion. The two bytes of the mark are
  // skipped.
  if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE)
    return NSStringExt::WideToUtf8(NSStringExt::Utf16LEToWide(p + 2, n - 2));
  if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF)
    return NSStringExt::WideToUtf8(NSStringExt::Utf16BEToWide(p + 2, n - 2));
  return std::string(View(p, n));
}

// Searches the whole block, so comments or blank lines after the closing tag do no harm. "</html"
// is accepted in any letter case and without its '>', which IsPdf may have overwritten with zero
// in a short file; "</body>" must match exactly.
bool HtmlEndHolds(const uint8_t* p, size_t n) {
  // Keeps n - 6 from wrapping; with n = 6 the loop runs no turn and the answer is false.
  if (n <= 5) return false;
  for (size_t i = 0; i < n - 6; ++i)
    if (NSDetectorText::MatchesNoCase(p, n, i, "</html") || View(p, n).substr(i, 7) == "</body>")
      return true;
  return false;
}

}  // namespace

bool CFileFormatDetector::IsMsXmlDocument(const uint8_t* p, size_t n) {
  if (n < 8) return false;
  const std::string sText = TextOf(p, n);
  // Collected in a local so that a failed test leaves the detector's code as it was.
  int nFormat = Unknown;
  if (Contains(sText, "xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\"")) {
    nFormat = DocMsXml;
  } else if (Contains(sText, "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"")) {
    nFormat = XlsMsXml;
  } else if (Contains(sText, "xmlns:pkg=\"http://schemas.microsoft.com/office/2006/xmlPackage\"")) {
    // The package namespace is common to all three applications, so the progid decides. A package
    // whose progid is not in the block is not recognised.
    if (Contains(sText, "progid=\"Word.Document\""))
      nFormat = DocxFlat;
    else if (Contains(sText, "progid=\"Excel.Sheet\""))
      nFormat = XlsxFlat;
    else if (Contains(sText, "progid=\"PowerPoint.Show\""))
      nFormat = PptxFlat;
  }
  if (nFormat == Unknown) return false;
  m_pInternal->m_nFormat = nFormat;
  return true;
}

bool CFileFormatDetector::IsRtf(const uint8_t* p, size_t n) {
  if (n <= 4 || !StartsWith(p, n, "{\\rtf")) return false;
  m_pInternal->m_nFormat = Rtf;
  return true;
}

bool CFileFormatDetector::IsPdf(uint8_t* p, size_t n) {
  if (n == 0) return false;
  // Changes the caller's buffer even when the answer is false. The text then ends at its first
  // zero byte, so a marker behind an earlier zero is not found.
  p[n - 1] = 0;
  const std::string_view sText(reinterpret_cast<const char*>(p),
                               strnlen(reinterpret_cast<const char*>(p), n));
  // The marker may stand anywhere in that text, not just at its start.
  if (!Contains(sText, "%PDF-")) return false;
  m_pInternal->m_nFormat = Pdf;
  m_pInternal->m_sDocumentId.clear();
  const std::string_view sMarker = "%DocumentID ";
  const size_t nStart = sText.find(sMarker);
  if (nStart != std::string_view::npos) {
    const size_t nIdStart = nStart + sMarker.size();
    const size_t nEnd = sText.find_first_of(" \t\r\n", nIdStart);
    // An id counts only if white space ends it within the block; one cut off by the block's end is
    // dropped, not stored short. With the marker at 20 the id starts at 32, and a line break at 38
    // gives six characters.
    if (nEnd != std::string_view::npos)
      m_pInternal->m_sDocumentId =
          NSStringExt::Utf8ToWide(std::string(sText.substr(nIdStart, nEnd - nIdStart)));
  }
  return true;
}

bool CFileFormatDetector::IsDjvu(const uint8_t* p, size_t n) {
  if (n <= 7 || !StartsWith(p, n, "AT&TFORM")) return false;
  m_pInternal->m_nFormat = Djvu;
  return true;
}

bool CFileFormatDetector::IsHtml(const uint8_t* p, size_t n, const std::wstring& sPath) {
  // Repeats the caller's test because this method can also be called on its own.
  if (n <= 3 || !NSDetectorText::TagHolds(p, n, std::min<size_t>(100, n - 4), "html", true))
    return false;
  std::vector<uint8_t> arTail(p, p + n);
  NSFile::CRegularFileStream oFile(sPath);
  oFile.seekg(0, std::ios::end);
  const std::streamoff nSize = oFile.tellg();
  // A file of 10000 bytes with n = 4096 is read again from 5904. If the file cannot be opened or
  // is no longer than the block, the copy of the leading bytes is searched instead.
  if (oFile && nSize > static_cast<std::streamoff>(n)) {
    // The closing tag is looked for in the last bytes of the file, as many as were read.
    oFile.seekg(nSize - static_cast<std::streamoff>(n));
    oFile.read(reinterpret_cast<char*>(arTail.data()), static_cast<std::streamsize>(n));
    arTail.resize(static_cast<size_t>(oFile.gcount()));
  }
  if (!HtmlEndHolds(arTail.data(), arTail.size())) return false;
  m_pInternal->m_nFormat = Html;
  return true;
}

bool CFileFormatDetector::IsFb2(const uint8_t* p, size_t n) {
  // "FictionBook" has 11 letters, so the length check keeps n - 11 from wrapping. Letter case must
  // match.
  if (n <= 10 ||
      !NSDetectorText::TagHolds(p, n, std::min<size_t>(100, n - 11), "FictionBook", false))
    return false;
  m_pInternal->m_nFormat = Fb2;
  return true;
}

bool CFileFormatDetector::IsOdfFlat(const uint8_t* p, size_t n) {
  // The two strings required below are 15 and 63 bytes long, so fewer than 78 bytes cannot hold
  // both.
  if (n < 78) return false;
  const std::string_view sText = View(p, n);
  if (!Contains(sText, "office:document") ||
      !Contains(sText, "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""))
    return false;
  int nFormat = Unknown;
  // These are searched as beginnings, so a longer type such as "...opendocument.text-template"
  // also gives Fodt.
  if (Contains(sText, "application/vnd.oasis.opendocument.text"))
    nFormat = Fodt;
  else if (Contains(sText, "application/vnd.oasis.opendocument.spreadsheet"))
    nFormat = Fods;
  else if (Contains(sText, "application/vnd.oasis.opendocument.presentation"))
    nFormat = Fodp;
  if (nFormat == Unknown) return false;
  m_pInternal->m_nFormat = nFormat;
  return true;
}

bool CFileFormatDetector::IsDocFlat(const uint8_t* p, size_t n) {
  // The length is tested first, so p[1] exists; these two bytes alone decide.
  if (n <= 1 || p[1] != 0xA5 || (p[0] != 0xEC && p[0] != 0xDC && p[0] != 0xDB)) return false;
  m_pInternal->m_nFormat = DocFlat;
  return true;
}

bool CFileFormatDetector::IsXlsFlat(const uint8_t* p, size_t n) {
  if (n <= 1 || p[0] != 0x09) return false;
  // 0x09 is also the tab character, so the second byte has to confirm it: a tab followed by a
  // letter fails. A second byte of 0 needs 04 00 after it, hence the length test before those
  // reads.
  const bool bBiff = p[1] == 0x08 || p[1] == 0x04 || p[1] == 0x02 ||
                     (n >= 4 && p[1] == 0x00 && p[2] == 0x04 && p[3] == 0x00);
  if (!bBiff) return false;
  m_pInternal->m_nFormat = Xls;
  return true;
}

bool CFileFormatDetector::IsMht(const uint8_t* p, size_t n) {
  const std::string_view sText = View(p, n);
  // Both headers must be in the block, spelled exactly so. An empty buffer needs no check of its
  // own, as nothing is found in it.
  if (!Contains(sText, "Content-Type: multipart/related") ||
      !Contains(sText, "Content-Type: text/html"))
    return false;
  m_pInternal->m_nFormat = Mht;
  return true;
}
