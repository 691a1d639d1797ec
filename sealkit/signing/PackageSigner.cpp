/*
 * Builds an XML signature over the parts of a package and stores it as a new part. SignPackage
 * takes the lock and SignLocked does the work: CollectParts sorts the part names into two lists,
 * and each Build method returns the markup of its Objects while adding the matching References to
 * m_signedInfo. Only when all of them have run is SignedInfo complete, made canonical and signed.
 * Parts are covered indirectly: their digests stand in the Manifest, and SignedInfo holds the
 * digest of the Object around it. An empty signature value or an unread part ends the signing with
 * 1.
 */
#include "PackageSigner_p.h"

#include "../base/Base64Text_p.h"
#include "../package/Folder_p.h"
#include "../package/PackagePath_p.h"
#include "../package/PartUri_p.h"
#include "PackageRelationship_p.h"
#include "PartDigest_p.h"
#include "SignatureIds_p.h"
#include "SignatureMethod_p.h"
#include "SignaturesFolder_p.h"

#include <sealkit/Certificate.h>
#include <tessel/File.h>
#include <tessel/StringUtils.h>
#include <tessel/XmlCanonicalizator.h>

#include <algorithm>

namespace {

std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

std::wstring Wide(const std::string& utf8) {
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(utf8);
}

// For attribute values as well as element text: an ampersand or quote in a content type would
// otherwise break the Reference URI it is put into.
std::string Escape(const std::wstring& text) {
  return NSStringUtils::EncodeXmlStringA(Utf8(text));
}
// For text that is UTF-8 already, such as base64 values and encoded part names.
std::string EscapeA(const std::string& utf8) {
  return NSStringUtils::EncodeXmlStringA(utf8);
}

// The content goes in as it stands, since it is often markup itself; callers escape plain text
// first.
std::string Element(const std::string& name, const std::string& content) {
  return "<" + name + ">" + content + "</" + name + ">";
}

std::wstring Base64(const unsigned char* data, unsigned int length) {
  return Wide(sealkit::EncodeBase64(data, length, sealkit::Base64Layout::OneLine));
}

// Parts that a signature never covers, compared on whole path segments so that a part
// such as "docPropsX/a.xml" stays covered.
bool IsLeftOut(const std::wstring& path) {
  // Paths come without a leading slash. A name with no dot at all, such as "word/media/image1", is
  // left out too, so CollectParts can count on finding a dot.
  return NSPackagePath::IsInFolder(path, L"_xmlsignatures") ||
         NSPackagePath::IsInFolder(path, L"docProps") || path == L"[Content_Types].xml" ||
         NSPackagePath::IsInFolder(path, L"[trash]") || path.find(L'.') == std::wstring::npos;
}

// Folds A to Z only and ignores the locale, so the keys stored by ReadContentTypes and the
// extensions looked up by ContentTypeOf are folded alike on any machine.
std::wstring LowerAscii(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

// Put into the markup without escaping, so it must hold no character that is special in XML.
const char kSignatureProviderUrlGost[] = "https://www.cryptopro.ru/products/office/signature";

}  // namespace

// The certificate is used from the initialiser list on, so it must not be null. The time is turned
// into text once: both places that state it agree, and a second SignPackage on the same object
// repeats it.
COOXMLSignerImpl::COOXMLSignerImpl(std::unique_ptr<IFolder> folder, ICertificate* certificate,
                                   std::time_t signingTime)
    : m_folder(std::move(folder)),
      m_certificate(certificate),
      m_signingTime(FormatSigningTime(signingTime)),
      m_hash(certificate->GetHashAlgorithm()) {
  // The DER bytes serve only to find the kind of key and the EC length; the signature part later
  // takes the base64 text from the certificate again.
  std::vector<unsigned char> der;
  sealkit::DecodeBase64(certificate->GetCertificateBase64(), der);
  m_keyKind = NSSignatureMethod::KeyKindOfCertificate(der);
  // The length in bytes of r, and equally of s: 32 for a P-256 key, so the raw pair has 64.
  m_ecHalfLength = NSSignatureMethod::EcHalfLength(der);
  // GOST certificates keep their own method names; every other key needs a method that its
  // peers check, or the signer refuses the certificate.
  m_signatureMethod = certificate->IsGost() ? NSCertificate::GetSignatureMethodA(m_hash)
                                            : NSSignatureMethod::MethodUri(m_keyKind, m_hash);
  // With an empty method this text is unusable, but SignPackage returns before anything reads it.
  m_signedInfoStart = std::string("<CanonicalizationMethod Algorithm=\"") +
                      NSSignatureIds::kC14N10 + "\"/><SignatureMethod Algorithm=\"" +
                      m_signatureMethod + "\"/>";
}

std::string COOXMLSignerImpl::SignatureValue(const std::string& canonicalSignedInfo) {
  // An empty value is passed on as the sign of failure, and values of keys other than EC are
  // returned just as the certificate gave them.
  const std::string value = m_certificate->SignText(canonicalSignedInfo);
  if (value.empty() || m_keyKind != NSSignatureMethod::KeyKind::Ec) return value;
  // OpenSSL gives ECDSA values as DER; XML-DSig wants r and s side by side.
  std::vector<unsigned char> der, raw;
  if (!sealkit::DecodeBase64(value, der)) return std::string();
  // The two forms differ in length: with a P-256 key the DER value mostly has 70 to 72 bytes, the
  // raw pair exactly 64.
  if (!NSSignatureMethod::EcdsaDerToRaw(der, m_ecHalfLength, raw)) {
    // Bytes that are not DER are accepted only at exactly the raw length; any other length gives
    // the empty string, which makes SignLocked stop.
    if (der.size() != 2 * m_ecHalfLength) return std::string();
    raw = der;  // a back end that already gives the raw pair
  }
  return sealkit::EncodeBase64(raw.data(), raw.size(), sealkit::Base64Layout::Lines);
}

// Defined here because the header only declares IFolder, and deleting the owned folder needs the
// complete type.
COOXMLSignerImpl::~COOXMLSignerImpl() = default;

std::wstring COOXMLSignerImpl::FormatSigningTime(std::time_t time) {
  std::tm parts{};
  // UTC, as the literal Z in the format promises; gmtime_r fills the local struct rather than a
  // buffer shared between threads.
  gmtime_r(&time, &parts);
  // A four-digit year needs 20 characters and the terminator.
  char text[32] = {0};
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &parts);
  return Wide(text);
}

