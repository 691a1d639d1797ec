/*
 * Reads the signature parts of an OOXML package into checked records and removes signatures from
 * the package again. The constructor loads at once: signature parts are found through the content
 * types, and each record is checked before it is stored. Removal drops the matching records,
 * rewrites the package files that name them, then saves, reopens and loads again, so the records
 * describe the package that is left. Records hold plain pointers to the folder and the shared
 * digests of the private state, so they are cleared before the folder is replaced.
 */
#include <sealkit/OOXMLVerifier.h>

#include "../package/Folder_p.h"
#include "../signing/SignatureIds_p.h"
#include "SealkitRecord_p.h"

#include <tessel/File.h>
#include <tessel/ZipBuffer.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

const wchar_t kContentTypesNamespace[] =
    L"http://schemas.openxmlformats.org/package/2006/content-types";

std::wstring Wide(const char* text) {
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(std::string(text));
}

// Writes the part back as `root` with the namespace and every child that `keep` accepts.
template <typename Keep>
void RewriteKeeping(IFolder& folder, const std::wstring& path, const XmlUtils::CXmlNode& node,
                    const std::wstring& root, const std::wstring& ns, Keep keep) {
  // The root is written afresh with this one namespace declaration; attributes of the old root are
  // not copied.
  std::wstring text = L"<" + root + L" xmlns=\"" + ns + L"\">";
  XmlUtils::CXmlNodes children;
  node.GetChilds(children);
  for (int i = 0; i < children.GetCount(); ++i) {
    if (keep(children[i])) text += children[i].GetXml();
  }
  text += L"</" + root + L">";
  folder.WriteText(path, text);
}

}  // namespace

class COOXMLVerifierPrivate {
 public:
  std::unique_ptr<IFolder> folder;
  std::vector<std::unique_ptr<CSealkit>> records;
  std::vector<std::wstring> partNames;
  CPartDigests digests;  // of this load's parts, shared by its records

  explicit COOXMLVerifierPrivate(std::unique_ptr<IFolder> packageFolder)
      : folder(std::move(packageFolder)) {
    Load();
  }

  // Appends to records and partNames without clearing them, so a caller that loads again has to
  // empty both first.
  void Load();
  void Remove(const std::string& setupId);

 private:
  // The steps of Remove: the records dropped (their part names), the package files that
  // name them rewritten, and the package saved and read again.
  std::set<std::wstring> DropRecords(const std::string& setupId);
  void RewriteContentTypes(const std::set<std::wstring>& removed, bool all);
  void DropOriginRelationship();
  void DropSignatureRelationships(const std::set<std::wstring>& removed);
  void Reopen();
};

void COOXMLVerifierPrivate::Load() {
  // Digests of an earlier load describe the parts as they were then, so they and the byte count
  // start again. Assigning in place keeps the object's address, which the records point to.
  digests = CPartDigests();
  const std::vector<std::wstring> files = folder->GetFiles(L"_xmlsignatures", false);
  const bool hasSigs = std::any_of(files.begin(), files.end(), [](const std::wstring& file) {
    return NSFile::GetFileExtention(file) == L"sigs";
  });
  // Without a file of extension sigs in the signature folder the package counts as unsigned, even
  // if the content types name signature parts.
  if (!hasSigs) return;
  const XmlUtils::CXmlNode types = folder->ReadXml(L"[Content_Types].xml");
  if (!types.IsValid()) return;
  const std::wstring signatureType = Wide(NSSignatureIds::kSignatureContentType);
  XmlUtils::CXmlNodes overrides = types.GetNodes(L"Override");
  for (int i = 0; i < overrides.GetCount(); ++i) {
    // Signature parts are recognised by content type, not by file name, and the order of the
    // overrides becomes the order of the signature indexes.
    if (overrides[i].GetAttribute(L"ContentType") != signatureType) continue;
    const std::wstring partName = overrides[i].GetAttribute(L"PartName");
    XmlUtils::CXmlNode signature = folder->ReadXml(partName);
    // An override whose part cannot be read or is not a Signature gets no record, so there can be
    // fewer records than overrides.
    if (!signature.IsValid() || signature.GetName() != L"Signature") continue;
    auto record = std::make_unique<CSealkit>();
    // Check reads through the folder and the shared digests, so all of these are set before it
    // runs.
    record->m_internal->partName = partName;
    record->m_internal->signature = signature;
    record->m_internal->folder = folder.get();
    record->m_internal->digests = &digests;
    record->Check();
    records.push_back(std::move(record));
    partNames.push_back(partName);
  }
}

