/*
 * Checks one signature part and leaves the outcome in the record's status. The certificate is
 * loaded first and the descriptive fields are read; then come the structure of the signature, its
 * value, the digests of the package parts, the digests of the signature's own elements, and last
 * the certificate's validity period and chain. The first step that fails sets the status and ends
 * the check. The steps form one chain: the value covers SignedInfo, SignedInfo covers the objects,
 * and the manifest in the package object covers the parts, so a result of valid needs every link.
 */
#include "SealkitRecord_p.h"

#include "../base/Base64Text_p.h"
#include "../base/OpenSslSupport_p.h"
#include "../package/Folder_p.h"
#include "../package/PartUri_p.h"
#include "../signing/PartDigest_p.h"
#include "../signing/SignatureIds_p.h"
#include "../signing/SignatureMethod_p.h"
#include "../signing/XmlTransform_p.h"
#include "CertificateChain_p.h"
#include "SignatureLookup_p.h"

#include <tessel/File.h>

#include <openssl/x509.h>

#include <memory>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

std::string WithoutLineBreaks(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

// Keeps the Base64 alphabet alone, so white space and the '=' padding both go: "QUI=" becomes
// "QUI".
std::string Base64Characters(const std::string& text) {
  std::string out;
  for (char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
        c == '/')
      out += c;
  }
  return out;
}

std::string WithoutWhiteSpace(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  }
  return out;
}

// The signature's direct Object child with the Id, or an invalid node.
XmlUtils::CXmlNode ObjectWithId(const XmlUtils::CXmlNode& signature, const std::wstring& id) {
  XmlUtils::CXmlNodes objects = signature.GetNodes(L"Object");
  for (int i = 0; i < objects.GetCount(); ++i) {
    if (objects[i].GetAttribute(L"Id") == id) return objects[i];
  }
  return XmlUtils::CXmlNode();
}

// The first element named `name`: the node itself, then its descendants depth-first.
bool FindFirstNamed(const XmlUtils::CXmlNode& node, const std::wstring& name, int depth,
                    XmlUtils::CXmlNode& found) {
  // The starting node is depth 0. A branch that reaches the limit counts as not holding the name,
  // and the search goes on with its siblings.
  if (depth >= NSSignatureLookup::kMaxDepth) return false;
  if (node.GetName() == name) {
    found = node;
    return true;
  }
  XmlUtils::CXmlNodes children;
  node.GetChilds(children);
  for (int i = 0; i < children.GetCount(); ++i) {
    if (FindFirstNamed(children[i], name, depth + 1, found)) return true;
  }
  return false;
}

// The hash of a method URI. The shared table leaves SHA-224 out, but the library signs with
// it, so its own signatures are read back here.
int HashOf(const std::string& uri) {
  if (uri == "http://www.w3.org/2001/04/xmldsig-more#sha224" ||
      uri == "http://www.w3.org/2001/04/xmldsig-more#rsa-sha224")
    return OOXMLHashAlg::SHA224;
  return NSCertificate::GetOOXMLHashAlg(uri);
}

// The raw r || s pair of an ECDSA value (base64) as the DER structure OpenSSL checks; false
// when it is not exactly two halves of the certificate's order length.
bool EcdsaValueAsDer(const std::vector<unsigned char>& certificateDer, std::string& value) {
  std::vector<unsigned char> raw, der;
  // For a P-256 certificate half is 32, so the value has to decode to exactly 64 bytes. The value
  // is replaced only on success.
  const size_t half = NSSignatureMethod::EcHalfLength(certificateDer);
  if (!sealkit::DecodeBase64(WithoutWhiteSpace(value), raw) || half == 0 ||
      raw.size() != 2 * half || !NSSignatureMethod::EcdsaRawToDer(raw, der))
    return false;
  value = sealkit::EncodeBase64(der.data(), der.size(), sealkit::Base64Layout::OneLine);
  return true;
}

// Only line breaks are dropped, because producers may wrap the Base64 text; the rest is compared
// character by character.
std::string DigestText(const XmlUtils::CXmlNode& reference) {
  return WithoutLineBreaks(Utf8(reference.ReadNode(L"DigestValue").GetText()));
}

}  // namespace

