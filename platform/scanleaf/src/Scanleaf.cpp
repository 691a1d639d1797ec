/*
 * Opens DjVu documents through libdjvulibre and answers their page count, page sizes and drawn
 * pages. Both loads build a separate candidate with its own context and hand it to Adopt, which
 * keeps it only once its directory is read and it has at least one page. Size queries and drawing
 * then work on the kept document and do nothing without one. Drawing decodes a page, chooses a
 * picture size, renders to pixels and passes these to pictor.
 */
#include "scanleaf/Scanleaf.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "DjvuHandles_p.h"
#include "pictor/PagePicture.h"
#include "tessel/File.h"
#include "tessel/NativePath.h"

using NSScanleaf::DjvuDocument;

// `pages` is above zero exactly while `open` is set: Adopt, Close and the refused memory load
// change the two together, and the page range checks rely on it.
class CScanleafPrivate {
 public:
  NSFonts::IApplicationFonts* fonts = nullptr;
  std::wstring tempFolder;
  std::unique_ptr<DjvuDocument> open;
  int pages = 0;

  // Keeps `candidate` when the decoder reads its directory.
  bool Adopt(std::unique_ptr<DjvuDocument> candidate) {
    // The earlier document goes before the candidate is checked, so a candidate refused below
    // leaves no document open.
    open.reset();
    pages = 0;
    if (!candidate->document || !candidate->WaitForDocument()) return false;
    const int count = ddjvu_document_get_pagenum(candidate->document.get());
    if (count <= 0) return false;
    open = std::move(candidate);
    pages = count;
    return true;
  }
};

namespace {

std::unique_ptr<DjvuDocument> NewDocument() {
  auto candidate = std::make_unique<DjvuDocument>();
  // The context may come back null, so both loads test it before creating a document in it.
  candidate->context.reset(ddjvu_context_create("scanleaf"));
  return candidate;
}

// Rotation counts quarter turns: 1 and 3 are odd and swap the sides, 0 and 2 keep them.
bool QuarterTurned(const ddjvu_pageinfo_t& info) { return (info.rotation & 1) != 0; }

// The page in 32-bit blue-green-red-alpha rows at `size` pixels, or null.
uint8_t* RenderPage(ddjvu_page_t* page, NSPictor::PictureSize size) {
  // Widened before multiplying, so the byte counts are not computed in int.
  const size_t stride = size_t(size.width) * 4;
  auto* pixels = new (std::nothrow) uint8_t[stride * size_t(size.height)];
  if (!pixels) return nullptr;
  // Masks of red, green, blue and alpha in a native 32-bit word: B, G, R, A in memory.
  unsigned int masks[4] = {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u};
  NSScanleaf::FormatHandle format(ddjvu_format_create(DDJVU_FORMAT_RGBMASK32, 4, masks));
  // Rows run from top to bottom in the buffer; the next call makes rectangle coordinates count
  // from the top too.
  ddjvu_format_set_row_order(format.get(), 1);
  ddjvu_format_set_y_direction(format.get(), 1);
  ddjvu_rect_t rect = {0, 0, unsigned(size.width), unsigned(size.height)};
  if (!ddjvu_page_render(page, DDJVU_RENDER_COLOR, &rect, &rect, format.get(),
                         static_cast<unsigned long>(stride), reinterpret_cast<char*>(pixels))) {
    // A page without picture data is blank paper.
    std::memset(pixels, 0xFF, stride * size_t(size.height));
  }
  // With 4 bytes a pixel, alpha lies at 3, 7, 11 and so on; setting it to 255 makes the page
  // opaque whatever was rendered there.
  for (size_t i = 3; i < stride * size_t(size.height); i += 4) pixels[i] = 0xFF;
  return pixels;
}

}  // namespace

CScanleaf::CScanleaf(NSFonts::IApplicationFonts* fonts)
    : m_pInternal(std::make_unique<CScanleafPrivate>()) {
  m_pInternal->fonts = fonts;
}

CScanleaf::~CScanleaf() = default;

bool CScanleaf::LoadFromFile(const std::wstring& path, const std::wstring&, const std::wstring&,
                             const std::wstring&) {
  auto candidate = NewDocument();
  std::string name;
  if (!candidate->context || !NSFile::ToNativePath(path, name)) return false;
  candidate->document.reset(
      ddjvu_document_create_by_filename_utf8(candidate->context.get(), name.c_str(), 0));
  return m_pInternal->Adopt(std::move(candidate));
}

bool CScanleaf::LoadFromMemory(unsigned char* data, unsigned int length, const std::wstring&,
                               const std::wstring&, const std::wstring&) {
  auto candidate = NewDocument();
  if (!candidate->context || !data || length == 0) {
    m_pInternal->open.reset();
    m_pInternal->pages = 0;
    return false;
  }
  // Copied because the decoder asks for the bytes later, through messages; both fields must be set
  // before Adopt waits on the document.
  candidate->bytes.assign(data, data + length);
  candidate->fromMemory = true;
  candidate->document.reset(ddjvu_document_create(candidate->context.get(), nullptr, 0));
  return m_pInternal->Adopt(std::move(candidate));
}

void CScanleaf::Close() {
  m_pInternal->open.reset();
  m_pInternal->pages = 0;
}

NSFonts::IApplicationFonts* CScanleaf::GetFonts() { return m_pInternal->fonts; }

DovoviDrawingFileType CScanleaf::GetType() { return dftDjVu; }

std::wstring CScanleaf::GetTempDirectory() { return m_pInternal->tempFolder; }

void CScanleaf::SetTempDirectory(const std::wstring& folder) { m_pInternal->tempFolder = folder; }

int CScanleaf::GetPagesCount() { return m_pInternal->pages; }

void CScanleaf::GetPageInfo(int page, double* width, double* height, double* dpiX,
                            double* dpiY) {
  if (!m_pInternal->open || page < 0 || page >= m_pInternal->pages) return;
  ddjvu_pageinfo_t info{};
  if (!m_pInternal->open->PageInfo(page, &info) || info.width <= 0 || info.height <= 0 ||
      info.dpi <= 0)
    return;
  // A page stored as 120 x 80 with rotation 1 answers width 80 and height 120.
  const bool turned = QuarterTurned(info);
  if (width) *width = turned ? info.height : info.width;
  if (height) *height = turned ? info.width : info.height;
  if (dpiX) *dpiX = info.dpi;
  if (dpiY) *dpiY = info.dpi;
}

void CScanleaf::DrawPageOnRenderer(IRenderer* renderer, int page, bool* breakFlag) {
  if (!renderer || !m_pInternal->open || page < 0 || page >= m_pInternal->pages) return;
  NSScanleaf::PageHandle decoded = m_pInternal->open->DecodePage(page);
  // Checked between decoding and rendering, so a break requested meanwhile saves the picture's
  // allocation.
  if (!decoded || DovoviBreakRequested(breakFlag)) return;
  const int width = ddjvu_page_get_width(decoded.get());
  const int height = ddjvu_page_get_height(decoded.get());
  const int dpi = ddjvu_page_get_resolution(decoded.get());
  // A resolution below 1 is passed on as 1, so the size calculation never gets zero or a negative
  // value.
  const NSPictor::PictureSize size =
      NSPictor::PagePictureSize(width, height, std::max(dpi, 1), std::max(dpi, 1));
  if (size.width == 0) return;
  uint8_t* pixels = RenderPage(decoded.get(), size);
  if (pixels) NSPictor::DrawPagePicture(renderer, pixels, size.width, size.height);
}

std::wstring CScanleaf::GetInfo() { return L""; }
