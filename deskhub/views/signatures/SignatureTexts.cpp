/*
 * Turns certificates and document signatures into the JSON the pages read. SignaturesToJson
 * collects the verifier's records and hands them to SignatureListJson, which writes one object per
 * record and passes both of its pictures through SignatureImageToPng. That decodes the base64,
 * lets RasterAsPng convert the bytes through scratch files, and falls back to the text it was
 * given when a step yields nothing.
 */
#include "signatures/SignatureTexts_p.h"

#include "bridge/ScriptText.h"

#include <sealkit/Certificate.h>
#include <sealkit/OOXMLVerifier.h>

#include <pictor/BgraFrame.h>
#include <pictor/GrObjectPtr.h>
#include <pictor/MetaFile.h>

#include <tessel/Base64.h>
#include <tessel/File.h>
#include <tessel/TemporaryFile.h>

#include <cstdint>
#include <vector>

namespace {
constexpr uint32_t kPngType = 4;      // the frame writer's PNG
constexpr int kSignatureWidth = 300;  // pixels of a rastered metafile signature line
}  // namespace

std::string CertificateJson(const CCertificateInfo& info) {
  return "{\"name\":" + JsStringLiteral(info.Name) + ",\"id\":" + JsStringLiteral(info.Id) +
         ",\"date\":" + JsStringLiteral(info.Date) + "}";
}

namespace {

// A WMF or EMF picture rastered 300 pixels wide, or PNG or JPEG bytes re-encoded as PNG; empty
// when they are no such picture.
std::vector<uint8_t> RasterAsPng(const std::vector<uint8_t>& bytes,
                                 NSFonts::IApplicationFonts* fonts) {
  // Declared first, so both scratch files outlive the file, metafile and frame objects that work
  // on their paths.
  const NSFile::CTemporaryFile in(L"IMG"), out(L"IMG");
  if (in.Path().empty() || out.Path().empty()) return {};
  NSFile::CFileBinary file;
  // Closed before the readers below open the same path, so that they find the complete picture.
  if (!file.CreateFileW(in.Path()) || !file.WriteFile(bytes.data(), bytes.size()) ||
      !file.CloseFile())
    return {};
  std::vector<uint8_t> png;
  NSPictor::GrObjectPtr<MetaFile::IMetaFile> metafile(MetaFile::Create(fonts));
  // The metafile reader is tried first; bytes it does not load go to the frame reader, which keeps
  // their own size.
  if (metafile->LoadFromFile(in.Path().c_str())) {
    metafile->ConvertToRaster(out.Path().c_str(), kPngType, kSignatureWidth);
  } else {
    CBgraFrame frame;
    if (!frame.OpenFile(in.Path()) || !frame.SaveFile(out.Path(), kPngType)) return png;
  }
  // When nothing is read, png stays empty and the caller answers the original text.
  NSFile::CFileBinary::ReadAllBytes(out.Path(), png);
  return png;
}

}  // namespace

std::string SignatureImageToPng(const std::string& picture, NSFonts::IApplicationFonts* fonts) {
  if (picture.empty()) return std::string();
  std::vector<uint8_t> bytes;
  if (!NSBase64::Decode(picture, bytes) || bytes.empty()) return picture;
  const std::vector<uint8_t> png = RasterAsPng(bytes, fonts);
  if (png.empty()) return picture;
  return NSBase64::Encode(png, NSBase64::B64_BASE64_FLAG_NOCRLF);
}

std::wstring SignatureListJson(const std::vector<CSealkit*>& signatures,
                               NSFonts::IApplicationFonts* fonts) {
  std::string data;
  int count = 0;
  for (CSealkit* signature : signatures) {
    if (!signature) continue;
    ICertificate* certificate = signature->GetCertificate();
    // Null records were skipped above, so commas and count follow the records written: {A, null,
    // B} gives count 2 and one comma.
    if (count++ > 0) data += ",";
    data += "{\"name\":" + JsStringLiteral(certificate ? certificate->GetSubjectName() : L"");
    data += ",\"guid\":" + JsStringLiteral(signature->GetGuid());
    data += ",\"date\":" + JsStringLiteral(signature->GetDate());
    data += ",\"valid\":" + std::to_string(signature->GetValid());
    data += ",\"image_valid\":" +
            JsStringLiteral(SignatureImageToPng(signature->GetImageValidBase64(), fonts));
    data += ",\"image_invalid\":" +
            JsStringLiteral(SignatureImageToPng(signature->GetImageInvalidBase64(), fonts)) +
            "}";
  }
  // A list of nothing but null records also ends here, with an empty text.
  if (count == 0) return std::wstring();
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8("{\"count\":" + std::to_string(count) +
                                                          ", \"data\":[" + data + "]}");
}

std::wstring SignaturesToJson(COOXMLVerifier* verifier, NSFonts::IApplicationFonts* fonts) {
  std::vector<CSealkit*> signatures;
  const int count = verifier ? verifier->GetSignatureCount() : 0;
  for (int i = 0; i < count; ++i) signatures.push_back(verifier->GetSignature(i));
  return SignatureListJson(signatures, fonts);
}
