// CDocument: gradient shadings, shared by equal gradients, and the soft masks that carry
// their alphas (PDF shadings have none).
#include <string>
#include <vector>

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

// A direct Group entry for each parent: transparency in DeviceRGB.
CDictObject* TransparencyGroup() {
  auto* group = new CDictObject();
  group->Add("Type", "Group");
  group->Add("S", "Transparency");
  group->Add("CS", "DeviceRGB");
  return group;
}

CArrayObject* Box(double width, double height) {
  auto* box = new CArrayObject();
  box->Add(0);
  box->Add(0);
  box->Add(width);
  box->Add(height);
  return box;
}

}  // namespace

CShading* CDocument::CachedShading(const double* c, int coordCount, const uint8_t* colors,
                                   const double* positions, int count) {
  if (!m_pXref || !colors || !positions || count < 2) return nullptr;
  for (CShading* shading : m_vShadings) {
    if (SameGeometry(shading, c, coordCount) &&
        shading->CompareColors(colors, positions, count, true) &&
        shading->CompareExtend(true, true))
      return shading;
  }
  CShading* shading = coordCount == 4
                          ? static_cast<CShading*>(new CAxialShading(m_pXref, c[0], c[1], c[2], c[3]))
                          : new CRadialShading(m_pXref, c[0], c[1], c[2], c[3], c[4], c[5]);
  shading = Registered(shading);
  if (!shading) return nullptr;
  shading->SetRgbColors(colors, positions, count);
  shading->SetExtend(true, true);
  m_vShadings.push_back(shading);
  return shading;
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
  const double width = page->GetWidth(), height = page->GetHeight();
  auto* form = Registered(new CDictObject(m_pXref));
  if (!form) return nullptr;
  form->Add("Type", "XObject");
  form->Add("Subtype", "Form");
  form->Add("BBox", Box(width, height));
  form->Add("Group", TransparencyGroup());
  auto* shadings = new CDictObject();
  shadings->Add("S1", grey);
  auto* resources = new CDictObject();
  resources->Add("Shading", shadings);
  form->Add("Resources", resources);
  CStream* content = form->GetStream();
  content->WriteStr("0 0 ");
  content->WriteReal(width);
  content->WriteChar(' ');
  content->WriteReal(height);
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