// A package path is read at once, when the image is set, so later changes to that part do not
// reach the signature.
std::wstring COOXMLSignerImpl::LoadImageBase64(const std::wstring& image) {
  // Everything up to the first comma is dropped: "data:image/png;base64,iVBO" gives "iVBO".
  // Without a comma the whole text is kept.
  if (NSPackagePath::StartsWith(image, L"data:image/")) {
    const size_t comma = image.find(L',');
    return comma == std::wstring::npos ? image : image.substr(comma + 1);
  }
  // A package path: the folder refuses one that would leave the package.
  return Wide(m_folder->ReadBase64(image));
}

// The valid image also decides whether image Objects are written at all, see BuildImageObjects.
void COOXMLSignerImpl::SetImageValid(const unsigned char* data, unsigned int length) {
  m_imageValid = Base64(data, length);
}

// Has no effect on the signature while the valid image is empty.
void COOXMLSignerImpl::SetImageInvalid(const unsigned char* data, unsigned int length) {
  m_imageInvalid = Base64(data, length);
}

// Names the hash that GetCanonicalDigest and MakePartReference compute with; all of them take it
// from m_hash, so the name and the values cannot drift apart.
std::string COOXMLSignerImpl::DigestMethod() const {
  return "<DigestMethod Algorithm=\"" + NSCertificate::GetDigestMethodA(m_hash) + "\"/>";
}

