/*
 * Builds the document catalog, the structure tree root and page destinations. A catalog is either
 * made new, together with its page tree and, for PDF/A, the extra entries, or filled from XML
 * under the object number it was registered with. Constructors register the object before filling
 * it, and child objects that did not become indirect are deleted instead of linked. A destination
 * starts as a whole-page fit and can be changed to a position and zoom.
 */
#include "document/Catalog.h"

#include "document/Document.h"
#include "document/Info.h"
#include "document/Metadata.h"
#include "document/Pages.h"
#include "objects/Stream.h"
#include "objects/Xref.h"
#include "xml/ObjectFromXml.h"

namespace Scribo {
namespace {

const char* const kPageModes[] = {"UseNone",    "UseOutlines", "UseThumbs",
                                  "FullScreen", "UseOC",       "UseAttachments"};
const char* const kPageLayouts[] = {"SinglePage",     "OneColumn",   "TwoColumnLeft",
                                    "TwoColumnRight", "TwoPageLeft", "TwoPageRight"};

// Embeds the sRGB profile as a compressed stream of three components. If the profile could not
// become an indirect object, the intent is returned without DestOutputProfile.
CDictObject* MakeOutputIntent(CXref* xref) {
  auto* intent = new CDictObject();
  intent->Add("Type", "OutputIntent");
  intent->Add("S", "GTS_PDFA1");
  intent->Add("OutputConditionIdentifier", new CStringObject("sRGB IEC61966-2.1"));
  intent->Add("RegistryName", new CStringObject("http://www.color.org"));
  auto* profile = new CDictObject(xref);
  if (profile->IsIndirect()) {
    profile->Add("N", 3);
    profile->SetFilter(STREAM_FILTER_FLATE_DECODE);
    const std::vector<uint8_t>& icc = SrgbIccProfile();
    profile->GetStream()->Write(icc.data(), icc.size());
    intent->Add("DestOutputProfile", profile);
  } else {
    delete profile;
  }
  return intent;
}

}  // namespace

CCatalog::CCatalog(CXref* xref, const std::wstring& xml) {
  const CXrefRegistration registration(xref, this);
  if (!registration) return;
  // Reading the XML fills this same object and may touch its number, so the number from the
  // registration is put back afterwards.
  const uint32_t number = GetObjId();
  m_bReadWhole = ReadObjectFromXml(this, xml);
  SetObjId(number);
  xref->KeepGeneration(this);
}

CCatalog::CCatalog(CXref* xref) {
  const CXrefRegistration registration(xref, this);
  if (!registration) return;
  Add("Type", "Catalog");
  auto* pages = new CPageTree(xref);
  if (pages->IsIndirect())
    Add("Pages", pages);
  else
    delete pages;
  if (!WritesPDFA(xref)) return;
  auto* markInfo = new CDictObject();
  markInfo->Add("Marked", true);
  Add("MarkInfo", markInfo);
  auto* structure = new CStructureTreeRoot(xref);
  if (structure->IsIndirect())
    Add("StructTreeRoot", structure);
  else
    delete structure;
  auto* intents = new CArrayObject();
  intents->Add(MakeOutputIntent(xref));
  Add("OutputIntents", intents);
}

// Returns null when Pages is missing, is no dictionary, or is a dictionary of another class.
CPageTree* CCatalog::GetPages() const {
  CObjectBase* pages = Get("Pages");
  if (!pages || pages->GetType() != object_type_DICT) return nullptr;
  return dynamic_cast<CPageTree*>(static_cast<CDictObject*>(pages));
}

void CCatalog::SetPageMode(EPageMode mode) {
  // The mode indexes the name table, so a value outside the enum is ignored and PageMode stays as
  // it was.
  if (mode >= PageModeUseNone && mode <= PageModeUseAttachments) Add("PageMode", kPageModes[mode]);
}

void CCatalog::SetPageLayout(EPageLayout layout) {
  if (layout >= PageLayoutSinglePage && layout <= PageLayoutTwoPageRight)
    Add("PageLayout", kPageLayouts[layout]);
}

void CCatalog::AddMetadata(CXref* xref, CInfoDict* info) {
  auto* metadata = new CMetadata(xref, info);
  if (metadata->IsIndirect())
    Add("Metadata", metadata);
  else
    delete metadata;
}

CStructureTreeRoot::CStructureTreeRoot(CXref* xref) {
  const CXrefRegistration registration(xref, this);
  Add("Type", "StructTreeRoot");
}

namespace {

// A page of an edited file that was not read: known only by its number and generation.
bool IsFilePage(const CObjectBase* page) {
  return page && page->GetType() == object_type_UNKNOWN && page->GetObjId() != 0;
}

}  // namespace

CDestination::CDestination(CObjectBase* page, CXref* xref) {
  const CXrefRegistration registration(xref, this);
  // A page that was not read is stored as a reference to a new placeholder with the same number
  // and generation, so the destination does not link the object it was given.
  if (IsFilePage(page)) {
    auto* placeholder = new CObjectBase();
    placeholder->SetRef(page->GetObjId(), page->GetGenNo());
    Add(new CProxyObject(placeholder, true));
  } else {
    Add(page);
  }
  Add("Fit");
}

bool CDestination::IsValid() const {
  if (GetCount() < 2) return false;
  CObjectBase* page = Get(0, true);
  return IsFilePage(page) || (page && page->GetType() == object_type_DICT &&
                              static_cast<CDictObject*>(page)->GetDictType() == dict_type_PAGE);
}

void CDestination::SetXYZ(float left, float top, float zoom) {
  if (!IsValid()) return;
  // A zoom of 0.05 or 40 becomes 0. Everything after the page is then deleted from the end, so
  // [page /Fit] or an earlier /XYZ list ends up with five elements.
  if (zoom < 0.08f || zoom > 32.0f) zoom = 0;
  // The page element stays as it is (it may own the placeholder of a file's page).
  while (GetCount() > 1) delete Remove(GetCount() - 1);
  Add("XYZ");
  Add(left < 0 ? 0.0f : left);
  Add(top < 0 ? 0.0f : top);
  Add(zoom);
}

}  // namespace Scribo
