/*
 * Forwards the public signer's calls to COOXMLSignerImpl, which it owns. The constructors differ
 * in the folder they give it: a directory on disk, a zip archive in the caller's memory, or a zip
 * file with a separate output path. Each passes on the time of construction, not that of the Sign
 * call.
 */
#include <sealkit/OOXMLSigner.h>

#include "../package/Folder_p.h"
#include "PackageSigner_p.h"

#include <tessel/ZipBuffer.h>

#include <ctime>

COOXMLSigner::COOXMLSigner(const std::wstring& folder, ICertificate* certificate)
    : m_internal(new COOXMLSignerImpl(std::make_unique<CFolderSystem>(folder), certificate,
                                      std::time(nullptr))) {}

// The bytes are borrowed, not copied, so the caller must keep them alive and unchanged for as long
// as the signer is in use.
COOXMLSigner::COOXMLSigner(const unsigned char* data, unsigned int length,
                           ICertificate* certificate)
    : m_internal(new COOXMLSignerImpl(
          std::make_unique<CZipFolderMemory>(CZipBuffer::overBorrowedBytes(data, length)),
          certificate, std::time(nullptr))) {}

COOXMLSigner::COOXMLSigner(const std::wstring& file, const std::wstring& signedFile,
                           ICertificate* certificate)
    : m_internal(new COOXMLSignerImpl(std::make_unique<CZipFolderMemory>(file, signedFile),
                                      certificate, std::time(nullptr))) {}

COOXMLSigner::~COOXMLSigner() {
  delete m_internal;
}

void COOXMLSigner::SetGuid(const std::wstring& setupId) {
  m_internal->SetGuid(setupId);
}

void COOXMLSigner::SetImageValid(const std::wstring& image) {
  m_internal->SetImageValid(image);
}

void COOXMLSigner::SetImageValid(const unsigned char* data, unsigned int length) {
  m_internal->SetImageValid(data, length);
}

void COOXMLSigner::SetImageInvalid(const std::wstring& image) {
  m_internal->SetImageInvalid(image);
}

void COOXMLSigner::SetImageInvalid(const unsigned char* data, unsigned int length) {
  m_internal->SetImageInvalid(data, length);
}

// For a folder or an output file, where the result is on disk. Archive bytes that come back are
// freed here.
int COOXMLSigner::Sign() {
  std::unique_ptr<unsigned char[]> archive;
  unsigned int length = 0;
  return m_internal->SignPackage(archive, length);
}

// When no archive comes back, data and length keep the caller's values, so set them beforehand.
// Otherwise the caller owns the bytes and frees them with delete[].
int COOXMLSigner::Sign(unsigned char*& data, unsigned int& length) {
  std::unique_ptr<unsigned char[]> archive;
  unsigned int archiveLength = 0;
  const int result = m_internal->SignPackage(archive, archiveLength);
  if (archive) {
    data = archive.release();
    length = archiveLength;
  }
  return result;
}