// Hashes the canonical form, not the string as built, because a verifier canonicalises too. An
// empty-element tag, for example, is hashed as a start tag and an end tag.
std::string COOXMLSignerImpl::GetCanonicalDigest(const std::string& xml) {
  return m_certificate->GetTextDigest(XmlUtils::NSXmlCanonicalizator::Execute(xml, 0, false),
                                      m_hash);
}

std::string COOXMLSignerImpl::MakeObjectReference(const std::string& content,
                                                  const std::string& id) {
  // The namespace is declared here because the Object inside the signature part inherits it from
  // the Signature element, and inclusive canonical XML writes inherited declarations out. Without
  // it the digest would not match the stored Object.
  const std::string object = std::string("<Object xmlns=\"") + NSSignatureIds::kSignatureNamespace +
                             "\" Id=\"" + id + "\">" + content + "</Object>";
  return DigestMethod() + Element("DigestValue", GetCanonicalDigest(object));
}

void COOXMLSignerImpl::ReadContentTypes() {
  const XmlUtils::CXmlNode root = m_folder->ReadXml(L"/[Content_Types].xml");
  // Leaves both maps empty, so ContentTypeOf answers its default for every part.
  if (!root.IsValid()) return;
  XmlUtils::CXmlNodes defaults, overrides;
  root.GetNodes(L"Default", defaults);
  for (int i = 0; i < defaults.GetCount(); ++i)
    m_defaultContentTypes.emplace(LowerAscii(defaults[i].GetAttribute(L"Extension")),
                                  defaults[i].GetAttribute(L"ContentType"));
  root.GetNodes(L"Override", overrides);
  for (int i = 0; i < overrides.GetCount(); ++i) {
    // Part names are written there as URIs; an unreadable one is kept as it stands.
    const std::wstring written = overrides[i].GetAttribute(L"PartName");
    std::wstring name;
    if (!NSPartUri::Decode(written, name)) name = written;
    // The key keeps the leading slash of PartName; ContentTypeOf adds one to its path to match.
    m_overrideContentTypes.emplace(name, overrides[i].GetAttribute(L"ContentType"));
  }
}

std::wstring COOXMLSignerImpl::ContentTypeOf(const std::wstring& path) const {
  // An Override goes before a Default: "word/document.xml" is looked up as "/word/document.xml"
  // first, and only then by "xml".
  const auto found = m_overrideContentTypes.find(L"/" + path);
  if (found != m_overrideContentTypes.end()) return found->second;
  // The last dot counts, so "media/a.b.png" has the extension "png".
  const size_t dot = path.rfind(L'.');
  if (dot != std::wstring::npos) {
    // Extensions match without regard to case, as "image2.PNG" is a PNG image.
    const auto extension = m_defaultContentTypes.find(LowerAscii(path.substr(dot + 1)));
    if (extension != m_defaultContentTypes.end()) return extension->second;
  }
  return Wide(NSSignatureIds::kDefaultContentType);
}

// Fills the two lists and the content types that the References are made from, so it runs before
// them. The lists are appended to, and SignLocked empties them first.
void COOXMLSignerImpl::CollectParts() {
  ReadContentTypes();
  for (const std::wstring& file : m_folder->GetFiles(L"", true)) {
    const std::wstring path = m_folder->GetRelativePath(file);
    // Only proper part names: directory entries of an archive and names with empty, "." or
    // ".." segments name no part (and could make a reference point outside the package).
    std::wstring name;
    // A name that ToPackageName would have to change is skipped, not corrected.
    if (!NSPackagePath::ToPackageName(path, name) || name != path || path.empty() ||
        IsLeftOut(path))
      continue;
    // Relationships parts go apart because they are signed by their records, the other parts by
    // their bytes.
    const std::wstring extension = path.substr(path.rfind(L'.') + 1);
    (extension == L"rels" ? m_relationshipsParts : m_parts).push_back(path);
  }
  // Sorting makes the order of the References independent of the order in which the folder lists
  // its files.
  std::sort(m_relationshipsParts.begin(), m_relationshipsParts.end(), NSPackagePath::OrdinalLess);
  std::sort(m_parts.begin(), m_parts.end(), NSPackagePath::OrdinalLess);
}