void CSealkitPrivate::Check() {
  // A record without a signature has nothing to check and keeps the status it has.
  if (!signature.IsValid()) return;
  XmlUtils::CXmlNode certificateNode =
      signature.ReadNode(L"KeyInfo").ReadNode(L"X509Data").ReadNode(L"X509Certificate");
  if (!certificateNode.IsValid()) {
    status = CSealkit::kNotVerifiable;
    return;
  }
  // The file back end checks every algorithm the library signs with, whichever back end
  // signed; the store back end would refuse SHA-224, SHA-384 and EdDSA.
  certificate.reset(NSCertificate::CreateInstance(1));
  // Kept for the end of the check, where the same text is decoded for the validity period and the
  // chain.
  const std::string certificateBase64 = WithoutWhiteSpace(Utf8(certificateNode.GetText()));
  if (!certificate || !certificate->LoadFromBase64(certificateBase64)) {
    status = CSealkit::kNotVerifiable;
    return;
  }
  // Read ahead of the verdicts below, so that the id and the images are there for a signature
  // found invalid as well.
  ReadSetupId();
  ReadImages();
  // This object holds the manifest; without it nothing links the signature to the parts of the
  // package.
  if (!ObjectWithId(signature, L"idPackageObject").IsValid()) {
    status = CSealkit::kInvalid;
    return;
  }
  const XmlUtils::CXmlNode signedProperties = SignedProperties();
  const std::string time = Utf8(signedProperties.ReadNodeNoNS(L"SignedSignatureProperties")
                                    .ReadNodeNoNS(L"SigningTime")
                                    .GetText());
  // This is the time the signer states. It is stored before the signature is verified, so it is
  // also set on a record that fails later.
  if (!time.empty()) signingTime = time;

  // An Id that occurs twice lets a checked element differ from the digested one.
  if (NSSignatureLookup::HasDuplicateIds(signature) || !ReadObjectsAreSigned(signedProperties) ||
      !SigningCertificateMatches(signedProperties)) {
    status = CSealkit::kInvalid;
    return;
  }

  // The signature value first: it is cheap, and a forged one fails before any part is read.
  const int valueStatus = CheckSignatureValue();
  if (valueStatus != 0) {
    status = valueStatus;
    return;
  }
  XmlUtils::CXmlNodes manifest =
      ObjectWithId(signature, L"idPackageObject").ReadNode(L"Manifest").GetNodes(L"Reference");
  // The first result other than 0 stays as the status: with results 0, 0, 2 the loop ends at the
  // third reference and the signature is not verifiable.
  for (int i = 0; i < manifest.GetCount(); ++i) {
    status = CheckManifestReference(manifest[i]);
    if (status != 0) return;
  }
  XmlUtils::CXmlNodes references = signature.ReadNode(L"SignedInfo").GetNodes(L"Reference");
  for (int i = 0; i < references.GetCount(); ++i) {
    status = CheckSignedInfoReference(references[i]);
    if (status != 0) return;
  }
  if (status != CSealkit::kValid) return;
  // The certificate is judged only after the value and all digests have passed, so a changed
  // document is reported as such and not as a certificate problem. Of the chain verdicts only
  // NotTrusted lowers the status; an empty root store leaves it at valid.
  std::vector<unsigned char> der;
  if (!sealkit::DecodeBase64(certificateBase64, der) || !CertificateInValidityPeriod(der))
    status = CSealkit::kCertificateNotValid;
  else if (NSCertificateChain::CheckAgainstStore(der) == NSCertificateChain::Verdict::NotTrusted)
    status = CSealkit::kCertificateNotTrusted;
}

// Takes the id from the office object, or else from the part name, so that a signature without a
// SetupID can still be named for removal. The fallback uses forward slashes and starts at the
// signature folder: "\_xmlsignatures\sig1.xml" becomes "/_xmlsignatures/sig1.xml".
void CSealkitPrivate::ReadSetupId() {
  XmlUtils::CXmlNode setup;
  if (FindFirstNamed(ObjectWithId(signature, L"idOfficeObject"), L"SetupID", 0, setup))
    setupId = Utf8(setup.GetText());
  if (!setupId.empty()) return;
  std::wstring name = partName;
  for (wchar_t& c : name) {
    if (c == L'\\') c = L'/';
  }
  const size_t folder = name.find(L"/_xmlsignatures");
  setupId = Utf8(folder == std::wstring::npos ? name : name.substr(folder));
}

void CSealkitPrivate::ReadImages() {
  const XmlUtils::CXmlNode valid = ObjectWithId(signature, L"idValidSigLnImg");
  if (valid.IsValid()) imageValid = Base64Characters(Utf8(valid.GetText()));
  const XmlUtils::CXmlNode invalid = ObjectWithId(signature, L"idInvalidSigLnImg");
  if (invalid.IsValid()) imageInvalid = Base64Characters(Utf8(invalid.GetText()));
}

XmlUtils::CXmlNode CSealkitPrivate::SignedProperties() const {
  XmlUtils::CXmlNodes objects = signature.GetNodes(L"Object");
  for (int i = 0; i < objects.GetCount(); ++i) {
    const XmlUtils::CXmlNode qualifying = objects[i].ReadNodeNoNS(L"QualifyingProperties");
    if (qualifying.IsValid()) return qualifying.ReadNodeNoNS(L"SignedProperties");
  }
  return XmlUtils::CXmlNode();
}