// Drops every record with the id and returns their part names. An empty id drops nothing here;
// Remove takes it to mean all signatures and does not need the names. Going backwards keeps the
// indexes still to be visited right: with ids A, B, A and a request for A, index 2 goes, then
// index 0, and B stays.
std::set<std::wstring> COOXMLVerifierPrivate::DropRecords(const std::string& setupId) {
  std::set<std::wstring> removed;
  for (size_t i = records.size(); i-- > 0;) {
    if (setupId.empty() || records[i]->GetGuid() != setupId) continue;
    removed.insert(partNames[i]);
    // The two vectors are parallel, so an entry leaves both at the same index.
    records.erase(records.begin() + static_cast<long>(i));
    partNames.erase(partNames.begin() + static_cast<long>(i));
  }
  return removed;
}

void COOXMLVerifierPrivate::RewriteContentTypes(const std::set<std::wstring>& removed, bool all) {
  const std::wstring signatureType = Wide(NSSignatureIds::kSignatureContentType);
  const XmlUtils::CXmlNode types = folder->ReadXml(L"[Content_Types].xml");
  if (!types.IsValid()) return;
  RewriteKeeping(*folder, L"[Content_Types].xml", types, L"Types", kContentTypesNamespace,
                 [&](const XmlUtils::CXmlNode& child) {
                   const std::wstring name = child.GetName();
                   // When no signature is to remain, the default for the sigs extension goes too,
                   // along with every signature override, including those that never got a record.
                   // Otherwise only overrides of the removed parts go.
                   if (all && name == L"Default") return child.GetAttribute(L"Extension") != L"sigs";
                   if (name != L"Override" || child.GetAttribute(L"ContentType") != signatureType)
                     return true;
                   return !all && !removed.count(child.GetAttribute(L"PartName"));
                 });
}

void COOXMLVerifierPrivate::DropOriginRelationship() {
  for (const std::wstring& file : folder->GetFiles(L"_xmlsignatures", true)) folder->Remove(file);
  const XmlUtils::CXmlNode rels = folder->ReadXml(L"_rels/.rels");
  const std::wstring origin = Wide(NSSignatureIds::kOriginRelationshipType);
  // The signature files are already gone at this point; unreadable root relationships are left as
  // they are.
  if (!rels.IsValid()) return;
  RewriteKeeping(*folder, L"_rels/.rels", rels, L"Relationships", Wide(NSSignatureIds::kRelationshipsNamespace),
                 [&](const XmlUtils::CXmlNode& child) {
                   return child.GetName() != L"Relationship" || child.GetAttribute(L"Type") != origin;
                 });
}

void COOXMLVerifierPrivate::DropSignatureRelationships(const std::set<std::wstring>& removed) {
  std::set<std::wstring> targets;
  for (const std::wstring& part : removed) {
    std::wstring target = folder->GetRelativePath(part);
    // Relationship targets are compared relative to the signature folder, whose name with the
    // slash is 15 characters long: "_xmlsignatures/sig1.xml" becomes "sig1.xml".
    const size_t cut = target.find(L"_xmlsignatures/");
    if (cut != std::wstring::npos) target = target.substr(cut + 15);
    targets.insert(target);
  }
  const std::wstring originRels = L"_xmlsignatures/_rels/origin.sigs.rels";
  const XmlUtils::CXmlNode rels = folder->ReadXml(originRels);
  const std::wstring signatureRelationship = Wide(NSSignatureIds::kSignatureRelationshipType);
  if (!rels.IsValid()) return;
  RewriteKeeping(*folder, originRels, rels, L"Relationships", Wide(NSSignatureIds::kRelationshipsNamespace),
                 [&](const XmlUtils::CXmlNode& child) {
                   return child.GetName() != L"Relationship" ||
                          child.GetAttribute(L"Type") != signatureRelationship ||
                          !targets.count(child.GetAttribute(L"Target"));
                 });
}

void COOXMLVerifierPrivate::Reopen() {
  std::unique_ptr<IFolder::CBuffer> finished(folder->Finish());
  // Read now because the folder object is replaced below, while a package on disk is opened again
  // from the same directory.
  const std::wstring directory = folder->GetFullPath(L"");
  records.clear();
  partNames.clear();
  if (finished) {
    folder = std::make_unique<CZipFolderMemory>(
        std::make_unique<CZipBuffer>(finished->data, finished->length, true));
    // The new folder goes on using these bytes, so the finished buffer gives them up and does not
    // free them when it is destroyed.
    finished->owns = false;
  } else if (folder->GetType() == 1) {
    // The archive could not be saved: nothing is left to read.
    folder = std::make_unique<CZipFolderMemory>(std::make_unique<CZipBuffer>());
  } else {
    folder = std::make_unique<CFolderSystem>(directory);
  }
  Load();
}

