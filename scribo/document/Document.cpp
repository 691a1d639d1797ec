/*
 * Holds a PDF document in memory and makes the objects that go into it: pages, links, alpha
 * states, patterns, images and fonts. CreateNew clears the old state and then builds the catalog,
 * page tree and Info dictionary in a new section; without a section the calls that make objects
 * return null. Sections own the registered objects, so the document's lists and pointers to them
 * are borrowed and are dropped together in Close. Alpha states and fonts are kept in lists so that
 * an equal request gets the same object.
 */
#include "document/Document.h"

#include <algorithm>
#include <cmath>

#include "document/Annotation.h"
#include "document/Catalog.h"
#include "document/EncryptDict.h"
#include "document/FileId.h"
#include "document/GraphicsState.h"
#include "document/Image.h"
#include "document/Info.h"
#include "document/Jbig2Global.h"
#include "document/Metadata.h"
#include "document/Pages.h"
#include "document/Pattern.h"
#include "fonts/FontCidTrueType.h"
#include "fonts/FontTrueType.h"
#include "fonts/FreeTypeFace.h"
#include "objects/HeldFile.h"
#include "objects/Stream.h"
#include "objects/Xref.h"

#include <pictor/Hatch.h>

namespace Scribo {

CDocument::CDocument() = default;

CDocument::~CDocument() {
  Close();
}

void CDocument::Close() {
  // Images that never became indirect belong to no section and must be deleted here. This has to
  // come before the sections go, because the check reads each image, and a registered one is freed
  // with its section.
  for (CImageDict* image : m_vImages) DeleteUnlessIndirect(image);
  m_vImages.clear();
  m_pJbig2 = nullptr;
  m_vShadings.clear();
  m_mapShadingCells.clear();
  m_nUnindexedShadings = 0;
  m_pAcroForm = nullptr;
  m_pFieldsResources = nullptr;
  m_mapFieldNames.clear();
  m_mapAskedNames.clear();
  m_mapRadioGroups.clear();
  m_vSignatureFields.clear();
  delete m_pLastXref;
  m_pLastXref = nullptr;
  m_pXref = nullptr;
  m_pCatalog = nullptr;
  m_pPageTree = nullptr;
  m_pCurPage = nullptr;
  m_nCurPageNum = -1;
  m_pInfo = nullptr;
  m_unCompressMode = 0;
  m_wsDocumentID.clear();
  m_bXrefStream = false;
  m_pEncryptDict = nullptr;
  m_pFileEncrypt.reset();
  m_bEncrypted = false;
  m_bFileProtection = false;
  m_bProtectionRefused = false;
  m_vSignatures.clear();
  m_nSignatureBase = 0;
  m_wsEditPath.clear();
  m_pEditSource.reset();
  m_pEditLock.reset();
  m_vEditedNumbers.clear();
  m_setDeletedPages.clear();
  m_vUnreadNodes.clear();
  m_vFillAlpha.clear();
  m_vStrokeAlpha.clear();
  std::fill(std::begin(m_sTTFontTag), std::end(m_sTTFontTag), 0);
  // The fonts went with their sections and closed their faces; the library goes last.
  m_vCidFonts.clear();
  m_vTrueTypeFonts.clear();
  m_vOpenFaces.clear();
  m_pFreeType.reset();
}

// Returns false when a needed object could not be registered; what was built so far stays until
// the next Close.
bool CDocument::CreateNew() {
  Close();
  m_pXref = new CXref(this, 0);
  m_pLastXref = m_pXref;

  m_pCatalog = Registered(new CCatalog(m_pXref));
  if (!m_pCatalog) return false;
  m_pCatalog->SetPageMode(PageModeUseNone);
  m_pCatalog->SetPageLayout(PageLayoutOneColumn);
  m_pPageTree = m_pCatalog->GetPages();
  if (!m_pPageTree) return false;

  m_pInfo = Registered(new CInfoDict(m_pXref));
  if (!m_pInfo) return false;
  // The Info entries are set before AddMetadata, because the XMP stream is made from this
  // dictionary.
  m_pInfo->SetTime(InfoCreationDate);
  m_pInfo->SetTime(InfoModaDate);
  const std::string producer = ProducerName();
  m_pInfo->SetInfo(InfoProducer, producer.c_str());
  m_pInfo->SetInfo(InfoCreator, producer.c_str());
  m_pCatalog->AddMetadata(m_pXref, m_pInfo);

  CDictObject* trailer = GetTrailer();
  // The ID is written here only in PDF/A mode and only if none is there. Both halves are the same,
  // as is usual for a file that has not been updated yet.
  if (m_bPDFA && !trailer->Get("ID")) {
    uint8_t id[16];
    if (CreateFileId(m_pInfo, m_pXref, id)) {
      auto* ids = new CArrayObject();
      ids->Add(new CBinaryObject(id, sizeof(id)));
      ids->Add(new CBinaryObject(id, sizeof(id)));
      trailer->Add("ID", ids);
    }
  }
  m_nCurPageNum = -1;
  return true;
}

CDictObject* CDocument::GetTrailer() const {
  return m_pXref ? m_pXref->GetTrailer() : nullptr;
}

CPage* CDocument::AddPage() {
  // A full Kids list of the root would take the page nowhere.
  CArrayObject* kids = m_pPageTree ? m_pPageTree->Kids() : nullptr;
  if (!kids || kids->IsFull() || !m_pXref) return nullptr;
  CPage* page = Registered(new CPage(m_pXref, m_pPageTree, this));
  if (!page) return nullptr;
  m_pPageTree->AddPage(page);
  if (m_unCompressMode & COMPRESS_PAGE_CONTENTS) page->SetFilter(STREAM_FILTER_FLATE_DECODE);
  m_pCurPage = page;
  ++m_nCurPageNum;
  return page;
}

CPage* CDocument::AddPage(int index) {
  if (!m_pPageTree || !m_pXref) return nullptr;
  // The page is made without a parent; InsertPage puts it into the tree at the index.
  CPage* page = Registered(new CPage(m_pXref, nullptr, this));
  if (!page) return nullptr;
  // A page the tree refused stays in its section and is written, but no longer reachable.
  if (!m_pPageTree->InsertPage(index, page)) return nullptr;
  page->KeepOwnLook();
  if (m_unCompressMode & COMPRESS_PAGE_CONTENTS) page->SetFilter(STREAM_FILTER_FLATE_DECODE);
  m_pCurPage = page;
  return page;
}

CPage* CDocument::GetPage(int index) {
  if (!m_pPageTree) return nullptr;
  return dynamic_cast<CPage*>(m_pPageTree->GetPage(index));
}

// Gives object number and generation without needing the page itself to be read. {0, 0} means that
// no leaf was found or that it is an unread node.
std::pair<uint32_t, uint32_t> CDocument::GetPageRef(int index) {
  CObjectBase* leaf = m_pPageTree ? m_pPageTree->GetObj(index) : nullptr;
  if (!leaf || IsUnreadNode(leaf)) return {0, 0};
  return {leaf->GetObjId(), leaf->GetGenNo()};
}

int CDocument::GetPagesCount() const {
  return m_pPageTree ? m_pPageTree->GetCount() : 0;
}

CDestination* CDocument::CreateDestination(int pageIndex) {
  if (!m_pPageTree || pageIndex < 0 || pageIndex >= GetPagesCount()) return nullptr;
  // A page of an edited file that was not read is a valid target by its number.
  CObjectBase* page = m_pPageTree->GetPage(pageIndex);
  if (!page) {
    CObjectBase* leaf = m_pPageTree->GetObj(pageIndex);
    if (leaf && leaf->GetType() == object_type_UNKNOWN && leaf->GetObjId() != 0) page = leaf;
  }
  if (!page) return nullptr;
  return Registered(new CDestination(page, m_pXref));
}

// Registers the link, then adds it to the page. Null means that one of the two steps failed; a
// link refused by the page's list is not deleted here, since its section owns it.
CAnnotation* CDocument::PlaceLink(CPage* page, CAnnotation* annotation) {
  annotation = Registered(annotation);
  if (!annotation) return nullptr;
  // No visible border: a border of width 0.
  annotation->SetBorder(0, 0, 0, 0, 0);
  return page->AddAnnotation(annotation) ? annotation : nullptr;
}

// A page whose annotation list is full gets no link: none is made that no viewer would reach.
CAnnotation* CDocument::CreateLinkAnnot(CPage* page, const TRect& rect, CDestination* destination) {
  if (!page || !m_pXref || !page->CanAddAnnotation()) return nullptr;
  return PlaceLink(page, new CLinkAnnotation(m_pXref, rect, destination));
}

CAnnotation* CDocument::CreateUriLinkAnnot(CPage* page, const TRect& rect, const char* uri) {
  if (!page || !m_pXref || !page->CanAddAnnotation()) return nullptr;
  return PlaceLink(page, new CUriLinkAnnotation(m_pXref, rect, uri));
}

// Finds or makes the graphics state for one alpha value. PDF/A files get null, since PDF/A-1
// allows no transparency. Values are limited to 0 to 1, and the negated comparison also turns NaN
// into 0. After 0.5, a request for 0.5004 gets the same object, while 0.502 makes a new one. Fill
// and stroke have separate lists because each state sets only one of the two.
CExtGrState* CDocument::SharedAlpha(std::vector<CExtGrState*>& list, double alpha, bool fill) {
  if (m_bPDFA || !m_pXref) return nullptr;
  if (!(alpha > 0)) alpha = 0;
  if (!(alpha < 1)) alpha = 1;
  for (CExtGrState* state : list) {
    const double stored = fill ? state->GetFillAlpha() : state->GetStrokeAlpha();
    if (std::fabs(stored - alpha) < 0.001) return state;
  }
  CExtGrState* state = Registered(new CExtGrState(m_pXref));
  if (!state) return nullptr;
  if (fill)
    state->SetFillAlpha(alpha);
  else
    state->SetStrokeAlpha(alpha);
  list.push_back(state);
  return state;
}

CExtGrState* CDocument::GetFillAlpha(double alpha) {
  return SharedAlpha(m_vFillAlpha, alpha, true);
}

CExtGrState* CDocument::GetStrokeAlpha(double alpha) {
  return SharedAlpha(m_vStrokeAlpha, alpha, false);
}

CImageTilePattern* CDocument::CreateImageTilePattern(double width, double height,
                                                     CDictObject* image, const double* matrix,
                                                     int mode, double gapX, double gapY) {
  if (!m_pXref) return nullptr;
  return Registered(new CImageTilePattern(m_pXref, width, height, image, matrix, mode, gapX, gapY));
}

// The image is kept in the list even when registration fails, so that Close can free it; callers
// check IsIndirect before they use it.
CImageDict* CDocument::CreateImage() {
  if (!m_pXref) return nullptr;
  m_vImages.push_back(new CImageDict(m_pXref, this));
  return m_vImages.back();
}

std::shared_ptr<CHeldFile> CDocument::PinPicture(const std::wstring& path) {
  if (!m_pPictureFiles) m_pPictureFiles = std::make_unique<CHeldFiles>();
  return m_pPictureFiles->Pin(path);
}

// Images share one object until it holds more than 4; with 5, the next call flushes it and starts
// another.
CJbig2Global* CDocument::GetJbig2Global() {
  if (!m_pXref) return nullptr;
  if (m_pJbig2 && m_pJbig2->GetImagesCount() > 4) FlushJbig2Global();
  if (!m_pJbig2) m_pJbig2 = Registered(new CJbig2Global(m_pXref));
  return m_pJbig2;
}

void CDocument::FlushJbig2Global() {
  if (m_pJbig2) m_pJbig2->FlushStreams();
  m_pJbig2 = nullptr;
}

// Draws the named hatch as an 8 by 8 picture and tiles it, which gives 8 * 8 * 3 = 192 bytes of
// RGB and 64 of alpha. The mask is added only when one of the alphas is below 255, and not in
// PDF/A mode, where the alphas are ignored.
CImageTilePattern* CDocument::CreateHatchPattern(double width, double height, uint8_t r1,
                                                 uint8_t g1, uint8_t b1, uint8_t alpha1, uint8_t r2,
                                                 uint8_t g2, uint8_t b2, uint8_t alpha2,
                                                 const std::wstring& name) {
  CImageDict* image = CreateImage();
  if (!image) return nullptr;
  const uint8_t first[3] = {r1, g1, b1};
  const uint8_t second[3] = {r2, g2, b2};
  uint8_t rgb[192];
  NSPictor::GetHatchBitmapRGB(name, rgb, first, second);
  image->LoadRaw(rgb, sizeof(rgb), 8, 8);
  if (!image->IsIndirect()) return nullptr;
  if ((alpha1 != 255 || alpha2 != 255) && !m_bPDFA) {
    uint8_t alpha[64];
    NSPictor::GetHatchBitmap(name, alpha, alpha1, alpha2);
    image->LoadSMask(alpha, sizeof(alpha), 8, 8);
  }
  return CreateImageTilePattern(width, height, image, nullptr, 0, 0, 0);
}

namespace {

// The result points into the vector, so it holds only until a font is added or the list is
// cleared.
template <typename T>
const T* FindFont(const std::vector<T>& records, const std::wstring& path, int faceIndex) {
  for (const T& record : records) {
    if (record.faceIndex == faceIndex && record.path == path) return &record;
  }
  return nullptr;
}

}  // namespace

CFontCidTrueType* CDocument::FindCidTrueTypeFont(const std::wstring& path, int faceIndex) const {
  const auto* record = FindFont(m_vCidFonts, path, faceIndex);
  return record ? record->font : nullptr;
}

CFontCidTrueType* CDocument::CreateCidTrueTypeFont(const std::wstring& path, int faceIndex) {
  if (CFontCidTrueType* font = FindCidTrueTypeFont(path, faceIndex)) return font;
  if (!m_pXref) return nullptr;
  CFontCidTrueType* font = Registered(new CFontCidTrueType(m_pXref, this, path, faceIndex));
  if (!font) return nullptr;
  const uint32_t nothing = 0;
  // Glyph 0, the missing-glyph shape in TrueType fonts, is encoded before the font is handed out.
  font->EncodeGID(0, &nothing, 1);
  m_vCidFonts.push_back({path, faceIndex, font});
  return font;
}

CFontTrueType* CDocument::CreateTrueTypeFont(const std::wstring& path, int faceIndex) {
  if (const auto* record = FindFont(m_vTrueTypeFonts, path, faceIndex)) return record->font;
  if (!m_pXref) return nullptr;
  CFontTrueType* font = Registered(new CFontTrueType(m_pXref, this, path, faceIndex));
  if (!font) return nullptr;
  m_vTrueTypeFonts.push_back({path, faceIndex, font});
  return font;
}

// Takes path and face index from the CID font's own record, so both fonts come from the same file.
// A font that is not in the CID list gives null.
CFontTrueType* CDocument::FindTrueTypeFont(CFontCidTrueType* font) {
  for (const auto& record : m_vCidFonts) {
    if (record.font == font) return CreateTrueTypeFont(record.path, record.faceIndex);
  }
  return nullptr;
}

// Keeps at most 30 font faces open, roughly the latest used first. A font in the first 10 places
// stays where it is; one at place 12 is rotated to the front and the 12 before it move back by
// one. A new font goes in front, and when that makes 31, the last one has its face closed and
// leaves the list.
void CDocument::AddFreeTypeFont(CFontCidTrueType* font) {
  constexpr size_t kKeptInPlace = 10;
  constexpr size_t kMaxOpen = 30;
  auto it = std::find(m_vOpenFaces.begin(), m_vOpenFaces.end(), font);
  if (it != m_vOpenFaces.end()) {
    const size_t place = size_t(it - m_vOpenFaces.begin());
    if (place >= kKeptInPlace) std::rotate(m_vOpenFaces.begin(), it, it + 1);
    return;
  }
  m_vOpenFaces.insert(m_vOpenFaces.begin(), font);
  if (m_vOpenFaces.size() > kMaxOpen) {
    for (size_t i = kMaxOpen; i < m_vOpenFaces.size(); ++i) m_vOpenFaces[i]->CloseFontFace();
    m_vOpenFaces.resize(kMaxOpen);
  }
}

FT_LibraryRec_* CDocument::GetFreeTypeLibrary() {
  if (!m_pFreeType) m_pFreeType = std::make_unique<CFreeTypeLibrary>();
  return m_pFreeType->Get();
}

// Returns the next subset tag, counting with the first letter as the fastest: BAAAAA+, CAAAAA+, up
// to ZAAAAA+, then ABAAAA+. The pointer is to the document's own buffer, which the next call
// changes, so a caller that keeps the tag must copy it.
const char* CDocument::GetTTFontTag() {
  if (m_sTTFontTag[0] == 0) {
    std::copy_n("BAAAAA+", 8, m_sTTFontTag);
    return m_sTTFontTag;
  }
  for (int i = 0; i < 6; ++i) {
    if (++m_sTTFontTag[i] <= 'Z') break;
    m_sTTFontTag[i] = 'A';
  }
  return m_sTTFontTag;
}

// A null section, or one without a document, counts as not PDF/A.
bool WritesPDFA(const CXref* xref) {
  return xref && xref->GetDocument() && xref->GetDocument()->IsPDFA();
}

}  // namespace Scribo