bool CSealkitPrivate::ReadObjectsAreSigned(const XmlUtils::CXmlNode& signedProperties) const {
  // The package object has to be referenced in every case, the other two only when they exist.
  // Signed properties with the Id "p1" need a reference with the URI "#p1"; without an Id they add
  // an empty entry, which no reference can satisfy, so the check fails.
  std::vector<std::wstring> ids = {L"idPackageObject"};
  if (signedProperties.IsValid()) ids.push_back(signedProperties.GetAttribute(L"Id"));
  if (ObjectWithId(signature, L"idOfficeObject").IsValid()) ids.push_back(L"idOfficeObject");
  XmlUtils::CXmlNodes references = signature.ReadNode(L"SignedInfo").GetNodes(L"Reference");
  for (const std::wstring& id : ids) {
    bool referenced = false;
    for (int i = 0; i < references.GetCount() && !referenced; ++i)
      referenced = !id.empty() && references[i].GetAttribute(L"URI") == L"#" + id;
    if (!referenced) return false;
  }
  return true;
}

// Ties the certificate in KeyInfo to the one the signer named. The signed properties are
// themselves covered by a reference, so exchanging the certificate in KeyInfo, even for another
// with the same key, makes the digests differ.
bool CSealkitPrivate::SigningCertificateMatches(const XmlUtils::CXmlNode& signedProperties) {
  const XmlUtils::CXmlNode digest = signedProperties.ReadNodeNoNS(L"SignedSignatureProperties")
                                        .ReadNodeNoNS(L"SigningCertificate")
                                        .ReadNodeNoNS(L"Cert")
                                        .ReadNodeNoNS(L"CertDigest");
  if (!digest.IsValid()) return true;  // producers without XAdES certificate references
  const int hash = HashOf(digest.ReadNodeNoNS(L"DigestMethod").GetAttributeA("Algorithm"));
  if (hash == OOXMLHashAlg::INVALID) return false;
  std::vector<unsigned char> der;
  if (!sealkit::DecodeBase64(certificate->GetCertificateBase64(), der)) return false;
  const std::string computed =
      certificate->GetDataDigest(der.data(), static_cast<unsigned int>(der.size()), hash);
  // An empty result means the digest could not be computed and must not match an empty
  // DigestValue.
  return !computed.empty() &&
         computed == WithoutWhiteSpace(Utf8(digest.ReadNodeNoNS(L"DigestValue").GetText()));
}

int CSealkitPrivate::CheckManifestReference(const XmlUtils::CXmlNode& reference) {
  const std::wstring uri = reference.GetAttribute(L"URI");
  // The part name ends at the question mark: "/word/document.xml?ContentType=x" names
  // "/word/document.xml". A URI without one fails.
  const size_t question = uri.find(L'?');
  if (question == std::wstring::npos) return 1;
  std::wstring path;
  // A record without a folder ends here, which is what allows the plain use of the folder further
  // down.
  if (!NSPartUri::Decode(uri.substr(0, question), path) || !folder || !folder->Exists(path))
    return 1;
  const XmlUtils::CXmlNode method = reference.ReadNode(L"DigestMethod");
  if (!method.IsValid()) return 1;
  const int hash = HashOf(method.GetAttributeA("Algorithm"));
  // A hash that is not known here says nothing about the part, so the answer is not verifiable
  // instead of failed.
  if (hash == OOXMLHashAlg::INVALID) return 2;
  const std::string expected = DigestText(reference);

  const XmlUtils::CXmlNode transformsNode = reference.ReadNode(L"Transforms");
  std::vector<std::unique_ptr<IXmlTransform>> transforms;
  if (transformsNode.IsValid()) {
    XmlUtils::CXmlNodes list = transformsNode.GetNodes(L"Transform");
    for (int i = 0; i < list.GetCount(); ++i) {
      std::unique_ptr<IXmlTransform> transform(
          CreateXmlTransform(list[i].GetAttributeA("Algorithm")));
      // Without this step the digested text cannot be reproduced, so the reference can be neither
      // confirmed nor refuted.
      if (!transform) return 2;
      transform->LoadParameters(list[i]);
      transforms.push_back(std::move(transform));
    }
  }
  // References that name one part alike share its digest.
  const std::string key = Utf8(folder->GetRelativePath(path)) + '\n' + std::to_string(hash) + '\n' +
                          (transformsNode.IsValid() ? Utf8(transformsNode.GetXml()) : "");
  const CPartDigests::Result computed =
      digests->Get(key, [&](NSPartDigest::ByteAllowance& allowance) -> std::string {
        if (!transformsNode.IsValid())
          return NSPartDigest::OfPart(*folder, *certificate, path, hash, &allowance);
        std::string text = folder->ReadText(path);
        if (!allowance.Take(text.size())) return std::string();
        // Each transform works on the output of the one before, so they have to run in document
        // order.
        for (auto& transform : transforms) text = transform->Apply(text);
        return certificate->GetTextDigest(text, hash);
      });
  // Running out of the byte allowance is no evidence against the part, so it is kept apart from a
  // wrong digest.
  if (computed.overBound) return 2;
  return !computed.digest.empty() && computed.digest == expected ? 0 : 1;
}

