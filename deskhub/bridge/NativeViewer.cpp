#include "NativeViewer.h"

#include "docservices/FileFormatDetector.h"
#include "docservices/FormatCodes.h"

#include <lectio/Lectio.h>
#include <markpaint/Markpaint.h>
#include <paperset/Paperset.h>
#include <pictor/BgraFrame.h>
#include <pictor/Fonts.h>
#include <pictor/IDovoviDrawingFile.h>
#include <pictor/PictorRenderer.h>
#include <scanleaf/Scanleaf.h>
#include <sealkit/Certificate.h>
#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/TemporaryFile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Open pages are polled every millisecond; the rest of the time slower.
const unsigned int kBusyInterval = 1;
const unsigned int kSlowInterval = 40;
const uint8_t kDarkBackground = NSPictor::kDarkPageGrey;
const uint8_t kLightBackground = 255;

std::string Base64(const std::vector<uint8_t>& bytes) {
  return NSFile::CBase64Converter::Encode(bytes, 2);
}

void AppendInt32(std::vector<uint8_t>& table, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) table.push_back(static_cast<uint8_t>(v >> shift));
}

// Ten-thousandths of a millimetre, truncated, kept within int.
int32_t TenThousandths(double mm) {
  const double v = std::trunc(mm * 10000);
  return static_cast<int32_t>(std::max(-2147483647.0, std::min(2147483647.0, v)));
}

std::string FileDigest(const std::wstring& path) {
  std::unique_ptr<ICertificate> certificate(NSCertificate::CreateInstance(0));
  return certificate ? certificate->GetFileDigest(path, 2) : std::string();
}

std::wstring FileUrl(const std::wstring& path) {
  return (path.rfind(L"/", 0) == 0 ? L"file://" : L"file:///") + path;
}

std::mutex g_storeHookLock;
std::function<void()> g_storeHook;

void RunStoreHook() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> guard(g_storeHookLock);
    hook = g_storeHook;
  }
  if (hook) hook();
}

}  // namespace

CNativeViewer::CNativeViewer() {
  SetInterval(kBusyInterval);
}

CNativeViewer::~CNativeViewer() {
  DovoviRequestBreak(&break_);
  Stop();
  CloseReader();
}

// A document opened before may still be opening or drawing a page: it is ended, not waited
// for, and nothing of it (requests, password, pictures) is taken for the new one's.
void CNativeViewer::Init(const std::wstring& workingFolder, const std::wstring& fontsFolder,
                         const std::wstring& path, INativeViewer_Events* events) {
  DovoviRequestBreak(&break_);
  Stop();
  DovoviRequestBreak(&break_, false);
  const bool openedBefore = !workingFolder_.empty();
  workingFolder_ = workingFolder;
  fontsFolder_ = fontsFolder;
  events_ = events;
  {
    std::lock_guard<std::mutex> guard(lock_);
    pendingPath_ = savedPath_ = path;
    openResult_.clear();
    queue_.clear();
    current_ = NativeViewerTask();
    password_.clear();
    fileHash_.clear();
    documentId_.clear();
  }
  {
    // The pictures' addresses change only for a document after another, whose pictures the
    // page may still hold under the old ones.
    std::lock_guard<std::mutex> guard(mediaLock_);
    NewPictureGeneration(openedBefore);
  }
  StartOrFail();
}

// Without a thread to be had (a process limit) nothing opens: the page hears "error", and
// a later call (RearmOpen and a password) tries again.
void CNativeViewer::StartOrFail() {
  if (Start(0)) return;
  std::lock_guard<std::mutex> guard(lock_);
  pendingPath_.clear();
  openResult_ = "error";
}

void CNativeViewer::SetPassword(const std::wstring& password) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    password_ = password;
  }
  DovoviRequestBreak(&break_, false);
  StartOrFail();
}

void CNativeViewer::Close() {
  DovoviRequestBreak(&break_);
  Stop();
  CloseReader();
}

void CNativeViewer::CloseReader() {
  textRenderer_.Reset(nullptr);
  if (reader_) reader_->Close();
  reader_.reset();
  format_ = 0;
}

void SetNativeViewerStoreHookForTests(std::function<void()> hook) {
  std::lock_guard<std::mutex> guard(g_storeHookLock);
  g_storeHook = std::move(hook);
}

void CNativeViewer::SetDarkMode(bool dark) {
  std::lock_guard<std::mutex> guard(mediaLock_);
  if (dark == dark_) return;
  // The mode before the generation: a tick that reads the new generation reads the new mode.
  dark_ = dark;
  NewPictureGeneration(true);
}

void CNativeViewer::NewPictureGeneration(bool newAddresses) {
  if (newAddresses) ++imageGeneration_;
  const std::wstring media = workingFolder_ + L"/media";
  NSDirectory::DeleteDirectory(media);
  NSDirectory::CreateDirectories(media);
}

std::wstring CNativeViewer::GetPageImagePath(const NativeViewerTask& task) const {
  return workingFolder_ + L"/media/page" + std::to_wstring(task.page) + L"_" +
         std::to_wstring(task.width) + L"x" + std::to_wstring(task.height) + L".png";
}

