// Picture buttons and the picture appearances of picture buttons and signature fields: the
// picture goes into a form XObject named FRM in the field's own resources, and the widget's
// appearance draws that form fitted into the field.
#include <tessel/File.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "document/Document.h"
#include "document/FieldAppearance.h"
#include "document/FormFields.h"
#include "document/Image.h"
#include "document/Resources.h"
#include "objects/Stream.h"
#include "objects/Xref.h"

namespace Scribo {

namespace {

const TRgb kEmptyPictureBlue{0.909, 0.941, 0.992};
const char kEmptyPictureDA[] = "0.909 0.941 0.992 rg";

void WriteNumbers(CStream* out, std::initializer_list<double> values, const char* op) {
  for (double value : values) {
    out->WriteReal(value);
    out->WriteChar(' ');
  }
  out->WriteStr(op);
}

// The form that draws the image over iw x ih points, registered in the field's section and
// named FRM in its resources.
bool AddPictureForm(CFieldBase* field, CImageDict* image, double iw, double ih) {
  CXref* xref = field->GetXref();
  CResourcesDict* resources = field->GetResourcesDict();
  if (!xref || !resources || !image) return false;
  auto* form = new CDictObject(xref);
  if (!form->IsIndirect()) {
    delete form;
    return false;
  }
  form->Add("BBox", CArrayObject::CreateBox(0, 0, iw, ih));
  form->Add("FormType", 1);
  auto* matrix = new CArrayObject();
  for (int v : {1, 0, 0, 1, 0, 0}) matrix->Add(v);
  form->Add("Matrix", matrix);
  form->Add("Name", "FRM");
  auto* formResources = new CDictObject();
  auto* procSet = new CArrayObject();
  procSet->Add("PDF");
  procSet->Add("ImageC");
  formResources->Add("ProcSet", procSet);
  auto* xobjects = new CDictObject();
  xobjects->Add("Img", image);
  formResources->Add("XObject", xobjects);
  form->Add("Resources", formResources);
  form->Add("Subtype", "Form");
  form->Add("Type", "XObject");
  CDocument* document = field->GetDocument();
  if (document && (document->GetCompressionMode() & COMPRESS_PAGE_CONTENTS))
    form->SetFilter(STREAM_FILTER_FLATE_DECODE);
  CStream* out = form->GetStream();
  out->WriteStr("q\n");
  WriteNumbers(out, {iw, 0, 0, ih, 0, 0}, "cm\n/Img Do\nQ");
  resources->AddXObjectWithName("FRM", form);
  return true;
}

// The appearance of a picture field or signature field: AP with one normal stream.
void SetPictureAppearance(CFieldBase* field, CImageDict* image, int32_t scaleWhen,
                          bool proportional, bool inset, double shiftX, double shiftY,
                          bool respectBorder) {
  auto* appearance = new CAnnotAppearance(field->GetXref(), field);
  field->Add("AP", appearance);
  field->Add("DA", new CStringObject(kEmptyPictureDA));
  const double w = field->GetWidth(), h = field->GetHeight();
  const double iw = image ? image->GetWidth() * 72.0 / 96 : 0;
  const double ih = image ? image->GetHeight() * 72.0 / 96 : 0;
  if (!(iw > 0) || !(ih > 0) || !AddPictureForm(field, image, iw, ih)) {
    appearance->GetNormal()->DrawPicture(nullptr, 0, 0, 1, 1, respectBorder);
    return;
  }
  const double border = inset && field->HasBorder() ? field->GetBorderWidth() : 0;
  const TPictureFit fit =
      FitPicture(w, h, iw, ih, scaleWhen, proportional, 2 * border, shiftX, shiftY);
  appearance->GetNormal()->DrawPicture("FRM", fit.x, fit.y, fit.drawnWidth / iw,
                                       fit.drawnHeight / ih, respectBorder);
}

}  // namespace

TPictureFit FitPicture(double w, double h, double iw, double ih, int32_t scaleWhen,
                       bool proportional, double inset, double shiftX, double shiftY) {
  bool scale = false;
  switch (scaleWhen) {
    case 0: scale = true; break;
    case 1: scale = h < ih || w < iw; break;
    case 2: scale = h > ih && w > iw; break;
    default: break;
  }
  const double width = std::max(0.0, w - 2 * inset), height = std::max(0.0, h - 2 * inset);
  TPictureFit fit{iw, ih, 0, 0};
  if (scale && proportional) {
    const double k = std::min(width / iw, height / ih);
    fit.drawnWidth = k * iw;
    fit.drawnHeight = k * ih;
  } else if (scale) {
    fit.drawnWidth = width;
    fit.drawnHeight = height;
  }
  fit.x = inset + (width - fit.drawnWidth) * shiftX;
  fit.y = inset + (height - fit.drawnHeight) * shiftY;
  return fit;
}

void CAnnotAppearanceObject::DrawPicture(const char* name, double tx, double ty, double sx,
                                         double sy, bool respectBorder) {
  CStream* out = GetStream();
  if (!out) return;
  const double w = m_pField->GetWidth(), h = m_pField->GetHeight();
  out->WriteStr("q\n");
  if (m_pField->HasBackground() || !name) {
    const TRgb& fill = m_pField->HasBackground() ? m_pField->GetBackgroundColor() : kEmptyPictureBlue;
    WriteNumbers(out, {fill[0], fill[1], fill[2]}, "rg\n1 0 0 1 0 0 cm\n");
    WriteNumbers(out, {0, 0, std::max(w, 0.0), std::max(h, 0.0)}, "re\nf\n");
  }
  if (m_pField->HasBorder()) {
    const double bw = m_pField->GetBorderWidth();
    const TRgb& color = m_pField->GetBorderColor();
    WriteNumbers(out, {color[0], color[1], color[2]}, "RG\n");
    WriteNumbers(out, {bw}, "w\n0 j\n0 J\n");
    WriteNumbers(out, {bw / 2, bw / 2, std::max(w - bw, 0.0), std::max(h - bw, 0.0)}, "re\nS\n");
    if (respectBorder && name)
      WriteNumbers(out, {2 * bw, 2 * bw, std::max(w - 4 * bw, 0.0), std::max(h - 4 * bw, 0.0)},
                   "re\nW\nn\n");
  } else if (!name) {
    WriteNumbers(out, {kEmptyPictureBlue[0], kEmptyPictureBlue[1], kEmptyPictureBlue[2]}, "RG\n");
    WriteNumbers(out, {0.5, 0.5, std::max(w - 1, 0.0), std::max(h - 1, 0.0)}, "re\ns\n");
  }
  if (name) {
    WriteNumbers(out, {sx, 0, 0, sy, tx, ty}, "cm\n/");
    out->WriteStr(name);
    out->WriteStr(" Do\n");
  }
  out->WriteStr("Q");
}

CPictureField::CPictureField(CXref* xref, CDocument* document) : CFieldBase(xref, document) {
  Add("FT", "Btn");
  SetFieldFlag(true, FieldPushButton);
  Add("H", "I");
  auto* action = new CDictObject();
  if (xref && xref->Add(action)) {
    action->Add("Type", "Action");
    action->Add("S", "JavaScript");
    action->Add("JS", new CStringObject("event.target.buttonImportIcon();"));
    Add("A", action);
  } else if (!action->IsIndirect()) {
    delete action;
  }
  CDictObject* mk = GetMK(true);
  mk->Add("R", 0);
  mk->Add("TP", 1);
  m_pIconFit = new CDictObject();
  mk->Add("IF", m_pIconFit);
  SetScaleWhen(0);
  SetRespectBorder(false);
  SetScaleType(true);
  SetShift(0.5, 0.5);
}

void CPictureField::SetFieldName(const std::wstring& name, bool skipCheck) {
  SetFieldName(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(name), skipCheck);
}

void CPictureField::SetFieldName(const std::string& utf8, bool skipCheck) {
  CFieldBase::SetFieldName(utf8 + "_af_image", skipCheck);
}

CResourcesDict* CFieldBase::OwnResources() {
  if (m_pOwnResources || !m_pXref) return m_pOwnResources;
  auto* resources = new CResourcesDict(m_pXref, false, true);
  if (!resources->IsIndirect()) {
    delete resources;
    return nullptr;
  }
  m_pOwnResources = resources;
  return resources;
}

CResourcesDict* CPictureField::GetResourcesDict() { return OwnResources(); }

void CPictureField::SetScaleWhen(int32_t when) {
  m_nScaleWhen = when;
  static const char* const kNames[] = {"A", "B", "S", "N"};
  if (m_pIconFit && when >= 0 && when <= 3) m_pIconFit->Add("SW", kNames[when]);
}

void CPictureField::SetScaleType(bool proportional) {
  m_bProportional = proportional;
  if (m_pIconFit) m_pIconFit->Add("S", proportional ? "P" : "A");
}

void CPictureField::SetRespectBorder(bool respect) {
  m_bRespectBorder = respect;
  if (m_pIconFit) m_pIconFit->Add("FB", !respect);
}

void CPictureField::SetShift(double x, double y) {
  m_dShiftX = x;
  m_dShiftY = y;
  if (!m_pIconFit) return;
  auto* shift = new CArrayObject();
  shift->Add(x);
  shift->Add(y);
  m_pIconFit->Add("A", shift);
}

void CPictureField::SetAppearance(CImageDict* image) {
  SetPictureAppearance(this, image, m_nScaleWhen, m_bProportional, m_bRespectBorder, m_dShiftX,
                       m_dShiftY, m_bRespectBorder);
}

void CFieldBase::SetAppearanceImage(CImageDict* image) {
  SetPictureAppearance(this, image, 0, true, true, 0.5, 0.5, true);
}

}  // namespace Scribo
