#include "reader/EditingBridge.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <tessel/StringExt.h>

#include "content/ScopedObject.h"
#include "core/GString.h"
#include "core/Memory.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/XRefTable.h"
#include "core/PdfTextString.h"
#include "document/InteractiveForm.h"
#include "document/PdfCatalog.h"
#include "document/PdfDocument.h"
#include "reader/DeletedPageLeads.h"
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

namespace {

enum class KidKind { Page, Node, Skipped };

// A dictionary the reader's numbering walks as a node of the page tree, never a page.
bool IsTreeNode(const PdfObject& dict) {
  ScopedObject type, kids;
  return dict.isDict() && dict.getDict()->lookup("Type", type.out())->isName("Pages") &&
         dict.getDict()->lookup("Kids", kids.out())->isArray();
}

// What a Kids entry is to the reader's page numbering: a page (any dictionary without
// Kids, or an entry the writer keeps as one), a node to walk the first time it is met, or
// nothing (a dangling reference, an object that is no dictionary, a node met before: a
// reference back up the tree).
KidKind ClassifyKid(XRefTable* xref, const PdfObject& kid, std::set<std::pair<int, int>>* seen) {
  if (!kid.isRef()) return KidKind::Page;
  ScopedObject dict;
  xref->fetch(kid.getRefNum(), kid.getRefGen(), dict.out());
  if (!dict->isDict()) return KidKind::Skipped;
  if (!IsTreeNode(*dict.get())) return KidKind::Page;
  return seen->insert({kid.getRefNum(), kid.getRefGen()}).second ? KidKind::Node
                                                                   : KidKind::Skipped;
}

// The dictionary with key's value replaced by `value` (taken; none drops the key, a key
// the dictionary lacks is added), the other entries shared.
void ReplaceEntry(const PdfObject& dict, const char* key, PdfObject* value, XRefTable* xref,
                  PdfObject* out) {
  out->initDict(xref);
  const PdfDict* from = dict.getDict();
  for (int i = 0; i < from->count(); ++i) {
    PdfObject entry;
    if (std::strcmp(from->getKey(i), key) == 0) {
      if (value->isNone()) continue;
      entry = *value;
      *value = PdfObject();
    } else {
      from->getValueRaw(i, &entry);
    }
    out->getDict()->add(copyCString(from->getKey(i)), &entry);
  }
  if (!value->isNone()) {  // the key was not there
    out->getDict()->add(copyCString(key), value);
    *value = PdfObject();
  }
  value->free();
}

void ReplaceKids(const PdfObject& node, PdfObject* kids, XRefTable* xref, PdfObject* out) {
  ReplaceEntry(node, "Kids", kids, xref, out);
}

}  // namespace

namespace {

// One node of the walk: which of its Kids entries stay, the pages among them, the node
// that reached it (-1 for the top) and the leaves below it once counted.
struct TWalkedNode {
  PdfRef ref;
  int parent = -1;
  std::vector<bool> kept;
  bool skipped = false;
  int leaves = 0;
};

// Depth first, in order (kids are pushed in reverse), each node once: the order in which
// nodes reach the writer. A node always comes after the node that reached it.
std::vector<TWalkedNode> WalkPageTree(XRefTable* xref, PdfRef top) {
  std::set<std::pair<int, int>> seen{{top.num, top.gen}};
  std::vector<TWalkedNode> walked;
  std::vector<std::pair<PdfRef, int>> pending{{top, -1}};
  while (!pending.empty()) {
    TWalkedNode node;
    node.ref = pending.back().first;
    node.parent = pending.back().second;
    pending.pop_back();
    ScopedObject dict, type, kids;
    xref->fetch(node.ref.num, node.ref.gen, dict.out());
    if (!dict->isDict() || !dict->getDict()->lookup("Type", type.out())->isName("Pages")) continue;
    const int index = static_cast<int>(walked.size());
    std::vector<PdfRef> nodes;
    if (dict->getDict()->lookup("Kids", kids.out())->isArray()) {
      for (int i = 0; i < kids->getArray()->count(); ++i) {
        ScopedObject kid;
        kids->getArray()->getRaw(i, kid.out());
        const KidKind kind = ClassifyKid(xref, *kid.get(), &seen);
        node.kept.push_back(kind != KidKind::Skipped);
        node.skipped = node.skipped || kind == KidKind::Skipped;
        if (kind == KidKind::Node) nodes.push_back(kid->getRef());
        if (kind == KidKind::Page) ++node.leaves;
      }
    }
    walked.push_back(std::move(node));
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) pending.push_back({*it, index});
  }
  // Children come after their parents: adding up backwards counts each subtree whole.
  for (size_t i = walked.size(); i-- > 1;)
    if (walked[i].parent >= 0) walked[size_t(walked[i].parent)].leaves += walked[i].leaves;
  return walked;
}