std::wstring CNativeViewer::GetImageUrlSuffix() const {
  return L"?kel_native_viewer=" + std::to_wstring(imageGeneration_.load());
}

std::wstring CNativeViewer::QueuePageImage(const NativeViewerTask& task, int first, int last) {
  const std::wstring path = GetPageImagePath(task);
  std::lock_guard<std::mutex> guard(lock_);
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                              [&](const NativeViewerTask& t) {
                                return t.page < first || t.page > last || t.page == task.page;
                              }),
               queue_.end());
  // A picture being drawn for an earlier mode does not answer this request.
  if (current_ == task && currentGeneration_ == imageGeneration_) return std::wstring();
  if (NSFile::CFileBinary::Exists(path)) return path;
  queue_.push_back(task);
  return std::wstring();
}

std::string CNativeViewer::GetOpenResult() {
  std::lock_guard<std::mutex> guard(lock_);
  return openResult_;
}

void CNativeViewer::RearmOpen() {
  std::lock_guard<std::mutex> guard(lock_);
  openResult_.clear();
  pendingPath_ = savedPath_;
}

std::string CNativeViewer::GetFileHash() {
  std::lock_guard<std::mutex> guard(lock_);
  return fileHash_;
}

std::string CNativeViewer::GetDocumentId() {
  std::lock_guard<std::mutex> guard(lock_);
  return documentId_;
}

std::wstring CNativeViewer::GetPassword() {
  std::lock_guard<std::mutex> guard(lock_);
  return password_;
}

void CNativeViewer::OnTimer() {
  std::wstring path;
  NativeViewerTask task;
  int generation = 0;
  bool dark = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    path.swap(pendingPath_);
    if (path.empty() && !queue_.empty() && reader_) {
      task = current_ = queue_.front();
      queue_.pop_front();
      // The generation before the mode (SetDarkMode writes them the other way round): a
      // newer mode with an older generation is drawn, then refused by the store.
      generation = currentGeneration_ = imageGeneration_;
      dark = dark_;
    }
  }
  if (!path.empty()) {
    Open(path);
    return;
  }
  if (task.page < 0) {
    ExtractText();
    return;
  }
  DrawPage(task, generation, dark);
  std::lock_guard<std::mutex> guard(lock_);
  current_ = NativeViewerTask();
}

void CNativeViewer::Open(const std::wstring& path) {
  CloseReader();
  pageWidthsMm_.clear();
  pageHeightsMm_.clear();
  SetInterval(kBusyInterval);
  CFileFormatDetector detector;
  const int detected = detector.DetectFormat(path) ? detector.GetFormat() : 0;
  if (!fonts_) fonts_.Reset(NSFonts::NSApplicationFontsWorker::Create());
  Lectio::CLectio* pdf = nullptr;
  if (detected == NSFormatCodes::Pdf || detected == NSFormatCodes::PdfA) {
    reader_.reset(pdf = new Lectio::CLectio(fonts_.get()));
  } else if (detected == NSFormatCodes::Djvu) {
    reader_.reset(new CScanleaf(fonts_.get()));
  } else if (detected == NSFormatCodes::Xps) {
    auto* xps = new CPaperset(fonts_.get());
    // A close need not wait while the reader's worker opens the package.
    xps->SetLoadBreak(&break_);
    reader_.reset(xps);
  }
  std::string result = "error";
  const std::wstring password = GetPassword();
  if (reader_) {
    const std::wstring temp = workingFolder_ + L"/tmp";
    NSDirectory::CreateDirectories(temp);
    reader_->SetTempDirectory(temp);
    if (reader_->LoadFromFile(path, L"", password, password)) {
      format_ = detected == NSFormatCodes::PdfA ? NSFormatCodes::Pdf : detected;
      result = ReadPages();
      nextTextPage_ = 0;
      textRenderer_.Reset(new NSMarkpaint::CKELMarkpaint3());
      textRenderer_->SetOnlyTextMode(true);
      textRenderer_->CreateDovoviFile(L"temp/temp", fontsFolder_);
    } else if (pdf && pdf->GetError() == 4) {
      result = "password";
      const std::string id =
          NSFile::CUtf8Converter::GetUtf8StringFromUnicode(detector.GetDocumentId());
      const std::string hash = FileDigest(path);
      std::lock_guard<std::mutex> guard(lock_);
      documentId_ = id;
      fileHash_ = hash;
    }
    if (result == "error" || result == "password") CloseReader();
  }
  std::lock_guard<std::mutex> guard(lock_);
  openResult_ = result;
}

