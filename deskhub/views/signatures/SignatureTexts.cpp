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

std::wstring SignaturesToJson(COOXMLVerifier* verifier) {
  const int count = verifier ? verifier->GetSignatureCount() : 0;
  if (count <= 0) return std::wstring();
  std::string json = "{\"count\":" + std::to_string(count) + ", \"data\":[";
  for (int i = 0; i < count; ++i) {
    CSealkit* signature = verifier->GetSignature(i);
    if (!signature) continue;
    ICertificate* certificate = signature->GetCertificate();
    if (i > 0) json += ",";
    json += "{\"name\":" + JsStringLiteral(certificate ? certificate->GetSubjectName() : L"");
    json += ",\"guid\":" + JsStringLiteral(signature->GetGuid());
    json += ",\"date\":" + JsStringLiteral(signature->GetDate());
    json += ",\"valid\":" + std::to_string(signature->GetValid());
    json += ",\"image_valid\":" +
            JsStringLiteral(SignatureImageToPng(signature->GetImageValidBase64()));
    json += ",\"image_invalid\":" +
            JsStringLiteral(SignatureImageToPng(signature->GetImageInvalidBase64())) + "}";
  }
  json += "]}";
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(json);
}