int CSealkitPrivate::CheckSignedInfoReference(const XmlUtils::CXmlNode& reference) {
  std::string uri = reference.GetAttributeA("URI");
  if (uri.empty()) return 1;
  // The target is accepted with or without the leading '#': "#idPackageObject" and
  // "idPackageObject" name the same element.
  if (uri[0] == '#') uri.erase(0, 1);
  const std::wstring id = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(uri);
  NSSignatureLookup::CFoundElement found;
  // Exactly one element has to carry the Id. None leaves nothing to digest, and with two it would
  // be unclear which one was signed.
  if (id.empty() || NSSignatureLookup::CountId(signature, id) != 1 ||
      !NSSignatureLookup::FindById(signature, id, found))
    return 1;
  CXmlTransformC14N c14n;
  c14n.SelectMode(NSSignatureIds::kC14N10);
  // The found text carries the namespace declarations of the elements above it. Canonical XML
  // includes those, so without them the digest would differ from the signer's.
  const std::string canonical = c14n.Apply(found.xml);
  const XmlUtils::CXmlNode method = reference.ReadNode(L"DigestMethod");
  if (!method.IsValid()) return 1;
  const int hash = HashOf(method.GetAttributeA("Algorithm"));
  const std::string computed = certificate->GetTextDigest(canonical, hash);
  return !computed.empty() && computed == DigestText(reference) ? 0 : 1;
}

int CSealkitPrivate::CheckSignatureValue() {
  // The SignedInfo whose references were checked is the one whose value is checked.
  NSSignatureLookup::CFoundElement signedInfo;
  if (!NSSignatureLookup::FindOnlyChild(signature, L"SignedInfo", signedInfo)) return 1;
  const std::string canonicalization =
      signedInfo.node.ReadNode(L"CanonicalizationMethod").GetAttributeA("Algorithm");
  const NSSignatureMethod::Declared method = NSSignatureMethod::ReadMethodUri(
      signedInfo.node.ReadNode(L"SignatureMethod").GetAttributeA("Algorithm"));
  // An unknown method or canonicalisation gives 2, since the value cannot be tested at all; a
  // value that was tested and does not fit gives 1.
  if (method.hash == OOXMLHashAlg::INVALID) return 2;
  std::unique_ptr<IXmlTransform> transform(CreateXmlTransform(canonicalization));
  if (!transform) return 2;
  // A value is only as good as the method it claims: an EC value labelled as RSA, or an
  // EdDSA value under any of these methods, is not valid.
  std::vector<unsigned char> der;
  if (!sealkit::DecodeBase64(certificate->GetCertificateBase64(), der) ||
      NSSignatureMethod::KeyKindOfCertificate(der) != method.kind)
    return 1;
  // The signer signed the canonical bytes, so SignedInfo is brought into the form that it names
  // itself before the value is tested.
  const std::string canonical = transform->Apply(signedInfo.xml);
  std::string value = Utf8(signature.ReadNode(L"SignatureValue").GetText());
  // XML signatures store an ECDSA value as two plain numbers while OpenSSL expects DER; RSA values
  // are passed on as they stand.
  if (method.kind == NSSignatureMethod::KeyKind::Ec && !EcdsaValueAsDer(der, value)) return 1;
  if (!certificate->VerifySignature(canonical, value, method.hash)) return 1;
  return certificate->GetStatus() == 8 ? 1 : 0;
}

bool CSealkitPrivate::CertificateInValidityPeriod(const std::vector<unsigned char>& der) const {
  // d2i_X509 moves the pointer it is given, so it gets a copy.
  const unsigned char* cursor = der.data();
  sealkit::X509Ptr x509(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  if (!x509) return false;
  // X509_cmp_current_time answers 0 for a time it cannot read, so such a date fails either
  // comparison. A start equal to the current time passes, an end equal to it does not.
  return X509_cmp_current_time(X509_get0_notBefore(x509.get())) < 0 &&
         X509_cmp_current_time(X509_get0_notAfter(x509.get())) > 0;
}