std::string COOXMLSignerImpl::MakeRelationshipsReference(const std::wstring& path) {
  CPackageRelationshipList list(path, m_folder.get());
  // No Reference is made for a part without records; the caller just appends an empty string.
  if (list.m_relationships.empty()) return std::string();

  if (path == L"_rels/.rels") {
    // Comes before the records are removed below, since the Id of the new relationship must differ
    // from those of all existing records.
    m_writeOriginRelationship = list.MakeOriginRelationshipText(path, m_originRelationshipText);
    auto& records = list.m_relationships;
    // These records lead to parts that are not signed. With them left out of the transform, the
    // origin relationship can be added to this part without changing the digest made here.
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const CPackageRelationship& r) {
                                   return NSPackagePath::StartsWith(r.Target, L"docProps/") ||
                                          NSPackagePath::StartsWith(r.Target, L"_xmlsignatures/");
                                 }),
                  records.end());
  }

  // For the package relationships this gives "/_rels/.rels?ContentType=" and the content type. The
  // path is encoded as a URI first and then escaped for the attribute.
  std::string reference = "<Reference URI=\"/" + EscapeA(NSPartUri::Encode(path)) +
                          "?ContentType=" + NSSignatureIds::kRelationshipsContentType + "\">";
  // Taken before GetXml, which sorts the records in place: the transform names them in document
  // order, and swapping the two calls would change that.
  reference += Utf8(list.GetTransforms());
  reference += DigestMethod();
  // The digest covers the rebuilt, sorted element and not the bytes of the part, so the order of
  // records in the file does not affect it.
  reference += Element("DigestValue", GetCanonicalDigest(Utf8(list.GetXml())));
  return reference + "</Reference>";
}

std::string COOXMLSignerImpl::MakePartReference(const std::wstring& path,
                                                const std::wstring& contentType) {
  // Digests the bytes as stored, with no transform, so any changed byte in the part breaks this
  // Reference.
  const std::string digest = NSPartDigest::OfPart(*m_folder, *m_certificate, path, m_hash);
  // A reference without a digest verifies nowhere: the signing must not answer success.
  if (digest.empty()) m_unreadPart = true;
  // Still built when the digest is empty; SignLocked checks m_unreadPart once all Objects are made
  // and then drops everything.
  return "<Reference URI=\"/" + EscapeA(NSPartUri::Encode(path)) +
         "?ContentType=" + Escape(contentType) + "\">" + DigestMethod() +
         Element("DigestValue", digest) + "</Reference>";
}

std::string COOXMLSignerImpl::BuildPackageObject(const std::string& relationshipsReferences) {
  std::string content = "<Manifest>" + relationshipsReferences;
  for (const std::wstring& path : m_parts) content += MakePartReference(path, ContentTypeOf(path));
  content += "</Manifest>";
  // The Target must equal the Id that SignLocked gives the Signature element. The prefix is
  // declared on SignatureTime itself, so it is canonicalised alike in the hashed and the stored
  // Object.
  content += std::string(
                 "<SignatureProperties><SignatureProperty Id=\"idSignatureTime\" "
                 "Target=\"#idPackageSignature\"><mdssi:SignatureTime xmlns:mdssi=\"") +
             NSSignatureIds::kPackageSignatureNamespace +
             "\"><mdssi:Format>YYYY-MM-DDThh:mm:ssTZD</mdssi:Format><mdssi:Value>" +
             Escape(m_signingTime) +
             "</mdssi:Value></mdssi:SignatureTime></SignatureProperty></SignatureProperties>";

  // The same content string is hashed here and returned below; a change to it between the two
  // would invalidate the signature.
  m_signedInfo += std::string("<Reference Type=\"") + NSSignatureIds::kObjectType +
                  "\" URI=\"#idPackageObject\">" + MakeObjectReference(content, "idPackageObject") +
                  "</Reference>";
  return "<Object Id=\"idPackageObject\">" + content + "</Object>";
}

