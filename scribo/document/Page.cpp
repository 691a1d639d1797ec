#include "document/Pages.h"

#include <algorithm>

#include "document/Document.h"
#include "document/GraphicsState.h"
#include "document/Resources.h"
#include "objects/Stream.h"
#include "objects/Xref.h"
#include "xml/ObjectFromXml.h"

namespace Scribo {
namespace {

constexpr double kDefaultWidth = 595.276;
constexpr double kDefaultHeight = 841.89;
// A file's page without a box anywhere up its tree is US Letter to the reader and to mutool.
constexpr double kFileDefaultWidth = 612;
constexpr double kFileDefaultHeight = 792;
constexpr double kMinPageSide = 1;
constexpr double kMaxPageSide = 14400;
// Bounded walks up the tree: a damaged tree whose Parent links loop must not hang the writer.
constexpr int kMaxAncestors = 1024;

bool IsNumber(const CObjectBase* object) {
  return object &&
         (object->GetType() == object_type_NUMBER || object->GetType() == object_type_REAL);
}

double NumberValue(CObjectBase* object) {
  if (!object) return 0;
  if (object->GetType() == object_type_NUMBER) return static_cast<CNumberObject*>(object)->Get();
  if (object->GetType() == object_type_REAL) return static_cast<CRealObject*>(object)->Get();
  return 0;
}

size_t KeysOf(CDictObject* resources, const char* category) {
  CObjectBase* sub = resources->Get(category);
  return sub && sub->GetType() == object_type_DICT ? static_cast<CDictObject*>(sub)->GetSize() : 0;
}

// A content stream of a page. Written as the page's current stream, its bytes are followed in
// the file by the operators that close what the drawing left open, while the page itself stays
// open: a save in the middle of drawing leaves the clips, saved states and text object in
// force for what is drawn after it.
class CContentStream : public CDictObject {
 public:
  CContentStream(CXref* xref, const CPage* page) : CDictObject(xref), m_pPage(page) {}
  void BeforeWrite() override {
    if (!GetStream() || GetStream()->GetType() != stream_type_MEMORY) return;
    auto* body = static_cast<CMemoryStream*>(GetStream());
    m_nLiveSize = static_cast<size_t>(body->Size());
    m_bClosed = m_pPage->GetStream() == body;
    if (m_bClosed) body->WriteStr(m_pPage->ClosingOperators());
  }
  void AfterStreamWrite() override {
    if (!m_bClosed) return;
    static_cast<CMemoryStream*>(GetStream())->Truncate(m_nLiveSize);
    m_bClosed = false;
  }

