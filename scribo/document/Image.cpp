#include "document/Image.h"

#include "objects/Stream.h"
#include "objects/Xref.h"

namespace Scribo {
namespace {

int IntegerValue(const CDictObject* dict, const char* key) {
  CObjectBase* value = dict->Get(key);
  return value && value->GetType() == object_type_NUMBER ? static_cast<CNumberObject*>(value)->Get()
                                                         : 0;
}

bool CoversPixels(size_t length, int width, int height, int bytesPerPixel) {
  return width > 0 && height > 0 &&
         length / static_cast<size_t>(bytesPerPixel) / static_cast<size_t>(width) >=
             static_cast<size_t>(height);
}

}  // namespace

CImageDict::CImageDict(CXref* xref, CDocument* document) : m_pXref(xref), m_pDocument(document) {}

void CImageDict::Attach(CStream* stream, int width, int height, const char* colorSpace) {
  SetStream(m_pXref, stream);
  SetFilter(STREAM_FILTER_FLATE_DECODE);
  Add("Type", "XObject");
  Add("Subtype", "Image");
  Add("Width", static_cast<int32_t>(width));
  Add("Height", static_cast<int32_t>(height));
  Add("ColorSpace", colorSpace);
  Add("BitsPerComponent", 8);
}

void CImageDict::LoadRaw(const uint8_t* data, size_t length, int width, int height) {
  if (!data || !CoversPixels(length, width, height, 3)) return;
  auto* stream = new CMemoryStream(length);
  stream->Write(data, static_cast<size_t>(width) * height * 3);
  Attach(stream, width, height, "DeviceRGB");
}

void CImageDict::LoadSMask(CStream* stream, int width, int height) {
  if (!stream) return;
  auto* mask = new CImageDict(m_pXref, m_pDocument);
  mask->Attach(stream, width, height, "DeviceGray");
  if (!mask->IsIndirect()) {
    delete mask;
    return;
  }
  Add("SMask", mask);
}

void CImageDict::LoadSMask(const uint8_t* data, size_t length, int width, int height) {
  if (!data || !CoversPixels(length, width, height, 1)) return;
  auto* stream = new CMemoryStream(length);
  stream->Write(data, static_cast<size_t>(width) * height);
  LoadSMask(stream, width, height);
}

bool CImageDict::HaveSMask() const {
  CObjectBase* mask = Get("SMask");
  if (!mask || mask->GetType() != object_type_DICT) return false;
  auto* dict = static_cast<CDictObject*>(mask);
  return dict->GetStream() && IntegerValue(dict, "BitsPerComponent") == 8;
}

int CImageDict::GetWidth() const {
  return IntegerValue(this, "Width");
}

int CImageDict::GetHeight() const {
  return IntegerValue(this, "Height");
}

}  // namespace Scribo
