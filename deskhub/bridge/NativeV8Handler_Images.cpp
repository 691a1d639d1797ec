// Pictures in documents: importing a picture into the local document's media
// folder, reading a permitted picture as Base64, and telling pictures apart.
#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"
#include "FileDownloadTask.h"
#include "LocalDocumentFiles.h"
#include "PictureFiles.h"

#include "docservices/svg/SvgWriter.h"

#include <pictor/BgraFrame.h>
#include <pictor/Fonts.h>
#include <pictor/ImageFileFormatChecker.h>
#include <pictor/MetaFile.h>
#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/TemporaryFile.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kel_client_renderer {

using namespace native_args;

namespace {

const char kError[] = "error";
// Fewer bytes than this are no picture worth sending.
const size_t kSmallestPicture = 50;
// A metafile whose SVG would hold more characters than this is refused.
const size_t kMaxSvgChars = size_t{32} << 20;

// With a start position of 0, rfind can only match at index 0, so a long data address is not
// searched through.
bool StartsWith(const std::wstring& text, const wchar_t* head) {
  return text.rfind(head, 0) == 0;
}

uint32_t Crc32Of(const std::vector<uint8_t>& bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  size_t done = 0;
  while (done < bytes.size()) {  // zlib counts in uInt
    const uInt part = static_cast<uInt>(std::min<size_t>(bytes.size() - done, 1u << 30));
    crc = crc32(crc, bytes.data() + done, part);
    done += part;
  }
  return static_cast<uint32_t>(crc);
}

// Null for a format without a head here; GetImageBase64 then keeps its empty answer.
const char* DataAddressHead(int format) {
  switch (format) {
    case c_nImageFormatBmp:
      return "data:image/bmp;base64,";
    case c_nImageFormatJpeg:
      return "data:image/jpeg;base64,";
    case c_nImageFormatPng:
      return "data:image/png;base64,";
    case c_nImageFormatGif:
      return "data:image/gif;base64,";
    case c_nImageFormatTiff:
      return "data:image/tiff;base64,";
    default:
      return nullptr;
  }
}

}  // namespace

struct CKelEditorNativeV8Handler::ImageMethods {
  using Self = CKelEditorNativeV8Handler;

  // A page learns nothing of a file it may not read, not even that it is a picture.
  static void IsImageFile(Self&, MethodCall& c) {
    const std::wstring path = WideArg(c.args, 0);
    CImageFileFormatChecker checker;
    // The access test stands first, so a refused path never reaches the checker.
    c.retval = CefV8Value::CreateBool(PageMayReadFile(CallingFrame(), path) &&
                                      checker.isImageFile(path));
  }

  static void GetImageBase64(Self&, MethodCall& c) {
    // Each early return below leaves this empty text, so the page cannot tell a refused file from
    // an unreadable or too small one.
    c.retval = CefV8Value::CreateString("");
    if (c.args.empty()) return;
    const std::wstring path = ExistingFileOfAddress(WideArg(c.args, 0));
    std::vector<uint8_t> bytes;
    // The size test also protects the format check below, which is told that kSmallestPicture
    // bytes are there: 49 bytes are refused, 50 pass.
    if (!PageMayReadFile(CallingFrame(), path) || !NSFile::CFileBinary::ReadAllBytes(path, bytes) ||
        bytes.size() < kSmallestPicture)
      return;
    const std::string base64 = NSFile::CBase64Converter::Encode(bytes, 2);
    // A true second argument asks for the bare Base64. The format is not looked at on this path,
    // so even an unrecognised one is returned.
    if (c.args.size() > 1 && BoolArg(c.args, 1)) {
      c.retval = CefV8Value::CreateString(base64);
      return;
    }
    const char* head =
        DataAddressHead(CImageFileFormatChecker::FormatOfBuffer(bytes.data(), kSmallestPicture));
    if (head) c.retval = CefV8Value::CreateString(head + base64);
  }

  static void LocalFileGetImageUrl(Self& h, MethodCall& c) {
    c.retval = CefV8Value::CreateString(h.ImportImage(WideArg(c.args, 0)));
  }
};

// Answers the picture's name in the media folder, or "error". The order of the tests matters: an
// existing local file is checked for access and recognised by its content, and only then is the
// address looked up among earlier imports, fetched, decoded or passed through.
std::wstring CKelEditorNativeV8Handler::ImportImage(const std::wstring& address) {
  const std::wstring local = LocalPathOfFileAddress(address);
  if (NSFile::CFileBinary::Exists(local)) {
    CefRefPtr<CefFrame> frame = CallingFrame();
    if (!PageMayReadFile(frame, local) && !PageMayReadFont(frame, local)) return L"error";
    std::vector<uint8_t> bytes;
    // Stays 0 when the read fails, which keeps ImportImageFile from recording the picture under a
    // checksum.
    uint32_t checksum = 0;
    if (NSFile::CFileBinary::ReadAllBytes(local, bytes)) {
      checksum = Crc32Of(bytes);
      // Equal checksums count as the same picture, so a second path with the same content gets the
      // first name and no new copy.
      auto known = imagesByChecksum_.find(checksum);
      if (known != imagesByChecksum_.end()) return known->second;
    }
    return ImportImageFile(local, address, checksum);
  }
  // Spares a second download or decoding of an address already imported. It also still answers for
  // a local file that was imported and has since gone.
  auto known = imagesByAddress_.find(address);
  if (known != imagesByAddress_.end()) return known->second;
  // Without a document to take it nothing is fetched or decoded.
  if (localFolder_.empty() && (IsRemoteUrl(address) || StartsWith(address, L"data:")))
    return L"error";
  if (IsRemoteUrl(address)) {
    NSFile::CTemporaryFile file(L"IMG");
    // The outcome of the download is not looked at here; isImageFile in ImportImageFile decides
    // whether what arrived is usable. The temporary file stays in scope until that call has
    // finished with it.
    if (!file.Path().empty()) CFileDownloadTask(address, file.Path()).Download();
    return ImportImageFile(file.Path(), address, 0);
  }
  if (StartsWith(address, L"data:") && address.find(L"base64,") != std::wstring::npos) {
    NSFile::CTemporaryFile file(L"IMG");
    if (!WriteDataAddress(address, file.Path())) return L"error";
    return ImportImageFile(file.Path(), address, 0);
  }
  // Such an address is taken for a name already in the media folder and handed back unchanged,
  // without looking for the file.
  if (StartsWith(address, L"image") || StartsWith(address, L"display")) return address;
  return L"error";
}