std::string COOXMLSignerImpl::BuildOfficeObject() {
  const bool gost = m_certificate->IsGost();
  // A setup id that starts as a path into the signatures folder is written as an empty SetupID.
  const std::wstring setupId =
      NSPackagePath::StartsWith(m_setupId, L"/_xmlsignatures") ? std::wstring() : m_setupId;
  std::string info =
      std::string("<SignatureInfoV1 xmlns=\"") + NSSignatureIds::kSignatureInfoNamespace + "\">";
  info += Element("SetupID", Escape(setupId));
  info += Element("SignatureText", "");
  info += Element("SignatureImage", Escape(m_imageValid));
  info += "<SignatureComments/>";
  // Fixed values; nothing is asked of the machine that signs.
  info += Element("WindowsVersion", "10.0") + Element("OfficeVersion", "16.0") +
          Element("ApplicationVersion", "16.0") + Element("Monitors", "2") +
          Element("HorizontalResolution", "1680") + Element("VerticalResolution", "1050") +
          Element("ColorDepth", "32");
  // Both branches write the same four elements in the same order, only their values differ.
  if (gost) {
    info += Element("SignatureProviderId", "{F5AC7D23-DA04-45F5-ABCB-38CE7A982553}");
    info += Element("SignatureProviderUrl", kSignatureProviderUrlGost);
    info += Element("SignatureProviderDetails", "8") + Element("SignatureType", "1");
  } else {
    info += Element("SignatureProviderId", "{00000000-0000-0000-0000-000000000000}");
    info += "<SignatureProviderUrl/>";
    info += Element("SignatureProviderDetails", "9") + Element("SignatureType", "2");
  }
  info += "</SignatureInfoV1>";
  const std::string content =
      "<SignatureProperties><SignatureProperty Id=\"idOfficeV1Details\" "
      "Target=\"#idPackageSignature\">" +
      info + "</SignatureProperty></SignatureProperties>";

  m_signedInfo += std::string("<Reference Type=\"") + NSSignatureIds::kObjectType +
                  "\" URI=\"#idOfficeObject\">" + MakeObjectReference(content, "idOfficeObject") +
                  "</Reference>";
  return "<Object Id=\"idOfficeObject\">" + content + "</Object>";
}

