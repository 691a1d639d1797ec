/*
 * Encrypts a finished office package in place unless format detection shows that it is already
 * encrypted.
 */
#include "docservices/PackageProtection.h"

#include "docservices/EcmaEncryption.h"
#include "docservices/FileFormatDetector.h"
#include "docservices/FormatCodes.h"

namespace NSPackageProtection {

bool IsOfficePackage(int format) {
  using namespace NSFormatCodes;
  for (int code : {Docx, Dotx, Oform, Docxf, Pptx, Potx, Xlsx, Xltx})
    if (code == format) return true;
  return false;
}

bool ProtectPackage(const std::wstring& path, int format, const std::wstring& password,
                    const std::wstring& documentId) {
  if (password.empty() || !IsOfficePackage(format)) return true;
  CFileFormatDetector detector;
  // Keeps an encrypted package from being wrapped a second time. A file whose format is not
  // detected goes on to encryption, whose result is then the answer.
  if (detector.DetectFormat(path) && detector.GetFormat() == NSFormatCodes::EncryptedPackage)
    return true;
  return EncryptFileToPackage(path, path, password, documentId);
}

}  // namespace NSPackageProtection
