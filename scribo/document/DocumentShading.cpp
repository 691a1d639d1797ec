// CDocument: gradient shadings, shared by equal gradients, and the soft masks that carry
// their alphas (PDF shadings have none).
#include <algorithm>
#include <cmath>
#include <utility>
#include <string>
#include <vector>

#include <pictor/Matrix.h>

#include "document/Document.h"
#include "document/GraphicsState.h"
#include "document/Pages.h"
#include "document/Shading.h"
#include "objects/Stream.h"
#include "objects/Xref.h"

namespace Scribo {
namespace {

bool IsOpaque(const uint8_t* alphas, int count) {
  if (!alphas) return true;
  for (int i = 0; i < count; ++i)
    if (alphas[i] != 255) return false;
  return true;
}

bool SameGeometry(CShading* shading, const double* c, int coordCount) {
  if (coordCount == 4 && shading->GetShadingType() == ShadingAxial)
    return static_cast<CAxialShading*>(shading)->Compare(c[0], c[1], c[2], c[3]);
  if (coordCount == 6 && shading->GetShadingType() == ShadingRadial)
    return static_cast<CRadialShading*>(shading)->Compare(c[0], c[1], c[2], c[3], c[4], c[5]);
  return false;
}

// Shadings within the tolerance of 0.01 of a request lie in its cell of twice that size or
// in a neighbouring one, whatever rounding the division makes.
constexpr double kCell = 0.02;
constexpr int kMaxCoords = 6;

bool Indexable(const double* c, int coordCount) {
  for (int i = 0; i < coordCount; ++i)
    if (!std::isfinite(c[i]) || std::fabs(c[i]) > 1e12) return false;
  return true;
}

// The cells of the coordinates moved by `offsets` (each -1, 0 or 1), as one hash.
uint64_t CellHash(const double* c, int coordCount, const int* offsets) {
  uint64_t hash = 1469598103934665603ull;
  for (int i = 0; i < coordCount; ++i) {
    const int64_t cell = static_cast<int64_t>(std::floor(c[i] / kCell)) + offsets[i];
    hash = (hash ^ static_cast<uint64_t>(cell)) * 1099511628211ull;
  }
  return hash;
}

std::string ShadingKind(int coordCount, const uint8_t* colors, int count) {
  std::string kind(1, static_cast<char>(coordCount));
  kind.append(reinterpret_cast<const char*>(&count), sizeof count);
  kind.append(reinterpret_cast<const char*>(colors), 3 * static_cast<size_t>(count));
  return kind;
}

// A direct Group entry for each parent: transparency in DeviceRGB.
CDictObject* TransparencyGroup() {
  auto* group = new CDictObject();
  group->Add("Type", "Group");
  group->Add("S", "Transparency");
  group->Add("CS", "DeviceRGB");
  return group;
}

struct TBox {
  double left, bottom, right, top;
};

CArrayObject* BoxArray(const TBox& b) {
  auto* box = new CArrayObject();
  box->Add(b.left);
  box->Add(b.bottom);
  box->Add(b.right);
  box->Add(b.top);
  return box;
}

// The page box in the space of the transform in force, where the mask is selected and the
// shape painted: a mask over [0 0 w h] of that space would leave a moved shape unmasked.
// A transform that cannot be inverted paints nothing; the page box then serves.
TBox PageBoxUnderTransform(const CPage* page) {
  const double w = page->GetWidth(), h = page->GetHeight();
  const TBox pageBox{0, 0, w, h};
  const double* m = page->GetGrState()->m_dMatrix;
  if (!Aggplus::CMatrix::Invertible(m[0], m[1], m[2], m[3])) return pageBox;
  const double det = m[0] * m[3] - m[1] * m[2];
  const double inv[6] = {m[3] / det,  -m[1] / det, -m[2] / det,
                         m[0] / det,  (m[2] * m[5] - m[3] * m[4]) / det,
                         (m[1] * m[4] - m[0] * m[5]) / det};
  TBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  const std::pair<double, double> corners[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
  for (const auto& corner : corners) {
    const double x = inv[0] * corner.first + inv[2] * corner.second + inv[4];
    const double y = inv[1] * corner.first + inv[3] * corner.second + inv[5];
    box = {std::min(box.left, x), std::min(box.bottom, y), std::max(box.right, x),
           std::max(box.top, y)};
  }
  const bool finite = std::isfinite(box.left) && std::isfinite(box.bottom) &&
                      std::isfinite(box.right) && std::isfinite(box.top);
  return finite ? box : pageBox;
}

}  // namespace

CShading* CDocument::CachedShading(const double* c, int coordCount, const uint8_t* colors,
                                   const double* positions, int count) {
  if (!m_pXref || !colors || !positions || count < 2) return nullptr;
  const std::string kind = ShadingKind(coordCount, colors, count);
  if (CShading* found = FindShading(c, coordCount, colors, positions, count, kind)) return found;
  CShading* shading = coordCount == 4
                          ? static_cast<CShading*>(new CAxialShading(m_pXref, c[0], c[1], c[2], c[3]))
                          : new CRadialShading(m_pXref, c[0], c[1], c[2], c[3], c[4], c[5]);
  shading = Registered(shading);
  if (!shading) return nullptr;
  shading->SetRgbColors(colors, positions, count);
  shading->SetExtend(true, true);
  if (Indexable(c, coordCount)) {
    const int here[kMaxCoords] = {};
    m_mapShadingCells[kind].emplace(CellHash(c, coordCount, here), m_vShadings.size());
  } else {
    ++m_nUnindexedShadings;
  }
  m_vShadings.push_back(shading);
  return shading;
}

// The first shading in creation order that matches; coordinates that cannot be put in cells
// are compared with every shading, as are the shadings made from such coordinates.
CShading* CDocument::FindShading(const double* c, int coordCount, const uint8_t* colors,
                                 const double* positions, int count,
                                 const std::string& kind) const {
  auto matches = [&](size_t i) {
    CShading* shading = m_vShadings[i];
    return SameGeometry(shading, c, coordCount) &&
           shading->CompareColors(colors, positions, count, true) &&
           shading->CompareExtend(true, true);
  };
  const auto group = m_mapShadingCells.find(kind);
  size_t indexed = 0;
  if (group != m_mapShadingCells.end()) indexed = group->second.size();
  if (!Indexable(c, coordCount) || m_nUnindexedShadings > 0) {
    for (size_t i = 0; i < m_vShadings.size(); ++i)
      if (matches(i)) return m_vShadings[i];
    return nullptr;
  }
  if (!indexed) return nullptr;
  size_t best = m_vShadings.size();
  int offsets[kMaxCoords] = {};
  int combinations = 1;
  for (int i = 0; i < coordCount; ++i) combinations *= 3;
  for (int n = 0; n < combinations; ++n) {
    for (int i = 0, rest = n; i < coordCount; ++i, rest /= 3) offsets[i] = rest % 3 - 1;
    const auto range = group->second.equal_range(CellHash(c, coordCount, offsets));
    for (auto it = range.first; it != range.second; ++it)
      if (it->second < best && matches(it->second)) best = it->second;
  }
  return best < m_vShadings.size() ? m_vShadings[best] : nullptr;
}

CShading* CDocument::CreateAxialShading(double x0, double y0, double x1, double y1,
                                        const uint8_t* colors, const double* positions,
                                        int count) {
  const double c[4] = {x0, y0, x1, y1};
  return CachedShading(c, 4, colors, positions, count);
}

CShading* CDocument::CreateRadialShading(double x0, double y0, double r0, double x1, double y1,
                                         double r1, const uint8_t* colors,
                                         const double* positions, int count) {
  const double c[6] = {x0, y0, r0, x1, y1, r1};
  return CachedShading(c, 6, colors, positions, count);
}

CShading* CDocument::CreateLinearGradientShading(CPage* page, double x0, double y0, double x1,
                                                 double y1, const uint8_t* colors,
                                                 const uint8_t* alphas, const double* positions,
                                                 int count, CExtGrState** softMask) {
  const double c[4] = {x0, y0, x1, y1};
  return CreateShading(page, c, 4, colors, alphas, positions, count, softMask);
}

CShading* CDocument::CreateRadialGradientShading(CPage* page, double x0, double y0, double r0,
                                                 double x1, double y1, double r1,
                                                 const uint8_t* colors, const uint8_t* alphas,
                                                 const double* positions, int count,
                                                 CExtGrState** softMask) {
  const double c[6] = {x0, y0, r0, x1, y1, r1};
  return CreateShading(page, c, 6, colors, alphas, positions, count, softMask);
}

CShading* CDocument::CreateShading(CPage* page, const double* coords, int coordCount,
                                   const uint8_t* colors, const uint8_t* alphas,
                                   const double* positions, int count, CExtGrState** softMask) {
  if (softMask) *softMask = nullptr;
  CShading* shading = CachedShading(coords, coordCount, colors, positions, count);
  // PDF/A has no soft masks: the colours are painted opaque.
  if (!shading || IsOpaque(alphas, count) || !page || m_bPDFA) return shading;
  std::vector<uint8_t> grey;
  for (int i = 0; i < count; ++i) grey.insert(grey.end(), 3, alphas[i]);
  CShading* greyShading = CachedShading(coords, coordCount, grey.data(), positions, count);
  if (!greyShading) return shading;
  CExtGrState* state = CreateSoftMaskState(page, greyShading);
  if (softMask) *softMask = state;
  return shading;
}

// The mask is a form that paints the grey shading of the alphas over the whole page box;
// its luminosity becomes the alpha of what the page paints while the state is selected.
CExtGrState* CDocument::CreateSoftMaskState(CPage* page, CShading* grey) {
  page->Add("Group", TransparencyGroup());
  const TBox box = PageBoxUnderTransform(page);
  auto* form = Registered(new CDictObject(m_pXref));
  if (!form) return nullptr;
  form->Add("Type", "XObject");
  form->Add("Subtype", "Form");
  form->Add("BBox", BoxArray(box));
  form->Add("Group", TransparencyGroup());
  auto* shadings = new CDictObject();
  shadings->Add("S1", grey);
  auto* resources = new CDictObject();
  resources->Add("Shading", shadings);
  form->Add("Resources", resources);
  CStream* content = form->GetStream();
  content->WriteReal(box.left);
  content->WriteChar(' ');
  content->WriteReal(box.bottom);
  content->WriteChar(' ');
  content->WriteReal(box.right - box.left);
  content->WriteChar(' ');
  content->WriteReal(box.top - box.bottom);
  // "n" ends the clipping path, as every path must end in a painting operator.
  content->WriteStr(" re\nW\nn\n/S1 sh\n");
  if (m_unCompressMode & COMPRESS_PAGE_CONTENTS) form->SetFilter(STREAM_FILTER_FLATE_DECODE);

  auto* mask = new CDictObject();
  if (!m_pXref->Add(mask)) {
    delete mask;
    return nullptr;
  }
  mask->Add("Type", "Mask");
  mask->Add("S", "Luminosity");
  mask->Add("G", form);
  CExtGrState* state = Registered(new CExtGrState(m_pXref));
  if (!state) return nullptr;
  state->Add("BM", "Normal");
  state->Add("ca", 1);
  state->Add("SMask", mask);
  return state;
}

}  // namespace Scribo