// The node as the writer gets it: Kids without the skipped entries, Count the leaves the
// writer will number (a Count that also counted skipped entries would name pages that no
// walk finds).
void NodeForWriter(XRefTable* xref, const PdfObject& dict, const TWalkedNode& node,
                   PdfObject* out) {
  ScopedObject kids, count, withKids;
  dict.getDict()->lookup("Kids", kids.out());
  const bool hasKids = kids->isArray();
  if (hasKids && node.skipped) {
    ScopedObject kept;
    kept.out()->initArray(xref);
    for (int i = 0; i < kids->getArray()->count(); ++i) {
      if (!node.kept[size_t(i)]) continue;
      PdfObject kid;
      kids->getArray()->getRaw(i, &kid);
      kept->getArray()->add(&kid);
    }
    PdfObject taken = kept.release();
    ReplaceKids(dict, &taken, xref, withKids.out());
  } else {
    dict.copy(withKids.out());
  }
  // A Count held by reference is sent as a number: the writer counts with it.
  const bool counted = dict.getDict()->lookupRaw("Count", count.out())->isInt() &&
                       count->getInt() == node.leaves;
  if (!hasKids || counted) {
    *out = withKids.release();
    return;
  }
  PdfObject leaves;
  leaves.initInt(node.leaves);
  ReplaceEntry(*withKids.get(), "Count", &leaves, xref, out);
}

}  // namespace

// The writer counts every Kids entry that is not a node it was sent as a page: entries
// the reader's numbering skips are left out of the node texts (and so out of the update's
// nodes), and both sides number the pages alike.
void SendPageTreeToWriter(XRefTable* xref, EditingWriter& writer, const PdfObject& node) {
  if (!node.isRef()) return;
  for (const TWalkedNode& walked : WalkPageTree(xref, node.getRef())) {
    ScopedObject dict, sent;
    xref->fetch(walked.ref.num, walked.ref.gen, dict.out());
    NodeForWriter(xref, *dict.get(), walked, sent.out());
    writer.CreatePageTree(
        WriteObjectXml(L"PageTree", *sent.get(), walked.ref.num, walked.ref.gen, false),
        walked.ref.num);
  }
}

namespace {

// PDF's own bound on object numbers: a reference above it never meets a new object.
constexpr int kMaxObjectNumber = 8388607;
constexpr int kMaxNesting = 100;

void RaiseToReferences(const PdfObject& value, int depth, int* highest);

void RaiseToDictReferences(const PdfDict* dict, int depth, int* highest) {
  for (int i = 0; dict && i < dict->count(); ++i) {
    ScopedObject item;
    dict->getValueRaw(i, item.out());
    RaiseToReferences(*item.get(), depth + 1, highest);
  }
}

void RaiseToReferences(const PdfObject& value, int depth, int* highest) {
  if (depth > kMaxNesting) return;
  if (value.isRef()) {
    if (value.getRefNum() <= kMaxObjectNumber) *highest = std::max(*highest, value.getRefNum());
  } else if (value.isArray()) {
    for (int i = 0; i < value.getArray()->count(); ++i) {
      ScopedObject item;
      value.getArray()->getRaw(i, item.out());
      RaiseToReferences(*item.get(), depth + 1, highest);
    }
  } else if (value.isDict()) {
    RaiseToDictReferences(value.getDict(), depth, highest);
  } else if (value.isStream()) {
    RaiseToDictReferences(value.getStream()->getDict(), depth, highest);
  }
}

}  // namespace

int FirstNewObjectNumber(XRefTable* xref) {
  int highest = xref->getLastObjectNumber();
  ForEachFileObject(xref, [&highest](int, int, const PdfObject& object) {
    RaiseToReferences(object, 0, &highest);
  });
  RaiseToReferences(*xref->getTrailerDict(), 0, &highest);
  return highest + 1;
}

// The names of the form's root fields (Fields' T values) to the writer: its new fields take
// other names.
void ReserveRootFieldNames(PdfDocument* doc, EditingWriter& writer) {
  InteractiveForm* form = doc->getCatalog()->getForm();
  if (!form || !form->getAcroForm()) return;
  ScopedObject fields;
  form->getAcroForm()->lookup("Fields", fields.out());
  if (!fields->isArray()) return;
  for (int i = 0; i < fields->getArray()->count(); ++i) {
    ScopedObject field, name;
    fields->getArray()->get(i, field.out());
    if (!field->isDict() || !field->getDict()->lookup("T", name.out())->isString()) continue;
    const PdfTextString text(name->getString());
    const std::unique_ptr<GString> utf8(text.toUtf8());
    writer.ReserveFieldName(
        NSStringExt::Utf8ToWide(std::string(utf8->cstr(), size_t(utf8->length()))));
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
  if (!writer.EditPdf(path, xref->getLastXRefPosition(), FirstNewObjectNumber(xref),
                      catalogText, root->getRefNum(), encrypt, password, algorithm, signature))
    return false;
  ReserveRootFieldNames(doc, writer);
  SendPageTreeToWriter(xref, writer, *pages.get());
  return true;
}

bool DeletePageThrough(EditingWriter& writer, int page, std::set<std::pair<int, int>>* deleted) {
  const std::pair<int, int> ref = writer.GetPageRef(page);
  if (!writer.DeletePage(page)) return false;
  if (ref.first != 0) deleted->insert(ref);
  return true;
}

bool EditPageThrough(PdfDocument* doc, EditingWriter& writer, int page) {
  XRefTable* xref = doc->getXRef();
  if (!xref) return false;
  const std::pair<int, int> ref = writer.GetPageRef(page);
  if (ref.first == 0) return false;
  ScopedObject dict;
  xref->fetch(ref.first, ref.second, dict.out());
  // A node is no page to draw on, whatever index the writer gave it.
  if (!dict->isDict() || IsTreeNode(*dict.get())) return false;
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
