// Recognises a file's format code (FormatCodes.h) by its content, falling back on its
// extension, and maps extensions alone to codes.
//
// A detector is a plain object: make a new one for each detection and read the code,
// the macros flag and the document id from it afterwards. Nothing throws; files that
// cannot be read simply fail the tests that need them. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CCompoundFile;
class CFileFormatDetector_Private;

class CFileFormatDetector {
 public:
  CFileFormatDetector();
  ~CFileFormatDetector();
  CFileFormatDetector(const CFileFormatDetector&) = delete;
  CFileFormatDetector& operator=(const CFileFormatDetector&) = delete;

  // Compound-file streams, then zip entries, then the first 4096 bytes, then the
  // extension. True when a code was found, also for a compound "WordDocument" that is
  // neither Word nor HTML (code 0) and for every non-empty file (plain text at worst).
  // False for a file that cannot be opened and for an empty file of an extension
  // without an empty-document meaning.
  bool DetectFormat(const std::wstring& sPath);
  // Extension with its dot, any letter case; 0 for an unknown extension.
  static int FormatByExtension(const std::wstring& sExtension);

  int GetFormat() const;
  bool HasMacros() const;
  // From an encrypted package's "DocumentID" stream, an OpenDocument zip's "documentID"
  // entry or a PDF's "%DocumentID " comment.
  const std::wstring& GetDocumentId() const;

  // Single tests on an open compound file; each sets the code when it recognises it.
  bool IsDocFile(CCompoundFile& oFile);
  bool IsXlsFile(CCompoundFile& oFile);
  bool IsPptFile(CCompoundFile& oFile);
  bool IsEncryptedPackage(CCompoundFile& oFile);
  bool IsEncryptedPackageWithoutInfo(CCompoundFile& oFile);
  bool IsVbaProject(CCompoundFile& oFile);

  // Single tests on a zip archive.
  bool IsOoxmlPackage(const std::wstring& sPath);
  bool IsOdfPackage(const std::wstring& sPath, std::wstring& sDocumentId);
  bool IsEditorBinaryPackage(const std::wstring& sPath);
  bool IsXpsPackage(const std::wstring& sPath);

  // Single tests on a file's leading bytes. IsHtml reads the end of the file at sPath
  // when the leading bytes are longer than the buffer.
  bool IsMsXmlDocument(const uint8_t* pBuffer, size_t nLength);
  bool IsRtf(const uint8_t* pBuffer, size_t nLength);
  // Zeroes the buffer's last byte, as the text search needs a terminator.
  bool IsPdf(uint8_t* pBuffer, size_t nLength);
  bool IsDjvu(const uint8_t* pBuffer, size_t nLength);
  bool IsHtml(const uint8_t* pBuffer, size_t nLength, const std::wstring& sPath);
  bool IsFb2(const uint8_t* pBuffer, size_t nLength);
  bool IsOdfFlat(const uint8_t* pBuffer, size_t nLength);
  bool IsDocFlat(const uint8_t* pBuffer, size_t nLength);
  bool IsXlsFlat(const uint8_t* pBuffer, size_t nLength);
  bool IsMht(const uint8_t* pBuffer, size_t nLength);

 private:
  // The steps of DetectFormat, in its order.
  bool DetectInCompoundFile(const std::wstring& sPath);
  bool DetectInArchive(const std::wstring& sPath);
  void DetectInLeadingBytes(uint8_t* pBuffer, size_t nLength, const std::wstring& sPath);

  std::unique_ptr<CFileFormatDetector_Private> m_pInternal;
};

// Opens sPath as a compound file: true with 2050 (and the document id) for an encrypted
// package, true with 2059 for one without encryption information, else false.
bool DetectEncryptedPackage(const std::wstring& sPath, int& nFormat, std::wstring& sDocumentId);