std::string COOXMLSignerImpl::BuildSignedPropertiesObject() {
  std::string properties = "<xd:SignedSignatureProperties>";
  properties += Element("xd:SigningTime", Escape(m_signingTime));
  // The issuer and serial elements carry no prefix and so fall into the default namespace, that of
  // XML Signature, while the elements around them belong to XAdES.
  properties += "<xd:SigningCertificate><xd:Cert><xd:CertDigest>" + DigestMethod() +
                Element("DigestValue", EscapeA(m_certificate->GetCertificateDigest())) +
                "</xd:CertDigest><xd:IssuerSerial>" +
                Element("X509IssuerName", "CN=" + Escape(m_certificate->GetIssuerName())) +
                Element("X509SerialNumber", EscapeA(m_certificate->GetSerialNumber())) +
                "</xd:IssuerSerial></xd:Cert></xd:SigningCertificate>";
  properties +=
      "<xd:SignaturePolicyIdentifier><xd:SignaturePolicyImplied/></xd:SignaturePolicyIdentifier>";
  properties += "</xd:SignedSignatureProperties>";

  // Declares both namespaces that the stored element inherits, the default one from Signature and
  // xd from QualifyingProperties, because canonical XML writes them on the element that is
  // digested.
  const std::string standAlone = std::string("<xd:SignedProperties xmlns=\"") +
                                 NSSignatureIds::kSignatureNamespace + "\" xmlns:xd=\"" +
                                 NSSignatureIds::kXadesNamespace + "\" Id=\"idSignedProperties\">" +
                                 properties + "</xd:SignedProperties>";
  // Points at the SignedProperties element itself, not at the Object around it.
  m_signedInfo += std::string("<Reference Type=\"") + NSSignatureIds::kSignedPropertiesType +
                  "\" URI=\"#idSignedProperties\"><Transforms><Transform Algorithm=\"" +
                  NSSignatureIds::kC14N10 + "\"/></Transforms>" + DigestMethod() +
                  Element("DigestValue", GetCanonicalDigest(standAlone)) + "</Reference>";

  // The Object needs no Id, as no Reference names it.
  return std::string("<Object><xd:QualifyingProperties xmlns:xd=\"") +
         NSSignatureIds::kXadesNamespace +
         "\" Target=\"#idPackageSignature\"><xd:SignedProperties Id=\"idSignedProperties\">" +
         properties + "</xd:SignedProperties></xd:QualifyingProperties></Object>";
}

std::string COOXMLSignerImpl::BuildImageObjects() {
  // Without a valid image neither Object is written, even if an invalid image was set.
  if (m_imageValid.empty()) return std::string();
  std::string objects;
  // With only the valid image set, the second Object is still written and signed, with empty
  // content.
  const std::pair<const char*, const std::wstring*> images[] = {
      {"idValidSigLnImg", &m_imageValid}, {"idInvalidSigLnImg", &m_imageInvalid}};
  for (const auto& image : images) {
    const std::string content = Escape(*image.second);
    m_signedInfo += std::string("<Reference Type=\"") + NSSignatureIds::kObjectType + "\" URI=\"#" +
                    image.first + "\">" + MakeObjectReference(content, image.first) +
                    "</Reference>";
    objects += std::string("<Object Id=\"") + image.first + "\">" + content + "</Object>";
  }
  return objects;
}

bool COOXMLSignerImpl::AddSignatureParts(int& kept) {
  kept = 0;
  // The flag is set only by MakeRelationshipsReference, so the relationships parts must have been
  // gone through before this call.
  if (m_writeOriginRelationship &&
      !m_folder->WriteTextA(L"_rels/.rels", m_originRelationshipText))
    return false;
  // The new signature takes the number after the kept ones: with two kept it becomes number 3.
  return NSSignaturesFolder::Prepare(*m_folder, kept);
}

bool COOXMLSignerImpl::WriteFolderChanges(const std::string& signaturePart) {
  // Every part as it was unless all of them were written.
  m_folder->BeginChanges();
  int kept = 0;
  // The order matters: AddSignatureParts sets `kept` before the name of the signature part is made
  // from it.
  if (!AddSignatureParts(kept) ||
      !m_folder->WriteTextA(L"/" + NSSignaturesFolder::SignaturePartName(kept + 1),
                            signaturePart)) {
    m_folder->UndoChanges();
    return false;
  }
  m_folder->KeepChanges();
  return true;
}

int COOXMLSignerImpl::SignPackage(std::unique_ptr<unsigned char[]>& archive,
                                  unsigned int& archiveLength) {
  // Cleared first, so a failed call never leaves bytes of an earlier one with the caller.
  archive.reset();
  archiveLength = 0;
  if (m_signatureMethod.empty()) return 1;  // no method for this key: the package stays as it was
  // From the first read to the last write: another signing of the same package waits its turn.
  if (!m_folder->LockForChange()) return 1;
  // SignLocked returns from many places; keeping its result here lets one unlock serve them all.
  const int result = SignLocked(archive, archiveLength);
  m_folder->UnlockChange();
  return result;
}

