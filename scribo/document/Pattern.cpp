#include "document/Pattern.h"

#include "objects/Stream.h"

namespace Scribo {
namespace {

void Placement(CStream* out, double a, double d, double e, double f) {
  const double values[6] = {a, 0, 0, d, e, f};
  for (int i = 0; i < 6; ++i) {
    if (i) out->WriteChar(' ');
    out->WriteReal(values[i]);
  }
  out->WriteStr(" cm\n/X1 Do\n");
}

void BracketedPlacement(CStream* out, double a, double d, double e, double f) {
  out->WriteStr("q\n");
  Placement(out, a, d, e, f);
  out->WriteStr("Q\n");
}

}  // namespace

CImageTilePattern::CImageTilePattern(CXref* xref, double width, double height, CDictObject* image,
                                     const double* matrix, int mode, double gapX, double gapY)
    : CPattern(xref) {
  Add("Type", "Pattern");
  Add("PatternType", 1);
  Add("PaintType", 1);
  Add("TilingType", 1);
  if (matrix) {
    auto* array = new CArrayObject();
    for (int i = 0; i < 6; ++i) array->Add(matrix[i]);
    Add("Matrix", array);
  }
  auto* resources = new CDictObject();
  auto* xobjects = new CDictObject();
  if (image) xobjects->Add("X1", image);
  resources->Add("XObject", xobjects);
  Add("Resources", resources);

  const double w = width;
  const double h = height;
  CStream* content = GetStream();
  if (!content) return;
  switch (mode) {
    case 0:
      if (gapX > 0.01 && gapY > 0.01)
        Add("BBox", CArrayObject::CreateBox(-gapX / 2, -gapY / 2, w + gapX / 2, h + gapY / 2));
      else
        Add("BBox", CArrayObject::CreateBox(0, 0, w, h));
      Add("XStep", w + gapX);
      Add("YStep", h + gapY);
      Placement(content, w, h, 0, 0);
      break;
    case 1:
      Add("BBox", CArrayObject::CreateBox(0, 0, 2 * w, h));
      Add("XStep", 2 * w + gapX);
      Add("YStep", h + gapY);
      BracketedPlacement(content, w, h, 0, 0);
      Placement(content, -w, h, 2 * w, 0);
      break;
    case 2:
      Add("BBox", CArrayObject::CreateBox(0, 0, w, 2 * h));
      Add("XStep", w + gapX);
      Add("YStep", 2 * h + gapY);
      BracketedPlacement(content, w, h, 0, 0);
      Placement(content, w, -h, 0, 2 * h);
      break;
    case 3:
      Add("BBox", CArrayObject::CreateBox(0, 0, 2 * w, 2 * h));
      Add("XStep", 2 * w + gapX);
      Add("YStep", 2 * h + gapY);
      BracketedPlacement(content, w, h, 0, 0);
      BracketedPlacement(content, w, -h, 0, 2 * h);
      BracketedPlacement(content, -w, h, 2 * w, 0);
      Placement(content, -w, -h, 2 * w, 2 * h);
      break;
    default:
      break;
  }
}

}  // namespace Scribo