void COOXMLVerifierPrivate::Remove(const std::string& setupId) {
  // A package on disk is changed under the lock every change of it takes, and as it is now:
  // a signing or a removal since this verifier read it may have renumbered its parts.
  if (folder->GetType() == 0) {
    if (!folder->LockForChange()) return;  // another change holds it past the wait
    records.clear();
    partNames.clear();
    Load();
  }
  // Taken before the drop, because an empty record list afterwards can also mean that the last
  // signature was just removed.
  const bool hadRecords = !records.empty();
  const std::set<std::wstring> removed = DropRecords(setupId);
  if (hadRecords && (setupId.empty() || !removed.empty())) {
    // Every dropped signature loses its part, not only the last one found.
    for (const std::wstring& part : removed) folder->Remove(part);
    // Removing the last signature clears up as fully as removing all. With ids A and B, removing A
    // leaves B and the origin part in place; removing B then empties the list and takes the whole
    // signature folder with it.
    const bool all = setupId.empty() || records.empty();
    RewriteContentTypes(removed, all);
    if (all)
      DropOriginRelationship();
    else
      DropSignatureRelationships(removed);
  }
  folder->UnlockChange();
  Reopen();
}

CSealkit::CSealkit() : m_internal(new CSealkitPrivate()) {}

CSealkit::~CSealkit() {
  delete m_internal;
}

void CSealkit::Check() {
  m_internal->Check();
}

// Starts at 1 and then holds the outcome of the last Check.
int CSealkit::GetValid() {
  return m_internal->status;
}

std::string CSealkit::GetGuid() {
  return m_internal->setupId;
}

std::string CSealkit::GetDate() {
  return m_internal->signingTime;
}

// The record keeps ownership; the result is null until Check has created a certificate.
ICertificate* CSealkit::GetCertificate() {
  return m_internal->certificate.get();
}

std::string CSealkit::GetImageValidBase64() {
  return m_internal->imageValid;
}

std::string CSealkit::GetImageInvalidBase64() {
  return m_internal->imageInvalid;
}

COOXMLVerifier::COOXMLVerifier(const std::wstring& folder)
    : m_internal(new COOXMLVerifierPrivate(std::make_unique<CFolderSystem>(folder))) {}

COOXMLVerifier::COOXMLVerifier(const unsigned char* data, unsigned int length)
    : m_internal(new COOXMLVerifierPrivate(
          std::make_unique<CZipFolderMemory>(std::make_unique<CZipBuffer>(data, length)))) {}

// Takes ownership of the state, which the destructor deletes.
COOXMLVerifier::COOXMLVerifier(COOXMLVerifierPrivate* state) : m_internal(state) {}

std::unique_ptr<COOXMLVerifier> COOXMLVerifier::OverBorrowedBytes(const unsigned char* data,
                                                                  unsigned int length) {
  return std::unique_ptr<COOXMLVerifier>(new COOXMLVerifier(new COOXMLVerifierPrivate(
      std::make_unique<CZipFolderMemory>(CZipBuffer::overBorrowedBytes(data, length)))));
}

std::unique_ptr<COOXMLVerifier> COOXMLVerifier::OverFile(const std::wstring& file) {
  return std::unique_ptr<COOXMLVerifier>(new COOXMLVerifier(new COOXMLVerifierPrivate(
      std::make_unique<CZipFolderMemory>(CZipBuffer::overFile(file)))));
}

COOXMLVerifier::~COOXMLVerifier() {
  delete m_internal;
}

int COOXMLVerifier::GetSignatureCount() {
  return static_cast<int>(m_internal->records.size());
}

// The verifier owns the record, so the pointer is good only until signatures are removed or the
// verifier is destroyed.
CSealkit* COOXMLVerifier::GetSignature(const int& index) {
  if (index < 0 || index >= GetSignatureCount()) return nullptr;
  return m_internal->records[static_cast<size_t>(index)].get();
}

// Treat pointers from GetSignature as dead after this call: the records are built anew even when
// no signature has the id.
void COOXMLVerifier::RemoveSignature(const std::string& setupId) {
  m_internal->Remove(setupId);
}

// Counts from the latest load, since each load starts with a full allowance.
uint64_t COOXMLVerifier::GetDigestedBytes() {
  return m_internal->digests.BytesDigested();
}
