#include "paperset/Paperset.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "PackageSurvey.h"
#include "PackageCopy.h"
#include "WorkerProcess.h"
#include "WorkerProtocol_p.h"
#include "pictor/IRenderer.h"
#include "pictor/PagePicture.h"
#include "tessel/File.h"
#include "tessel/NativePath.h"

namespace W = NSPaperset::Worker;

class CPapersetPrivate {
 public:
  NSFonts::IApplicationFonts* fonts = nullptr;
  const bool* loadBreak = nullptr;  // read while a worker opens the package
  std::wstring tempFolder;
  std::wstring error;
  NSPaperset::CPackageCopy package;
  NSPaperset::CWorkerProcess worker;
  int workerEnds = 0;  // workers that died or ran late on this document
  struct PageEntry {
    double width = 0, height = 0;  // 0 until known
    bool damaged = false;          // cannot be read or drawn
    bool tooLarge = false;         // its pictures need more memory than a worker may take
  };
  std::vector<PageEntry> pages;
  // Pages are parsed for their size when the page lists name at most this much markup
  // (each entry counted, so a page listed many times counts as often).
  static constexpr uint64_t kPageBytesParsedForSizes = 32u << 20;
  // A worker that ends is started again for the next page, this many times a document.
  static constexpr int kMostWorkerEnds = 16;
  static constexpr std::chrono::seconds kOpenTime{60};
  static constexpr std::chrono::seconds kPageTime{60};  // to parse a page, or to draw it
  bool parseEveryPage = true;
  bool pageParsedForSize = false;
  size_t firstKnown = 0;  // no page before it has a known size

  void Reset() {
    worker.Stop();
    package.Close();
    workerEnds = 0;
    pages.clear();
    parseEveryPage = true;
    pageParsedForSize = false;
    firstKnown = 0;
  }

  bool Refuse(const wchar_t* why) {
    Reset();
    error = why;
    return false;
  }

  // Opens the copy in `package`.
  bool Open() {
    error.clear();
    const NSPaperset::PackageSurvey survey = 
        NSPaperset::SurveyPackage(NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(package.Path()));
    if (survey.refusedArchive)
      return Refuse(L"not an XPS package: its zip archive can be read in two ways");
    if (!survey.readable) return Refuse(L"not an XPS package: its zip archive cannot be read");
    if (survey.caseTwins)
      return Refuse(L"not an XPS package: two of its parts have one name in different case");
    parseEveryPage = survey.listedPageBytes <= kPageBytesParsedForSizes;
    std::vector<W::PageSize> sizes;
    const wchar_t* why = StartWorker(sizes);
    if (why) return Refuse(why);
    pages.resize(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) Learn(pages[i], sizes[i].width, sizes[i].height);
    return true;
  }

  // Starts a worker and takes its answer to the open; the reason for a refusal, else null.
  const wchar_t* StartWorker(std::vector<W::PageSize>& sizes) {
    if (!worker.Start(package.Fd())) return L"the XPS worker program cannot be started";
    const auto deadline = std::chrono::steady_clock::now() + kOpenTime;
    W::OpenReply reply{};
    if (!worker.Receive(&reply, sizeof reply, deadline, loadBreak)) {
      worker.Stop();
      return DovoviBreakRequested(loadBreak) ? L"the opening was stopped"
                                             : L"the XPS package stopped the reader while opening";
    }
    if (reply.status != W::kDone || reply.pages == 0 || reply.pages > W::kMostPages) {
      worker.Stop();
      return L"not an XPS package, or one without pages";
    }
    sizes.resize(reply.pages);
    if (!worker.Receive(sizes.data(), sizes.size() * sizeof(W::PageSize), deadline, loadBreak)) {
      worker.Stop();
      return L"the XPS package stopped the reader while opening";
    }
    return nullptr;
  }

  // A worker for the next request: the running one, or a new one after one ended. One
  // found ended while idle was ended from outside (the OOM killer, a user): no page's doing.
  bool Worker() {
    if (worker.Running() && worker.HungUp()) worker.Stop();
    if (worker.Running()) return true;
    if (package.Fd() < 0 || workerEnds >= kMostWorkerEnds) return false;
    std::vector<W::PageSize> sizes;
    if (!StartWorker(sizes) && sizes.size() == pages.size()) return true;
    worker.Stop();
    ++workerEnds;
    return false;
  }