int COOXMLSignerImpl::SignLocked(std::unique_ptr<unsigned char[]>& archive,
                                 unsigned int& archiveLength) {
  // An archive that cannot be read is not signed as an empty package.
  if (!m_folder->IsReadable()) return 1;
  // Each call starts afresh, so that signing twice gives two complete signatures.
  m_signedInfo = m_signedInfoStart;
  // Leftovers would do harm: old content types would win over new ones, since emplace keeps the
  // first entry, and parts would be listed twice.
  m_defaultContentTypes.clear();
  m_overrideContentTypes.clear();
  m_relationshipsParts.clear();
  m_parts.clear();
  m_writeOriginRelationship = false;
  m_unreadPart = false;
  CollectParts();
  // The relationships are read before the package changes; the signature's own parts and the
  // new relationships do not depend on the digests.
  std::string relationshipsReferences;
  // Also prepares the new text of the package relationships, which AddSignatureParts needs in
  // either branch below.
  for (const std::wstring& path : m_relationshipsParts)
    relationshipsReferences += MakeRelationshipsReference(path);
  // An archive shows its changes only through Finish, so they can be made (and written ahead
  // into a target file) while the parts are digested; a folder on disk changes only once there
  // is a signature.
  const bool changeFirst = m_folder->GetType() == 1;
  int kept = 0;
  if (changeFirst) {
    if (!AddSignatureParts(kept)) return 1;  // the archive's changes never leave it
    // From here on, a failure has to go through CancelFinish.
    m_folder->BeginFinish();
  }
  // The order of these four calls is the order of the References in SignedInfo and of the Objects
  // in the part.
  std::string objects = BuildPackageObject(relationshipsReferences);
  objects += BuildOfficeObject();
  objects += BuildSignedPropertiesObject();
  objects += BuildImageObjects();

  const std::string signedInfo = std::string("<SignedInfo xmlns=\"") +
                                 NSSignatureIds::kSignatureNamespace + "\">" + m_signedInfo +
                                 "</SignedInfo>";
  // Signs the canonical SignedInfo with its namespace declared, the form a verifier gets from the
  // element stored under Signature.
  const std::string signatureValue =
      SignatureValue(XmlUtils::NSXmlCanonicalizator::Execute(signedInfo, 0, false));
  // Nothing of the package changes unless there is a signature to add over every part.
  if (signatureValue.empty() || m_unreadPart) {
    m_folder->CancelFinish();
    return 1;
  }

  std::string part = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Signature xmlns=\"") +
                     NSSignatureIds::kSignatureNamespace + "\" Id=\"idPackageSignature\">";
  // Must be the same m_signedInfo that was signed; the namespace now comes from the Signature
  // element.
  part += Element("SignedInfo", m_signedInfo);
  part += Element("SignatureValue", EscapeA(signatureValue));
  part += "<KeyInfo><X509Data>" +
          Element("X509Certificate", EscapeA(m_certificate->GetCertificateBase64())) +
          "</X509Data></KeyInfo>";
  part += objects;
  part += "</Signature>";

  // A folder gets all its changes in this one step, whereas an archive lacks only the signature
  // part by now.
  if (!changeFirst) {
    if (!WriteFolderChanges(part)) return 1;
  } else if (!m_folder->WriteTextA(L"/" + NSSignaturesFolder::SignaturePartName(kept + 1), part)) {
    m_folder->CancelFinish();
    return 1;
  }

  std::unique_ptr<IFolder::CBuffer> finished(m_folder->Finish());
  if (finished) {
    // The caller's pointer takes over the bytes, and clearing `owns` keeps the buffer object from
    // freeing them a second time.
    archive.reset(finished->data);
    archiveLength = finished->length;
    finished->owns = false;
  } else if (m_folder->GetType() == 1) {
    return 1;  // the archive could not be saved: nothing signed reaches the caller
  }
  return 0;
}