// JPEG and PNG files are copied as they are, other pictures pictor can decode are
// stored as PNG, WMF and EMF metafiles as SVG. Without a local document folder nothing is
// stored.
std::wstring CKelEditorNativeV8Handler::ImportImageFile(const std::wstring& path,
                                                       const std::wstring& address,
                                                       uint32_t checksum) {
  CImageFileFormatChecker checker;
  if (localFolder_.empty() || !checker.isImageFile(path)) return L"error";
  const std::wstring media = localFolder_ + L"/media/";
  NSDirectory::CreateDirectories(media);
  // The kind of file to be written is not settled yet, so the number is sought with all three
  // extensions.
  const int slot = FreeMediaNumber(media, mediaCounter_, L"image", {L".jpg", L".png", L".svg"});
  const std::wstring number = std::to_wstring(slot);
  std::wstring name;
  // The extension follows the detected type, not the source's name. With slot 7, a JPEG becomes
  // image7.jpg, a BMP that pictor decodes image7.png and an EMF image7.svg.
  if (checker.eFileType == c_nImageFormatJpeg || checker.eFileType == c_nImageFormatPng) {
    name = L"image" + number + (checker.eFileType == c_nImageFormatJpeg ? L".jpg" : L".png");
    if (!NSFile::CFileBinary::Copy(path, media + name)) return L"error";
  } else if (CBgraFrame frame; frame.OpenFile(path)) {
    name = L"image" + number + L".png";
    if (!frame.SaveFile(media + name, c_nImageFormatPng)) return L"error";
  } else {
    name = ImportMetafile(path, media, number);
    if (name.empty()) return L"error";
  }
  // Reached only once the file is written, so a failed import changes neither the counter nor the
  // two maps. At the largest int the counter stays put, since adding 1 would overflow.
  mediaCounter_ = slot == std::numeric_limits<int>::max() ? slot : slot + 1;
  imagesByAddress_[address] = name;
  if (checksum != 0) imagesByChecksum_[checksum] = name;
  return name;
}

// The picture is drawn onto the SVG writer at 100000 units along its longer side.
std::wstring CKelEditorNativeV8Handler::ImportMetafile(const std::wstring& path,
                                                      const std::wstring& media,
                                                      const std::wstring& number) {
  // Created for the first metafile and kept in the handler for later ones.
  if (!applicationFonts_) applicationFonts_.Reset(NSFonts::NSApplicationFontsWorker::Create());
  using NSEditorApi::CKelRef;
  auto metafile = CKelRef<MetaFile::IMetaFile>::Adopt(MetaFile::Create(applicationFonts_.get()));
  if (!metafile->LoadFromFile(path.c_str())) return std::wstring();
  const int kind = metafile->GetType();
  double x = 0, y = 0, w = 0, h = 0;
  metafile->GetBounds(&x, &y, &w, &h);
  // Written as !(w > 0) so that NaN is refused along with zero and negative sizes, before the
  // division below.
  if ((kind != MetaFile::c_lMetaWmf && kind != MetaFile::c_lMetaEmf) || !(w > 0) || !(h > 0))
    return std::wstring();
  // Bounds of 200 by 50 give a scale of 500 and a drawing of 100000 by 25000.
  const double scale = 100000 / std::max(w, h);
  const double width = std::floor(scale * w + 0.5), height = std::floor(scale * h + 0.5);
  auto writer = CKelRef<NSMarkpaint::CKELSVGWriter>::Adopt(new NSMarkpaint::CKELSVGWriter());
  auto fonts = CKelRef<NSFonts::IFontManager>::Adopt(applicationFonts_->GenerateFontManager());
  writer->SetFontManager(fonts.get());
  writer->put_Width(width);
  writer->put_Height(height);
  // The limit has to be set before drawing; the overflow test afterwards keeps an incomplete SVG
  // from being saved.
  writer->SetMaxLength(kMaxSvgChars);
  metafile->DrawOnRenderer(writer.get(), 0, 0, width, height);
  if (writer->IsOverflowed()) return std::wstring();
  const std::wstring name = L"image" + number + L".svg";
  return writer->SaveFile(media + name) == 0 ? name : std::wstring();
}

const std::vector<CKelEditorNativeV8Handler::MethodRow>& CKelEditorNativeV8Handler::ImageRows() {
  using M = ImageMethods;
  static const std::vector<MethodRow> rows = {
      {"IsImageFile", &M::IsImageFile},
      {"GetImageBase64", &M::GetImageBase64},
      {"LocalFileGetImageUrl", &M::LocalFileGetImageUrl},
  };
  // The table is static, so the returned reference stays valid after the call.
  return rows;
}

}  // namespace kel_client_renderer
