#include "signatures/SignatureTexts_p.h"

#include "bridge/ScriptText.h"

#include <sealkit/Certificate.h>
#include <sealkit/OOXMLVerifier.h>

#include <tessel/File.h>

std::string CertificateJson(const CCertificateInfo& info) {
  return "{\"name\":" + JsStringLiteral(info.Name) + ",\"id\":" + JsStringLiteral(info.Id) +
         ",\"date\":" + JsStringLiteral(info.Date) + "}";
}

std::string SignatureImageToPng(const std::string& picture) {
  return picture;
}

std::wstring SignatureListJson(const std::vector<CSealkit*>& signatures) {
  std::string data;
  int count = 0;
  for (CSealkit* signature : signatures) {
    if (!signature) continue;
    ICertificate* certificate = signature->GetCertificate();
    if (count++ > 0) data += ",";
    data += "{\"name\":" + JsStringLiteral(certificate ? certificate->GetSubjectName() : L"");
    data += ",\"guid\":" + JsStringLiteral(signature->GetGuid());
    data += ",\"date\":" + JsStringLiteral(signature->GetDate());
    data += ",\"valid\":" + std::to_string(signature->GetValid());
    data += ",\"image_valid\":" +
            JsStringLiteral(SignatureImageToPng(signature->GetImageValidBase64()));
    data += ",\"image_invalid\":" +
            JsStringLiteral(SignatureImageToPng(signature->GetImageInvalidBase64())) + "}";
  }
  if (count == 0) return std::wstring();
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(
      "{\"count\":" + std::to_string(count) + ", \"data\":[" + data + "]}");
}

std::wstring SignaturesToJson(COOXMLVerifier* verifier) {
  std::vector<CSealkit*> signatures;
  const int count = verifier ? verifier->GetSignatureCount() : 0;
  for (int i = 0; i < count; ++i) signatures.push_back(verifier->GetSignature(i));
  return SignatureListJson(signatures);
}
