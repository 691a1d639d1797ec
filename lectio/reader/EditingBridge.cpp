#include "reader/EditingBridge.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content/ScopedObject.h"
#include "core/GString.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/XRefTable.h"
#include "core/PdfTextString.h"
#include "document/InteractiveForm.h"
#include "document/PdfCatalog.h"
#include "document/PdfDocument.h"
#include "reader/EditingWriter.h"
#include "xml/PdfObjectXml.h"

namespace Lectio {

namespace {

int cipherCode(XRefTable* xref) {
  int permissions = 0, keyLength = 0, version = 0;
  bool ownerOk = false;
  CipherKind cipher = cipherRC4;
  if (!xref->getEncryption(&permissions, &ownerOk, &keyLength, &version, &cipher)) return -1;
  return static_cast<int>(cipher);
}

}  // namespace

int SignatureNumber(PdfDocument* doc) {
  InteractiveForm* form = doc->getCatalog()->getForm();
  if (!form) return 0;
  std::set<std::string> names;
  for (int i = 0; i < form->getNumFields(); ++i) {
    std::unique_ptr<GString> name(form->getField(i)->getFullName()->toUtf8());
    names.emplace(name->cstr(), size_t(name->length()));
  }
  int next = form->getNumFields() + 1;
  while (names.count("Sig" + std::to_string(next))) ++next;
  return next - 1;
}

std::wstring EncryptionText(XRefTable* xref, int* algorithm) {
  *algorithm = -1;
  if (!xref->isEncrypted()) return std::wstring();
  *algorithm = cipherCode(xref);
  PdfObject* trailer = xref->getTrailerDict();
  if (!trailer->isDict()) return std::wstring();
  ScopedObject encrypt, ids;
  trailer->getDict()->lookup("Encrypt", encrypt.out());
  if (!encrypt->isDict()) return std::wstring();
  static const std::wstring kClose = L"</Encrypt>";
  std::wstring text = WriteObjectXml(L"Encrypt", *encrypt.get(), 0, 0, true);
  text.resize(text.size() - kClose.size());
  trailer->getDict()->lookup("ID", ids.out());
  if (ids->isArray() && ids->getArray()->count() > 0) {
    ScopedObject first;
    ids->getArray()->get(0, first.out());
    if (first->isString()) text += WriteObjectXml(L"ID", *first.get(), 0, 0, true);
  }
  return text + kClose;
}

void SendPageTreeToWriter(XRefTable* xref, EditingWriter& writer, const PdfObject& node) {
  std::set<int> seen;
  std::vector<PdfRef> pending;
  if (node.isRef()) pending.push_back(node.getRef());
  // Depth first, in order: kids are pushed in reverse.
  while (!pending.empty()) {
    const PdfRef ref = pending.back();
    pending.pop_back();
    if (!seen.insert(ref.num).second) continue;
    ScopedObject dict, type, kids;
    xref->fetch(ref.num, ref.gen, dict.out());
    if (!dict->isDict()) continue;
    dict->getDict()->lookup("Type", type.out());
    if (!type->isName("Pages")) continue;
    writer.CreatePageTree(WriteObjectXml(L"PageTree", *dict.get(), ref.num, ref.gen, false),
                          ref.num);
    dict->getDict()->lookup("Kids", kids.out());
    if (!kids->isArray()) continue;
    for (int i = kids->getArray()->count() - 1; i >= 0; --i) {
      ScopedObject kid;
      kids->getArray()->getRaw(i, kid.out());
      if (kid->isRef()) pending.push_back(kid->getRef());
    }
  }
}

bool StartEditing(PdfDocument* doc, EditingWriter& writer, const std::wstring& path,
                  const std::wstring& password) {
  XRefTable* xref = doc->getXRef();
  if (!xref) return false;
  ScopedObject catalog, pages;
  xref->fetch(xref->getRootNumber(), xref->getRootGeneration(), catalog.out());
  if (!catalog->isDict()) return false;
  catalog->getDict()->lookupRaw("Pages", pages.out());
  PdfObject* trailer = xref->getTrailerDict();
  ScopedObject root;
  if (trailer->isDict()) trailer->getDict()->lookupRaw("Root", root.out());
  if (pages->isNull() || !root->isRef()) return false;
  const std::wstring catalogText =
      WriteObjectXml(L"Catalog", *catalog.get(), root->getRefNum(), root->getRefGen(), false);
  const int signature = SignatureNumber(doc);
  int algorithm = -1;
  const std::wstring encrypt = EncryptionText(xref, &algorithm);
  if (!writer.EditPdf(path, xref->getLastXRefPosition(), xref->getLastObjectNumber() + 1,
                      catalogText, root->getRefNum(), encrypt, password, algorithm, signature))
    return false;
  SendPageTreeToWriter(xref, writer, *pages.get());
  return true;
}

bool EditPageThrough(PdfDocument* doc, EditingWriter& writer, int page) {
  XRefTable* xref = doc->getXRef();
  if (!xref) return false;
  const std::pair<int, int> ref = writer.GetPageRef(page);
  if (ref.first == 0) return false;
  ScopedObject dict;
  xref->fetch(ref.first, ref.second, dict.out());
  if (!dict->isDict()) return false;
  return writer.EditPage(WriteObjectXml(L"Page", *dict.get(), ref.first, ref.second, false),
                         ref.first);
}

bool CloseEditing(PdfDocument* doc, EditingWriter& writer) {
  XRefTable* xref = doc->getXRef();
  if (!xref) return false;
  const std::wstring trailer = WriteObjectXml(L"Trailer", *xref->getTrailerDict(), 0, 0, false);
  ScopedObject info;
  xref->getDocInfo(info.out());
  const std::wstring infoText =
      info->isDict() ? WriteObjectXml(L"Info", *info.get(), 0, 0, false) : std::wstring();
  return writer.EditClose(trailer, infoText);
}

}  // namespace Lectio