 private:
  const CPage* m_pPage;
  size_t m_nLiveSize = 0;
  bool m_bClosed = false;
};

}  // namespace

CPage::CPage(CXref* xref, CPageTree* parent, CDocument* document)
    : m_pXref(xref), m_pDocument(document) {
  const CXrefRegistration registration(xref, this);
  m_pGrState = new CGrState(nullptr);
  Add("Contents", new CArrayObject());
  AddContents(xref);
  if (parent) Add("Parent", parent);
  Add("MediaBox", CArrayObject::CreateBox(0, 0, kDefaultWidth, kDefaultHeight));
  Add("Type", "Page");
  auto* resources = new CDictObject();
  AddProcSet(resources);
  Add("Resources", resources);
}

CPage::CPage(CXref* xref, CDocument* document, const std::wstring& xml)
    : m_pXref(xref), m_pDocument(document) {
  m_pGrState = new CGrState(nullptr);
  const CXrefRegistration registration(xref, this);
  if (!registration) return;
  const uint32_t number = GetObjId();
  m_bReadWhole = ReadObjectFromXml(this, xml);
  SetObjId(number);
  xref->KeepGeneration(this);
  DropMistypedInherited();
  NormaliseMediaBox();
  NormaliseRotate();
  NormaliseResources();
}

CDictObject* CPage::ParentOf(const CDictObject* dict) const {
  CObjectBase* parent = dict->Get("Parent");
  if (!parent) return nullptr;
  if (parent->GetType() == object_type_DICT) return static_cast<CDictObject*>(parent);
  // A placeholder of the file's node: the node itself when the tree was rebuilt from text.
  if (parent->GetType() == object_type_UNKNOWN && m_pDocument)
    return m_pDocument->FindTreeNode(parent->GetObjId(), parent->GetGenNo());
  return nullptr;
}

CObjectBase* CPage::Inherited(const char* key) const {
  const CDictObject* node = this;
  for (int depth = 0; node && depth < kMaxAncestors; ++depth) {
    if (CObjectBase* value = node->Get(key)) return value;
    node = ParentOf(node);
  }
  return nullptr;
}

// An inheritable entry of the wrong type counts as absent, as the reader takes it: the page
// shows what it inherits, so the edit must neither keep the entry hiding that value nor name
// new resources over the inherited ones the old drawing uses. A placeholder is kept.
void CPage::DropMistypedInherited() {
  static const struct {
    const char* key;
    int type;
  } kEntries[] = {{"Resources", object_type_DICT},
                  {"MediaBox", object_type_ARRAY},
                  {"Rotate", object_type_NUMBER}};
  for (const auto& entry : kEntries) {
    const CObjectBase* value = Get(entry.key);
    if (value && value->GetType() != entry.type && value->GetType() != object_type_UNKNOWN)
      Remove(entry.key);
  }
}

// The page's own box, or the one it inherits, as four reals; the default box for what
// cannot be read (a reference to an object of the file, or no box at all).
void CPage::NormaliseMediaBox() {
  double box[4] = {0, 0, kFileDefaultWidth, kFileDefaultHeight};
  CObjectBase* media = Inherited("MediaBox");
  if (media && media->GetType() == object_type_ARRAY) {
    auto* array = static_cast<CArrayObject*>(media);
    for (size_t i = 0; i < 4; ++i) {
      CObjectBase* element = array->Get(i);
      if (IsNumber(element)) box[i] = NumberValue(element);
    }
  }
  Add("MediaBox", CArrayObject::CreateBox(box[0], box[1], box[2], box[3]));
}

// An inherited rotation is stored on the page, so that turning the page adds to it.
void CPage::NormaliseRotate() {
  CObjectBase* rotate = Inherited("Rotate");
  if (rotate && rotate->GetType() == object_type_NUMBER)
    Add("Rotate", static_cast<int32_t>(static_cast<CNumberObject*>(rotate)->Get() % 360));
}

void CPage::NormaliseResources() {
  CDictObject* resources = FindResources();
  if (!resources) {
    Add("Resources", new CDictObject());
    return;
  }
  m_nExtGStatesCount = static_cast<int>(KeysOf(resources, "ExtGState"));
  m_nXObjectsCount = static_cast<int>(KeysOf(resources, "XObject"));
  m_nShadingsCount = static_cast<int>(KeysOf(resources, "Shading"));
  m_nPatternsCount = static_cast<int>(KeysOf(resources, "Pattern"));
}

bool CPage::OpenForAdditions(CXref* newObjects) {
  CObjectBase* old = GetRaw("Contents");
  if (!old || old->GetType() != object_type_ARRAY) {
    auto* contents = new CArrayObject();
    // A single stream is always a reference; its placeholder is copied, as the old value goes.
    if (old && old->GetType() == object_type_PROXY) {
      const CObjectBase* target = static_cast<CProxyObject*>(old)->Get();
      auto* placeholder = new CObjectBase();
      placeholder->SetRef(target->GetObjId(), target->GetGenNo());
      contents->Add(new CProxyObject(placeholder, true));
    }
    Add("Contents", contents);
  }
  m_pXref = newObjects;
  return AddContents(newObjects) != nullptr;
}

CPage::~CPage() {
  while (m_pGrState) {
    CGrState* parent = m_pGrState->m_pPrev;
    delete m_pGrState;
    m_pGrState = parent;
  }
}

CArrayObject* CPage::Contents() const {
  CObjectBase* contents = Get("Contents");
  return contents && contents->GetType() == object_type_ARRAY ? static_cast<CArrayObject*>(contents)
                                                              : nullptr;
}

CStream* CPage::AddContents(CXref* xref) {
  CArrayObject* contents = Contents();
  if (!contents || !xref) return nullptr;
  auto* stream = new CContentStream(xref, this);
  if (!stream->IsIndirect()) {
    delete stream;
    return nullptr;
  }
  contents->Add(stream);
  m_pStream = stream->GetStream();
  return m_pStream;
}

void CPage::SetFilter(uint32_t filter) {
  CArrayObject* contents = Contents();
  if (!contents) return;
  for (size_t i = 0; i < contents->GetCount(); ++i) {
    CObjectBase* element = contents->Get(i, true);
    if (element && element->GetType() == object_type_DICT)
      static_cast<CDictObject*>(element)->SetFilter(filter);
  }
}

void CPage::KeepOwnLook() {
  m_bOwnLook = true;
  if (!Get("Rotate") && Inherited("Rotate")) Add("Rotate", 0);
}

void CPage::BeforeWrite() {
  if (m_bOwnLook && !Get("CropBox") && Inherited("CropBox")) {
    double box[4];
    GetMediaBox(box);
    Add("CropBox", CArrayObject::CreateBox(box[0], box[1], box[2], box[3]));
  }
}

std::string CPage::ClosingOperators() const {
  std::string closing = m_nMode == 2 ? "n\n" : m_nMode == 3 ? "ET\n" : "";
  for (const CGrState* state = m_pGrState; state && state->m_pPrev; state = state->m_pPrev)
    closing += "Q\n";
  return closing;
}

bool CPage::AddAnnotation(CDictObject* annotation) {
  if (!annotation || !CanAddAnnotation()) return false;
  CObjectBase* annots = Get("Annots");
  if (!annots || annots->GetType() == object_type_NULL) {
    annots = new CArrayObject();
    Add("Annots", annots);
  }
  static_cast<CArrayObject*>(annots)->Add(annotation);
  return true;
}

bool CanListAnnotation(const CDictObject* page) {
  CObjectBase* annots = page->Get("Annots");
  if (!annots || annots->GetType() == object_type_NULL) return true;
  return annots->GetType() == object_type_ARRAY && !static_cast<CArrayObject*>(annots)->IsFull();
}

void CPage::GetMediaBox(double box[4]) const {
  CObjectBase* media = Get("MediaBox");
  for (int i = 0; i < 4; ++i) {
    box[i] = media && media->GetType() == object_type_ARRAY
                 ? NumberValue(static_cast<CArrayObject*>(media)->Get(i))
                 : 0;
  }
}

double CPage::GetWidth() const {
  double box[4];
  GetMediaBox(box);
  return box[2];
}

double CPage::GetHeight() const {
  double box[4];
  GetMediaBox(box);
  return box[3];
}

void CPage::SetMediaBoxSide(size_t index, double value) {
  CObjectBase* media = Get("MediaBox");
  if (!media || media->GetType() != object_type_ARRAY) return;
  CObjectBase* element = static_cast<CArrayObject*>(media)->Get(index);
  if (element && element->GetType() == object_type_REAL)
    static_cast<CRealObject*>(element)->Set(std::clamp(value, kMinPageSide, kMaxPageSide));
}

void CPage::SetWidth(double value) {
  SetMediaBoxSide(2, value);
}

void CPage::SetHeight(double value) {
  SetMediaBoxSide(3, value);
}

int CPage::GetRotate() const {
  CObjectBase* rotate = Get("Rotate");
  return rotate && rotate->GetType() == object_type_NUMBER
             ? static_cast<CNumberObject*>(rotate)->Get()
             : 0;
}

void CPage::SetRotate(int angle) {
  if (angle <= 0 || angle % 90 != 0) return;
  CObjectBase* rotate = Get("Rotate");
  if (rotate && rotate->GetType() == object_type_NUMBER) {
    auto* number = static_cast<CNumberObject*>(rotate);
    number->Set(static_cast<int32_t>((static_cast<int64_t>(angle) + number->Get()) % 360));
  } else {
    Add("Rotate", static_cast<int32_t>(angle % 360));
  }
}

void CPage::GrSave() {
  m_pGrState = new CGrState(m_pGrState);
  if (m_pStream) m_pStream->WriteStr("q\n");
}

void CPage::GrRestore() {
  if (!m_pGrState || !m_pGrState->m_pPrev) return;
  CGrState* parent = m_pGrState->m_pPrev;
  delete m_pGrState;
  m_pGrState = parent;
  if (m_pStream) m_pStream->WriteStr("Q\n");
}

void CPage::SetExtGrState(CExtGrState* state) {
  const char* name = GetExtGrStateName(state);
  if (!name || !m_pStream) return;
  m_pStream->WriteEscapeName(name);
  m_pStream->WriteStr(" gs\n");
}

void CPage::SetFillAlpha(unsigned char alpha) {
  if (!m_pDocument) return;
  if (CExtGrState* state = m_pDocument->GetFillAlpha(alpha / 255.0)) SetExtGrState(state);
}

void CPage::SetStrokeAlpha(unsigned char alpha) {
  if (!m_pDocument) return;
  if (CExtGrState* state = m_pDocument->GetStrokeAlpha(alpha / 255.0)) SetExtGrState(state);
}

CDictObject* CPage::FindResources() const {
  CObjectBase* resources = Inherited("Resources");
  return resources && resources->GetType() == object_type_DICT
             ? static_cast<CDictObject*>(resources)
             : nullptr;
}

const char* CPage::GetFontName(CObjectBase* font) {
  return NameResource(FindResources(), "Font", "F", m_nFontsCount, font);
}

const char* CPage::GetExtGrStateName(CObjectBase* state) {
  return NameResource(FindResources(), "ExtGState", "E", m_nExtGStatesCount, state);
}

const char* CPage::GetXObjectName(CObjectBase* xobject) {
  return NameResource(FindResources(), "XObject", "X", m_nXObjectsCount, xobject);
}

const char* CPage::GetShadingName(CObjectBase* shading) {
  return NameResource(FindResources(), "Shading", "S", m_nShadingsCount, shading);
}

const char* CPage::GetPatternName(CObjectBase* pattern) {
  return NameResource(FindResources(), "Pattern", "P", m_nPatternsCount, pattern);
}

}  // namespace Scribo