// The page table: the count, then each page's width and height in ten-thousandths of
// a millimetre, as 32-bit little-endian integers in Base64 behind their byte length.
// A document without pages is an error: the page would wait for it for ever.
std::string CNativeViewer::ReadPages() {
  const int count = reader_->GetPagesCount();
  if (count <= 0) return "error";
  std::vector<uint8_t> table;
  AppendInt32(table, count);
  for (int page = 0; page < count; ++page) {
    if (DovoviBreakRequested(&break_)) return "error";
    double width = 0, height = 0, dpiX = 0, dpiY = 0;
    reader_->GetPageInfo(page, &width, &height, &dpiX, &dpiY);
    if (std::fabs(width) < 0.1 || std::fabs(height) < 0.1 || std::fabs(dpiX) < 0.1 ||
        std::fabs(dpiY) < 0.1 || !std::isfinite(width / dpiX) || !std::isfinite(height / dpiY))
      return "error";
    pageWidthsMm_.push_back(width * 25.4 / dpiX);
    pageHeightsMm_.push_back(height * 25.4 / dpiY);
    AppendInt32(table, TenThousandths(pageWidthsMm_.back()));
    AppendInt32(table, TenThousandths(pageHeightsMm_.back()));
  }
  return std::to_string(table.size()) + ";" + Base64(table);
}

// The page fills the whole picture; the file keeps the requested size in its name. The
// picture is made beside the media folder and moved in only while its mode is in force.
void CNativeViewer::DrawPage(const NativeViewerTask& task, int generation, bool dark) {
  int width = task.width, height = task.height;
  const int longer = std::max(width, height);
  if (longer > kLargestSide) {
    width = static_cast<int>(static_cast<int64_t>(width) * kLargestSide / longer);
    height = static_cast<int>(static_cast<int64_t>(height) * kLargestSide / longer);
  }
  const std::wstring path = GetPageImagePath(task);
  CBgraFrame frame;
  if (width >= 1 && height >= 1 && task.page < static_cast<int>(pageWidthsMm_.size()) &&
      DrawPagePicture(task.page, width, height, dark, frame)) {
    const NSFile::CTemporaryFile drawn(L"page", workingFolder_ + L"/tmp");
    if (!drawn.Path().empty() && frame.SaveFile(drawn.Path(), 4)) {
      RunStoreHook();
      StorePicture(drawn.Path(), path, generation);
    }
  }
  if (events_) events_->OnPageImageReady(FileUrl(path), task.page, task.width, task.height);
}

void CNativeViewer::StorePicture(const std::wstring& drawn, const std::wstring& path,
                                 int generation) {
  std::lock_guard<std::mutex> guard(mediaLock_);
  // The mode changed while it was drawn: its name now asks for the other mode's picture.
  if (generation != imageGeneration_) return;
  NSFile::CFileBinary::Move(drawn, path);
}

// An opaque page picture on the mode's background; in dark mode the renderer turns the
// page's colours over too. False when it cannot be drawn.
bool CNativeViewer::DrawPagePicture(int page, int width, int height, bool dark,
                                    CBgraFrame& frame) {
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  auto* pixels = new (std::nothrow) uint8_t[bytes];
  if (!pixels) return false;
  std::memset(pixels, dark ? kDarkBackground : kLightBackground, bytes);
  for (size_t alpha = 3; alpha < bytes; alpha += 4) pixels[alpha] = 255;
  frame.AttachPixels(pixels, width, height);
  auto renderer = NSEditorApi::CKelRef<NSPictor::IPictorRenderer>::Adopt(NSPictor::Create());
  renderer->put_Width(pageWidthsMm_[page]);
  renderer->put_Height(pageHeightsMm_[page]);
  if (!renderer->CreateFromBgraFrame(&frame)) return false;
  if (dark) renderer->CommandLong(NSPictor::kCommandDarkMode, 1);
  reader_->DrawPageOnRenderer(renderer.get(), page, &break_);
  renderer->Finish();
  return true;
}

// DjVu pages are pictures: one empty result for the last page says the text is done.
void CNativeViewer::ExtractText() {
  const int count = static_cast<int>(pageWidthsMm_.size());
  if (!textRenderer_ || !events_) {
    SetInterval(kSlowInterval);
    return;
  }
  if (format_ == NSFormatCodes::Djvu) {
    nextTextPage_ = count;
    events_->OnPageTextReady(count - 1, 0, 0, 0, 0, "0;");
  } else if (nextTextPage_ < count) {
    const int page = nextTextPage_++;
    NSMarkpaint::CKELMarkpaint3& renderer = *textRenderer_;
    renderer.NewPage();
    renderer.BeginCommand(1);
    renderer.put_Width(pageWidthsMm_[page]);
    renderer.put_Height(pageHeightsMm_[page]);
    renderer.SetAdditionalParam("DisablePageEnd", L"yes");
    reader_->DrawPageOnRenderer(&renderer, page, &break_);
    renderer.SetAdditionalParam("DisablePageEnd", L"no");
    int a = 0, b = 0, c = 0, d = 0;
    std::string text;
    renderer.GetLastPageInfo(&a, &b, &c, &d, text);
    renderer.EndCommand(1);
    events_->OnPageTextReady(page, a, b, c, d, text);
  }
  if (nextTextPage_ >= count) {
    textRenderer_.Reset(nullptr);
    SetInterval(kSlowInterval);
  }
}
