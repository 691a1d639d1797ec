// Editing an existing file in place: the objects that change are read back from the reader's
// XML at their own numbers, new objects are numbered after the file's, and one incremental
// update goes behind the file's unchanged bytes.
#include "document/Document.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <tessel/FileReplace.h>
#include <win/FileChangeLock.h>

#include "document/Catalog.h"
#include "document/EncryptDict.h"
#include "document/FileId.h"
#include "document/Info.h"
#include "document/Metadata.h"
#include "document/Pages.h"
#include "objects/Encrypt.h"
#include "objects/FileStream.h"
#include "objects/HeldFile.h"
#include "objects/Objects.h"
#include "objects/Xref.h"
#include "xml/ObjectFromXml.h"

namespace Scribo {
namespace {

// Keys of a cross-reference stream's dictionary that a new update must not carry over.
const char* const kXrefStreamKeys[] = {"Length", "Filter", "DecodeParms", "F",     "FFilter",
                                       "FDecodeParms", "DL", "Type",     "Index", "W"};

// Copies the held file's bytes to the start of the stream; false when any read or write failed
// or the file is no longer what the edit read.
bool CopyFileInto(CHeldFile& source, CFileStream& out) {
  std::vector<uint8_t> buffer(1 << 16);
  for (int64_t copied = 0; copied < source.Size();) {
    size_t got = 0;
    if (!source.ReadAt(copied, buffer.data(), buffer.size(), &got) || got == 0) return false;
    out.Write(buffer.data(), got);
    if (out.Failed()) return false;
    copied += int64_t(got);
  }
  return true;
}

// A page text that is a node of the tree: drawing on it would show nowhere.
bool IsTreeNodeText(const CDictObject* page) {
  CObjectBase* type = page->Get("Type");
  return type && type->GetType() == object_type_NAME &&
         std::string(static_cast<CNameObject*>(type)->Get()) == "Pages";
}

}  // namespace

void CDocument::LinkSection(CXref* section) {
  section->SetPrev(m_pLastXref);
  m_pLastXref = section;
}

bool CDocument::IsEditedNumber(uint32_t number) const {
  return std::find(m_vEditedNumbers.begin(), m_vEditedNumbers.end(), number) !=
         m_vEditedNumbers.end();
}

bool CDocument::IsUnreadNode(const CObjectBase* leaf) const {
  return !leaf->IsIndirect() && std::find(m_vUnreadNodes.begin(), m_vUnreadNodes.end(),
                                          leaf->GetObjId()) != m_vUnreadNodes.end();
}

bool CDocument::EditPdf(const std::wstring& path, int64_t previousXref, uint32_t firstFree,
                        const std::wstring& catalogXml, uint32_t catalogNumber,
                        const std::wstring& encryptXml, const std::wstring& password, int cipher,
                        int signatureBase) {
  Close();
  if (path.empty() || previousXref <= 0 || catalogNumber == 0 || catalogNumber >= firstFree)
    return false;
  // Locked before it is read: another instance's in-place change of the file waits for this
  // edit, or this edit for it, instead of one writing over the other unseen.
  auto lock = std::make_shared<KelFileChangeLock>(path, KelFileChangeLock::EKind::File);
  if (!lock->Held()) return false;
  // Held from now on: the update is appended to these bytes, whose objects the reader handed
  // over, never to whatever the path names at the close.
  std::shared_ptr<CHeldFile> source = CHeldFile::Open(path, true);
  if (!source) return false;
  m_pXref = new CXref(this, firstFree);
  m_pXref->SetAddr(previousXref);
  m_pLastXref = m_pXref;
  m_unCompressMode = 15;

  auto* section = new CXref(this, catalogNumber);
  LinkSection(section);
  auto* catalog = new CCatalog(section, catalogXml);
  if (!catalog->IsIndirect()) {
    delete catalog;
    Close();
    return false;
  }
  // A catalog the update could not write as it stands is refused rather than shortened.
  if (!catalog->GetRaw("Pages") || !catalog->ReadWhole()) {
    Close();
    return false;
  }
  m_pCatalog = catalog;
  m_vEditedNumbers.push_back(catalogNumber);
  // The file's form, written in place by the reader, takes the new fields after its own.
  CObjectBase* form = catalog->GetRaw("AcroForm");
  if (form && form->GetType() == object_type_DICT) {
    m_pAcroForm = static_cast<CDictObject*>(form);
    AdoptFieldsResources();
  }

  // A password that does not open the file ends the edit before anything is written.
  if (!encryptXml.empty() && !AdoptEncryption(encryptXml, password, cipher, false)) {
    Close();
    return false;
  }
  m_nSignatureBase = signatureBase;
  m_wsEditPath = path;
  m_pEditSource = std::move(source);
  m_pEditLock = std::move(lock);
  return true;
}

bool CDocument::CreatePageTree(const std::wstring& xml, uint32_t number) {
  if (m_wsEditPath.empty() || number == 0 || number >= m_pXref->GetFirstId()) return false;
  if (IsEditedNumber(number)) return false;
  auto* section = new CXref(this, number);
  auto* node = new CPageTree(section, xml);
  if (!node->IsIndirect() || !node->Kids() || !node->ReadWhole()) {
    if (node->IsIndirect()) m_vUnreadNodes.push_back(number);
    if (!node->IsIndirect()) delete node;
    delete section;
    return false;
  }
  LinkSection(section);
  m_vEditedNumbers.push_back(number);
  if (!m_pPageTree)
    m_pPageTree = node;
  else
    m_pPageTree->ReplaceKid(node);
  return true;
}

CPageTree* CDocument::FindTreeNode(uint32_t number, uint32_t generation) const {
  for (CXref* xref = m_pLastXref; xref; xref = xref->GetPrev()) {
    if (xref->GetFirstId() != number || xref == m_pXref) continue;
    const TXrefEntry* entry = xref->GetEntry(0);
    auto* node = entry ? dynamic_cast<CPageTree*>(entry->obj) : nullptr;
    if (node && node->GetGenNo() == generation) return node;
  }
  return nullptr;
}

CPage* CDocument::EditPage(const std::wstring& xml, uint32_t number) {
  if (m_wsEditPath.empty() || number == 0 || number >= m_pXref->GetFirstId()) return nullptr;
  // The same page again is the page already read; another object at that number is refused.
  for (CXref* xref = m_pLastXref; xref; xref = xref->GetPrev()) {
    if (xref->GetFirstId() != number || xref == m_pXref) continue;
    const TXrefEntry* entry = xref->GetEntry(0);
    auto* page = entry ? dynamic_cast<CPage*>(entry->obj) : nullptr;
    if (page) m_pCurPage = page;
    return page;
  }
  if (IsEditedNumber(number)) return nullptr;
  auto* section = new CXref(this, number);
  auto* page = new CPage(section, this, xml);
  if (!page->IsIndirect()) {  // not in the section, which owns it otherwise
    delete page;
    page = nullptr;
  }
  if (!page || !page->ReadWhole() || IsTreeNodeText(page) || !page->OpenForAdditions(m_pXref)) {
    m_pCurPage = nullptr;
    delete section;
    return nullptr;
  }
  if (m_unCompressMode & COMPRESS_PAGE_CONTENTS) page->SetFilter(STREAM_FILTER_FLATE_DECODE);
  LinkSection(section);
  m_vEditedNumbers.push_back(number);
  m_pCurPage = page;
  return page;
}

bool CDocument::DeletePage(int index) {
  if (m_wsEditPath.empty() || !m_pPageTree) return false;
  CObjectBase* leaf = m_pPageTree->GetObj(index);
  if (!leaf || leaf->IsIndirect() || IsEditedNumber(leaf->GetObjId()) || IsUnreadNode(leaf))
    return false;
  const uint32_t number = leaf->GetObjId();
  const uint32_t generation = leaf->GetGenNo();
  if (number == 0 || number >= m_pXref->GetFirstId()) return false;
  leaf = m_pPageTree->RemovePage(index);
  delete leaf;  // a placeholder of the file's page, owned by the Kids it left
  LinkSection(new CXref(this, number, generation));
  m_vEditedNumbers.push_back(number);
  m_setDeletedPages.emplace(number, generation);
  return true;
}

bool CDocument::EditObject(const std::wstring& xml, uint32_t number) {
  if (m_wsEditPath.empty() || number == 0 || number >= m_pXref->GetFirstId()) return false;
  if (IsEditedNumber(number)) return false;
  CObjectBase* object = NewContainerOfXml(xml);
  auto* section = new CXref(this, number);
  if (!object || !section->Add(object)) {
    delete object;
    delete section;
    return false;
  }
  if (!ReadObjectFromXml(object, xml) || object->GetObjId() != number) {
    delete section;
    return false;
  }
  section->KeepGeneration(object);
  LinkSection(section);
  m_vEditedNumbers.push_back(number);
  return true;
}

CInfoDict* CDocument::MakeEditInfo(CDictObject* trailer, const std::wstring& infoXml,
                                   CXref** section) {
  *section = nullptr;
  CObjectBase* old = trailer->Get("Info");
  const uint32_t number = old ? old->GetObjId() : 0;
  CInfoDict* info = nullptr;
  if (number != 0 && number < m_pXref->GetFirstId() && !IsEditedNumber(number)) {
    *section = new CXref(this, number);
    info = new CInfoDict(*section, infoXml);
    info->SetGenNo(old->GetGenNo());
    (*section)->KeepGeneration(info);
  } else {
    // No Info in the file: a number of the new objects, never one the file uses.
    info = new CInfoDict(m_pXref, infoXml);
  }
  // An Info the update could not carry whole is refused rather than written shortened.
  if (!info->IsIndirect() || !info->ReadWhole()) {
    if (!info->IsIndirect()) delete info;
    delete *section;
    *section = nullptr;
    return nullptr;
  }
  info->SetTime(InfoModaDate);
  const std::string producer = ProducerName();
  // The old Producer becomes the Creator as it stands, text or bytes, however long.
  CObjectBase* previous = info->Get("Producer");
  if (previous && (previous->GetType() == object_type_STRING ||
                   previous->GetType() == object_type_BINARY))
    info->Add("Creator", previous->Copy());
  else
    info->SetInfo(InfoCreator, producer.c_str());
  info->SetInfo(InfoProducer, producer.c_str());
  return info;
}

bool CDocument::AppendEdit(const std::wstring& temporary, bool xrefStream) {
  CFileStream file;
  if (!m_pEditSource || !file.OpenFile(temporary, true) || !CopyFileInto(*m_pEditSource, file))
    return false;
  file.WriteChar('\n');
  CEncrypt* encrypt = m_bEncrypted && m_pEncryptDict ? m_pEncryptDict->GetEncrypt() : nullptr;
  m_pLastXref->WriteToStream(&file, encrypt, xrefStream);
  file.Close();
  if (file.Failed() || (encrypt && encrypt->Failed())) return false;
  return true;
}

bool CDocument::EditClose(const std::wstring& trailerXml, const std::wstring& infoXml) {
  if (m_wsEditPath.empty() || !m_pXref) return false;
  FlushJbig2Global();
  DropDestinationsToDeletedPages();
  CXref* const newObjects = m_pXref;
  CXref* const previousHead = m_pLastXref;

  auto* zero = new CXref(this, 0);
  CDictObject* trailer = zero->GetTrailer();
  if (!ReadObjectFromXml(trailer, trailerXml)) {
    delete zero;
    return false;
  }
  CXref* infoSection = nullptr;
  CInfoDict* info = MakeEditInfo(trailer, infoXml, &infoSection);
  if (!info) {
    delete zero;
    return false;
  }
  if (infoSection) {
    infoSection->SetPrev(previousHead);
    zero->SetPrev(infoSection);
  } else {
    zero->SetPrev(previousHead);
  }
  m_pLastXref = zero;
  m_pInfo = info;
  trailer->Add("Info", info);

  CObjectBase* ids = trailer->Get("ID");
  if (ids && ids->GetType() == object_type_ARRAY) {
    auto* array = static_cast<CArrayObject*>(ids);
    uint8_t id[16];
    if (array->GetCount() == 2 && CreateFileId(info, newObjects, id))
      array->Insert(array->Get(1, false), new CBinaryObject(id, sizeof(id)), true);
  }
  trailer->Remove("XRefStm");
  const bool xrefStream = trailer->Get("Type") != nullptr;
  if (xrefStream) {
    for (const char* key : kXrefStreamKeys) trailer->Remove(key);
  }
  trailer->Remove("Prev");

  m_pXref = zero;
  bool written = false;
  try {
    // The path must still name the file the edit read: a file another program renamed over it
    // or wrote meanwhile is left as it is, and so is a path whose file was removed.
    const NSFile::EFileReplace replaced =
        NSFile::ReplaceFileWith(m_wsEditPath, [&](const std::wstring& temporary) {
          return AppendEdit(temporary, xrefStream) &&
                 SignAll(temporary, m_pLastXref->GetWrittenNextId(), xrefStream) &&
                 m_pEditSource->IsAt(m_wsEditPath);
        });
    written = replaced == NSFile::EFileReplace::Done;
  } catch (const std::exception&) {
    written = false;
  }
  if (!written) {
    // Undone, so the edit can be closed again: the sections made here leave the chain and
    // go (a section deletes the sections before it, so each is cut off first).
    if (infoSection) infoSection->SetPrev(nullptr);
    zero->SetPrev(nullptr);
    delete zero;
    delete infoSection;
    m_pLastXref = previousHead;
    m_pXref = newObjects;
    m_pInfo = nullptr;
    return false;
  }
  m_pFileEncrypt.reset();
  m_pEncryptDict = nullptr;
  m_bEncrypted = false;
  m_bFileProtection = false;
  m_wsEditPath.clear();
  m_pEditSource.reset();
  m_pEditLock.reset();
  return true;
}

}  // namespace Scribo
