#include "signatures/OpenSignatureCheck_p.h"

#include <sealkit/OOXMLVerifier.h>

#include <tessel/ZipBuffer.h>

#include <memory>

namespace {

bool IsSignableFormat(int format) {
  return format == 65 || format == 85 || format == 86 || format == 129 || format == 257;
}

// Both content types appear once a package holds a signature part.
bool DeclaresSignatures(CZipBuffer& zip) {
  unsigned char* data = nullptr;
  unsigned int length = 0;
  if (!zip.getFile("[Content_Types].xml", data, length) || !data) return false;
  const std::string types(reinterpret_cast<const char*>(data), length);
  return types.find("application/vnd.openxmlformats-package.digital-signature-origin") !=
             std::string::npos &&
         types.find("application/vnd.openxmlformats-package.digital-signature-xmlsignature+xml") !=
             std::string::npos;
}

}  // namespace

namespace NSOpenSignatures {

std::unique_ptr<COOXMLVerifier> ReadSignatures(const std::wstring& path, int format) {
  if (!IsSignableFormat(format)) return nullptr;
  // Read in place, never whole: a password-protected package (a compound file, not a zip)
  // or a damaged file does not open as an archive.
  {
    const std::unique_ptr<CZipBuffer> zip = CZipBuffer::overFile(path);
    if (!zip->isOpen() || !DeclaresSignatures(*zip)) return nullptr;
  }
  return COOXMLVerifier::OverFile(path);
}

}  // namespace NSOpenSignatures

void CSignatureCheckingConverter::CheckSignatures(const std::wstring& copyPath) {
  if (!m_bSignatureSupport || !m_fOnSignatures) return;
  m_fOnSignatures(NSOpenSignatures::ReadSignatures(copyPath, m_oInfo.m_nFileType));
}