  // The worker died or ran late on the page: it is damaged, the document stays open.
  void Lost(size_t index) {
    worker.Stop();
    ++workerEnds;
    pages[index].damaged = true;
  }

  // A worker that ends before it answers may have been ended from outside meanwhile: the
  // request is asked of a new one, this many times at most, so a page that ends every
  // worker is still damaged.
  static constexpr int kAsksAPage = 2;

  bool Exchange(size_t index, const W::Request& request, void* reply, size_t length,
                const bool* breakFlag) {
    for (int ask = 1;; ++ask) {
      // No worker to be had (too many ended): the page cannot be drawn.
      if (!Worker()) {
        pages[index].damaged = true;
        return false;
      }
      const auto deadline = std::chrono::steady_clock::now() + kPageTime;
      if (worker.Send(&request, sizeof request) &&
          worker.Receive(reply, length, deadline, breakFlag))
        return true;
      // A break leaves the page as it was; the worker, out of step, goes.
      if (DovoviBreakRequested(breakFlag)) {
        worker.Stop();
        return false;
      }
      if (ask == kAsksAPage || std::chrono::steady_clock::now() >= deadline) {
        Lost(index);
        return false;
      }
      worker.Stop();
      ++workerEnds;
    }
  }

  static void Learn(PageEntry& entry, double w, double h) {
    if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0) {
      entry.width = w;
      entry.height = h;
    }
  }

  // Parses the page in the worker and answers its own size; known from then on.
  bool PageSize(int index, double& w, double& h, const bool* breakFlag = nullptr) {
    if (index < 0 || size_t(index) >= pages.size()) return false;
    PageEntry& where = pages[size_t(index)];
    if (where.damaged) return false;
    const W::Request request{W::kPageSize, uint32_t(index), 0, 0};
    W::SizeReply reply{};
    if (!Exchange(size_t(index), request, &reply, sizeof reply, breakFlag)) return false;
    if (reply.status != W::kDone) {
      where.damaged = true;
      return false;
    }
    w = reply.size.width;
    h = reply.size.height;
    if (where.width == 0) Learn(where, w, h);
    return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0;
  }

  // The page drawn at `size` as new[] pixels, or null.
  uint8_t* Draw(int index, NSPictor::PictureSize size, const bool* breakFlag) {
    const W::Request request{W::kDraw, uint32_t(index), size.width, size.height};
    W::DrawReply reply{};
    if (!Exchange(size_t(index), request, &reply, sizeof reply, breakFlag)) return nullptr;
    if (reply.status == W::kTooLarge) {
      Lost(size_t(index));  // the worker ends after saying so
      pages[size_t(index)].tooLarge = true;
      return nullptr;
    }
    if (reply.status != W::kDone) {
      pages[size_t(index)].damaged = true;
      return nullptr;
    }
    // Nothing but the size asked for is taken, so the bytes are bounded before they come.
    if (reply.width != size.width || reply.height != size.height) {
      Lost(size_t(index));
      return nullptr;
    }
    const size_t bytes = size_t(size.width) * size_t(size.height) * 4;
    auto* pixels = new (std::nothrow) uint8_t[bytes];
    if (!pixels) {
      worker.Stop();
      return nullptr;
    }
    if (worker.Receive(pixels, bytes, std::chrono::steady_clock::now() + kPageTime, breakFlag))
      return pixels;
    delete[] pixels;
    if (DovoviBreakRequested(breakFlag)) worker.Stop();
    else Lost(size_t(index));
    return nullptr;
  }

  // A page the list gives no size for is parsed for it, unless the page lists weigh too
  // much: then only the first page asked for is, and the others take the size of the
  // first page whose size is known until they are drawn. So asking every page's size
  // parses a bounded amount of markup.
  bool Size(int index, double& w, double& h) {
    if (index < 0 || size_t(index) >= pages.size()) return false;
    if (pages[size_t(index)].width == 0 && (parseEveryPage || !pageParsedForSize)) {
      pageParsedForSize = true;
      double ownW = 0, ownH = 0;
      PageSize(index, ownW, ownH);
      if (pages[size_t(index)].width == 0) return false;  // a page libgxps cannot read
    }
    const PageEntry& own = pages[size_t(index)];
    const PageEntry* known = own.width > 0 ? &own : FirstKnown();
    if (!known) return false;
    w = known->width;
    h = known->height;
    return true;
  }

  const PageEntry* FirstKnown() {
    for (; firstKnown < pages.size(); ++firstKnown)
      if (pages[firstKnown].width > 0) return &pages[firstKnown];
    return nullptr;
  }
};

