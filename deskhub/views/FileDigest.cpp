/*
 * Reads two facts from a file on disk, its digest and its cleaned package information, each with
 * an empty string as the failure answer.
 */
#include "FileDigest_p.h"

#include <sealkit/Certificate.h>

#include "docservices/FileFormatDetector.h"

#include <memory>

namespace NSFileDigest {

std::string Sha256Base64(const std::wstring& path) {
  std::unique_ptr<ICertificate> certificate(NSCertificate::CreateInstance(0));
  return certificate ? certificate->GetFileDigest(path, 2) : std::string();
}

std::wstring SanitisePackageInfo(const std::wstring& path) {
  CFileFormatDetector detector;
  if (!detector.DetectFormat(path)) return std::wstring();
  std::wstring info = detector.GetDocumentId();
  // A tab (9) becomes a space, while 233 stays.
  for (wchar_t& c : info)
    if ((c < 32 && c != L'\n') || c >= 256) c = L' ';
  return info;
}

}  // namespace NSFileDigest
