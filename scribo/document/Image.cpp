/*
 * Fills image dictionaries from memory, picture files or 1-bit pictures and links masks to them.
 * The loaders put their data into a stream and pass it to Attach, which registers the image and
 * writes its size, colour space and filter. A mask is a second CImageDict loaded the same way, and
 * it is linked only if it became an indirect object. AddTransparency reads back the entries that
 * earlier loaders wrote, so it has to run after the image has its size or its soft mask.
 */
#include "document/Image.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Jbig2Global.h"
#include "objects/FileStream.h"
#include "objects/HeldFile.h"
#include "objects/Stream.h"
#include "objects/Xref.h"
#include "pictor/BgraFrame.h"
#include "pictor/ImageFileFormatChecker.h"
#include "pictor/Jbig2.h"
#include "tessel/File.h"

namespace Scribo {
namespace {

// A constant soft mask reads the same at any resolution: above this many pixels it is made
// one pixel large instead of the image's size, which a file may claim without the bytes.
constexpr uint64_t kConstantMaskPixels = uint64_t(1) << 20;

// A missing entry or one that is not a number reads as 0. GetWidth and GetHeight therefore return
// 0 before a loader has run, which AddTransparency takes as nothing to do.
int IntegerValue(const CDictObject* dict, const char* key) {
  CObjectBase* value = dict->Get(key);
  return value && value->GetType() == object_type_NUMBER ? static_cast<CNumberObject*>(value)->Get()
                                                         : 0;
}

// Divides the length instead of multiplying the sizes, so huge dimensions cannot overflow. For 100
// bytes, width 5 and 3 bytes a pixel: 100 / 3 = 33, 33 / 5 = 6, so height 6 passes and 7 fails.
// The sign tests come first because they also rule out a division by zero.
bool CoversPixels(size_t length, int width, int height, int bytesPerPixel) {
  return width > 0 && height > 0 &&
         length / static_cast<size_t>(bytesPerPixel) / static_cast<size_t>(width) >=
             static_cast<size_t>(height);
}

// Photoshop's JPEG files are embedded re-encoded: readers have stumbled over their markers.
bool HasPhotoshopMark(const std::wstring& path) {
  NSFile::CFileBinary file;
  if (!file.OpenFile(path, false) || file.GetFileSize() < 20) return false;
  char head[20] = {};
  unsigned long got = 0;
  if (!file.ReadFile(reinterpret_cast<uint8_t*>(head), sizeof head, got) || got != sizeof head)
    return false;
  // Built with an explicit length, since the header bytes may contain zeros that would end a C
  // string early.
  const std::string text(head, sizeof head);
  return text.find("Photoshop") != std::string::npos || text.find("photoshop") != std::string::npos;
}

}  // namespace

CImageDict::CImageDict(CXref* xref, CDocument* document) : m_pXref(xref), m_pDocument(document) {}

void CImageDict::Attach(CStream* stream, int width, int height, const char* colorSpace, int bits,
                        uint32_t filter) {
  // The stream takes part in registration, so callers that make a mask can test IsIndirect as soon
  // as this returns.
  SetStream(m_pXref, stream);
  SetFilter(filter);
  Add("Type", "XObject");
  Add("Subtype", "Image");
  Add("Width", static_cast<int32_t>(width));
  Add("Height", static_cast<int32_t>(height));
  if (colorSpace) Add("ColorSpace", colorSpace);
  Add("BitsPerComponent", static_cast<int32_t>(bits));
}

void CImageDict::LoadJpeg(const uint8_t* data, size_t length, int width, int height, bool grey) {
  if (!data || length == 0) return;
  auto* stream = new CMemoryStream(length);
  stream->Write(data, length);
  Attach(stream, width, height, grey ? "DeviceGray" : "DeviceRGB", 8, STREAM_FILTER_DCT_DECODE);
}

// Without a document there is nothing to share the held file, so this image opens its own.
std::shared_ptr<CHeldFile> CImageDict::PinFile(const std::wstring& path) {
  return m_pDocument ? m_pDocument->PinPicture(path) : CHeldFile::Open(path, true);
}

bool CImageDict::LoadJpeg(const std::wstring& path, int width, int height, bool grey) {
  CImageFileFormatChecker checker;
  // The marker is looked for only after the format check, so a file of another type is never
  // encoded again here.
  if (checker.isImageFile(path) && checker.eFileType == c_nImageFormatJpeg &&
      HasPhotoshopMark(path)) {
    CBgraFrame frame;
    uint8_t* buffer = nullptr;
    int size = 0;
    frame.SetJpegQuality(85);
    // If decoding or encoding fails, control drops to the code below and the file is embedded as
    // it stands.
    if (frame.OpenFile(path) && frame.Encode(buffer, size, c_nImageFormatJpeg)) {
      std::unique_ptr<uint8_t[]> owned(buffer);
      // The size comes from the decoded frame, not from the caller's arguments, so that the
      // dictionary agrees with the new JPEG data.
      LoadJpeg(buffer, static_cast<size_t>(size), frame.get_Width(), frame.get_Height(), grey);
      return true;
    }
  }
  std::shared_ptr<CHeldFile> file = PinFile(path);
  if (!file) return false;
  Attach(new CImageFileStream(std::move(file)), width, height, grey ? "DeviceGray" : "DeviceRGB",
         8, STREAM_FILTER_DCT_DECODE);
  return true;
}

bool CImageDict::LoadJpx(const std::wstring& path, int width, int height) {
  std::shared_ptr<CHeldFile> file = PinFile(path);
  if (!file) return false;
  Attach(new CImageFileStream(std::move(file)), width, height, "DeviceRGB", 8,
         STREAM_FILTER_JPX_DECODE);
  return true;
}

void CImageDict::LoadJpx(const uint8_t* data, size_t length, int width, int height) {
  if (!data || length == 0) return;
  auto* stream = new CMemoryStream(length);
  stream->Write(data, length);
  Attach(stream, width, height, "DeviceRGB", 8, STREAM_FILTER_JPX_DECODE);
}

void CImageDict::LoadRaw(const uint8_t* data, size_t length, int width, int height) {
  if (!data || !CoversPixels(length, width, height, 3)) return;
  auto* stream = new CMemoryStream(length);
  // Bytes beyond the last pixel are left out. The cast on the first factor makes the whole product
  // size_t.
  stream->Write(data, static_cast<size_t>(width) * height * 3);
  Attach(stream, width, height, "DeviceRGB", 8, STREAM_FILTER_FLATE_DECODE);
}

void CImageDict::LoadJbig2(const NSImages::CPixJbig2* pix, int width, int height,
                           const char* colorSpace) {
  auto* stream = new CMemoryStream();
  CJbig2Global* group = m_pDocument ? m_pDocument->GetJbig2Global() : nullptr;
  if (group) group->AddImage(pix, stream);
  Attach(stream, width, height, colorSpace, 1, STREAM_FILTER_JBIG2_DECODE);
  // With no group there are no shared segments to refer to, so DecodeParms is left out.
  if (!group) return;
  auto* parms = new CDictObject();
  parms->Add("JBIG2Globals", group);
  auto* list = new CArrayObject();
  list->Add(parms);
  Add("DecodeParms", list);
}

void CImageDict::LoadBW(const NSImages::CPixJbig2* pix, int width, int height) {
  LoadJbig2(pix, width, height, "DeviceGray");
}

void CImageDict::LoadMask(const NSImages::CPixJbig2* pix, int width, int height) {
  auto* mask = new CImageDict(m_pXref, m_pDocument);
  // No colour space is passed because PDF does not allow one on a stencil mask.
  mask->LoadJbig2(pix, width, height, nullptr);
  if (!mask->IsIndirect()) {
    delete mask;
    return;
  }
  mask->Add("ImageMask", true);
  Add("Mask", mask);
}

void CImageDict::LoadSMask(CStream* stream, int width, int height) {
  if (!stream) return;
  auto* mask = new CImageDict(m_pXref, m_pDocument);
  mask->Attach(stream, width, height, "DeviceGray", 8, STREAM_FILTER_FLATE_DECODE);
  // A mask that did not become an indirect object has no section to own it, so it is deleted here
  // and the image stays without SMask.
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

void CImageDict::LoadSMaskFromBGRA(const uint8_t* bgra, int width, int height, uint8_t alpha,
                                   bool flip) {
  if ((m_pDocument && m_pDocument->IsPDFA()) || !bgra || width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  std::vector<uint8_t> mask(w * h);
  for (size_t y = 0; y < h; ++y) {
    // With flip and a height of 3, output row 0 reads source row 2 and output row 2 reads source
    // row 0.
    const uint8_t* row = bgra + 4 * w * (flip ? h - 1 - y : y);
    for (size_t x = 0; x < w; ++x) {
      const unsigned value = row[4 * x + 3];
      // Rounds down: a pixel alpha of 200 with alpha 128 gives 25600 / 255 = 100.
      mask[y * w + x] = static_cast<uint8_t>(alpha == 255 ? value : value * alpha / 255);
    }
  }
  LoadSMask(mask.data(), mask.size(), width, height);
}

// Calls accumulate: once an 8-bit mask exists, a further call scales the values left by the one
// before.
void CImageDict::AddTransparency(uint8_t alpha) {
  if (!HaveSMask()) {
    int width = GetWidth(), height = GetHeight();
    if (width <= 0 || height <= 0) return;
    // A 2000 x 1000 image has 2,000,000 pixels, above the limit of 1,048,576, and gets one pixel;
    // 1024 x 1024 is exactly at the limit and keeps its size.
    if (uint64_t(width) * uint64_t(height) > kConstantMaskPixels) width = height = 1;
    const std::vector<uint8_t> mask(static_cast<size_t>(width) * height, alpha);
    LoadSMask(mask.data(), mask.size(), width, height);
    return;
  }
  auto* mask = static_cast<CDictObject*>(Get("SMask"));
  CStream* old = mask->GetStream();
  const int64_t size = old->Size();
  if (size <= 0) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  old->Seek(0, SeekSet);
  size_t got = bytes.size();
  old->Read(bytes.data(), &got);
  // Read reports in got how much it delivered; after a short read only those bytes go into the new
  // stream.
  bytes.resize(got);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(alpha * byte / 255);
  auto* scaled = new CMemoryStream(bytes.size());
  scaled->Write(bytes.data(), bytes.size());
  mask->SetStream(m_pXref, scaled);
}

// AddTransparency relies on this test before it casts the entry and uses its stream without
// further checks.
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