namespace {

constexpr double kXpsUnitsPerInch = 96;

// The resolution a page is drawn at for this renderer.
double DrawingDpi(IRenderer* renderer) {
  double dpi = 0;
  renderer->get_DpiX(&dpi);
  if (!(dpi >= 96)) return 150;
  return std::min(dpi, 600.0);
}

}  // namespace

CPaperset::CPaperset(NSFonts::IApplicationFonts* fonts)
    : m_pInternal(std::make_unique<CPapersetPrivate>()) {
  m_pInternal->fonts = fonts;
}

CPaperset::~CPaperset() { m_pInternal->Reset(); }

bool CPaperset::LoadFromFile(const std::wstring& path, const std::wstring&, const std::wstring&,
                             const std::wstring&) {
  m_pInternal->Reset();
  std::string native;
  if (!NSFile::ToNativePath(path, native) || !m_pInternal->package.FillFromFile(native))
    return m_pInternal->Refuse(L"the file cannot be read");
  return m_pInternal->Open();
}

bool CPaperset::LoadFromMemory(unsigned char* data, unsigned int length, const std::wstring&,
                               const std::wstring&, const std::wstring&) {
  m_pInternal->Reset();
  if (!data || length == 0) return m_pInternal->Refuse(L"no bytes given");
  if (!m_pInternal->package.FillFromMemory(data, length))
    return m_pInternal->Refuse(L"no memory for the package");
  return m_pInternal->Open();
}

void CPaperset::Close() { m_pInternal->Reset(); }

void CPaperset::SetLoadBreak(const bool* breakFlag) { m_pInternal->loadBreak = breakFlag; }

std::wstring CPaperset::GetError() const { return m_pInternal->error; }

bool CPaperset::IsPageDamaged(int page) const {
  return page >= 0 && size_t(page) < m_pInternal->pages.size() &&
         m_pInternal->pages[size_t(page)].damaged;
}

std::wstring CPaperset::GetPageError(int page) const {
  if (!IsPageDamaged(page)) return std::wstring();
  if (m_pInternal->pages[size_t(page)].tooLarge)
    return L"the page's pictures and translucent canvases need more memory than the XPS reader "
           L"allows";
  return L"the page cannot be read or drawn";
}

NSFonts::IApplicationFonts* CPaperset::GetFonts() { return m_pInternal->fonts; }

DovoviDrawingFileType CPaperset::GetType() { return dftXps; }

std::wstring CPaperset::GetTempDirectory() { return m_pInternal->tempFolder; }

void CPaperset::SetTempDirectory(const std::wstring& folder) { m_pInternal->tempFolder = folder; }

int CPaperset::GetPagesCount() {
  return int(std::min<size_t>(m_pInternal->pages.size(), size_t(INT32_MAX)));
}

void CPaperset::GetPageInfo(int page, double* width, double* height, double* dpiX,
                            double* dpiY) {
  double w = 0, h = 0;
  if (!m_pInternal->Size(page, w, h)) return;
  if (width) *width = w;
  if (height) *height = h;
  if (dpiX) *dpiX = kXpsUnitsPerInch;
  if (dpiY) *dpiY = kXpsUnitsPerInch;
}

void CPaperset::DrawPageOnRenderer(IRenderer* renderer, int page, bool* breakFlag) {
  if (!renderer || DovoviBreakRequested(breakFlag)) return;
  double w = 0, h = 0;
  if (!m_pInternal->PageSize(page, w, h, breakFlag) || DovoviBreakRequested(breakFlag)) return;
  const NSPictor::PictureSize size =
      NSPictor::PagePictureSize(w, h, kXpsUnitsPerInch, DrawingDpi(renderer));
  if (size.width == 0) return;
  uint8_t* pixels = m_pInternal->Draw(page, size, breakFlag);
  if (pixels) NSPictor::DrawPagePicture(renderer, pixels, size.width, size.height);
}

std::wstring CPaperset::GetInfo() { return L""; }
