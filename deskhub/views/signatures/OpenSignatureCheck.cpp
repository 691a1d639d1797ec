#include "signatures/OpenSignatureCheck_p.h"

#include <sealkit/OOXMLVerifier.h>

#include <tessel/File.h>
#include <tessel/ZipBuffer.h>

#include <limits>
#include <vector>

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
  std::vector<uint8_t> bytes;
  if (!NSFile::CFileBinary::ReadAllBytes(path, bytes) || bytes.size() < 4 ||
      bytes.size() > std::numeric_limits<unsigned int>::max())
    return nullptr;
  // A password-protected package is a compound file, not a zip.
  if (bytes[0] != 'P' || bytes[1] != 'K') return nullptr;
  const unsigned int length = static_cast<unsigned int>(bytes.size());
  {
    CZipBuffer zip(static_cast<const unsigned char*>(bytes.data()), length);
    if (!zip.isOpen() || !DeclaresSignatures(zip)) return nullptr;
  }
  return std::make_unique<COOXMLVerifier>(bytes.data(), length);
}

}  // namespace NSOpenSignatures

void CSignatureCheckingConverter::CheckSignatures(const std::wstring& copyPath) {
  if (!m_bSignatureSupport || !m_fOnSignatures) return;
  m_fOnSignatures(NSOpenSignatures::ReadSignatures(copyPath, m_oInfo.m_nFileType));
}
