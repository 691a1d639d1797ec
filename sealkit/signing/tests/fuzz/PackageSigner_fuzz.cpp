// Signs whatever archive the input holds, with a certificate that answers fixed texts, and
// runs the relationship transform over the input as XML text: damaged archives, parts,
// relationships and content types must neither crash nor read out of bounds.
#include "../../../package/Folder_p.h"
#include "../../PackageSigner_p.h"
#include "../../XmlTransform_p.h"

#include <sealkit/Certificate.h>
#include <tessel/ZipBuffer.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Answers with constants, so the course of a run depends on the fuzzed bytes and not on a key, a
// certificate store or the clock. Texts that stand for encoded bytes are short but well-formed
// base64.
class FixedCertificate : public ICertificate {
 public:
  int GetType() override { return 1; }
  std::string GetSerialNumber() override { return "1"; }
  std::wstring GetSubjectName() override { return L"s"; }
  std::wstring GetIssuerName() override { return L"i"; }
  std::string GetCertificateBase64() override { return "QQ=="; }
  std::string GetCertificateDigest() override { return "QQ=="; }
  std::string GetValidityText() override { return ""; }
  std::string GetId() override { return "id"; }
  int GetStatus() override { return 0; }
  // Empty text gets an empty signature, so that result can occur as well as the fixed one.
  std::string SignText(const std::string& text) override { return text.empty() ? "" : "QQ=="; }
  std::string SignData(const unsigned char*, unsigned int) override { return "QQ=="; }
  // Reports failure and leaves both output parameters untouched.
  bool SignPkcs7Detached(const unsigned char*, unsigned int, unsigned char*&,
                         unsigned int&) override {
    return false;
  }
  std::string GetFileDigest(const std::wstring&, int) override { return "QQ=="; }
  std::string GetTextDigest(const std::string&, int) override { return "QQ=="; }
  std::string GetDataDigest(const unsigned char*, unsigned int, int) override { return "QQ=="; }
  bool VerifySignature(const std::string&, const std::string&, int) override { return false; }
  bool LoadFromBase64(const std::string&) override { return false; }
  std::vector<int> GetSignatureAlgorithms() override { return {}; }
  int GetHashAlgorithm() override { return OOXMLHashAlg::SHA256; }
  bool IsGost() override { return false; }
  int ChooseFromStore(void*) override { return 0; }
  int ShowCertificate(void*) override { return 0; }
  std::string GetTextDump() override { return ""; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs above 1 MiB (1,048,576 bytes) are skipped, which also keeps the cast of the size to
  // unsigned int below free of loss.
  if (size > (1u << 20)) return 0;
  FixedCertificate certificate;
  {
    auto archive = std::make_unique<CZipBuffer>(data, static_cast<unsigned int>(size));
    // A small archive can unpack to a huge entry, so entries are capped at 4 MiB. The cap has to
    // be set before the archive is moved into the folder.
    archive->setMaxEntrySize(1u << 22);
    // The signer gets a plain pointer to the certificate, which is declared outside this block and
    // so outlives it.
    COOXMLSignerImpl signer(std::make_unique<CZipFolderMemory>(std::move(archive)), &certificate,
                            0);
    signer.SetImageValid(L"word/media/image1.png");
    std::unique_ptr<unsigned char[]> signedArchive;
    unsigned int length = 0;
    // The outcome is ignored, since refusing a damaged package is as good as signing it.
    signer.SignPackage(signedArchive, length);
  }

  XmlUtils::CXmlNode transform;
  transform.FromXmlStringA(
      "<Transform><RelationshipReference SourceId=\"rId1\"/><RelationshipReference "
      "SourceId=\"rId2\"/></Transform>");
  CXmlTransformRelationship relationships;
  relationships.LoadParameters(transform);
  // The explicit size keeps zero bytes in the text and avoids relying on a terminator, which
  // fuzzer input does not have.
  relationships.Apply(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
