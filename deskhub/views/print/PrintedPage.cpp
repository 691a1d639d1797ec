/*
 * Draws one page of a print job, either by replaying its decoded drawing commands or by asking the
 * native document for it. NativeRendererOf first tries the page on the context's checker and
 * offers the context's own renderer only if that passes. For the other case CPlacedRaster provides
 * a white bitmap: Allocate must succeed before Renderer is drawn on, and HandTo comes last.
 */
#include "print/PrintedPage_p.h"

#include "print/MetafileToRenderterDesktop_p.h"

#include <deskhub/MenuEvents.h>
#include <pictor/BgraFrame.h>
#include <pictor/MetafileToRenderer.h>
#include <pictor/PagePicture.h>
#include <pictor/PictorRenderer.h>
#include <tessel/Base64.h>

#include <cstring>
#include <new>

namespace {

// Deletes the checker the context made, whatever the replay did.
struct CheckerDelete {
  void operator()(IMetafileToRenderter* checker) const { delete checker; }
};

}  // namespace

CPrintedPage::CPrintedPage(CPrintData& print, int index)
    : m_print(print),
      m_record(print.m_arPages[size_t(index)]),
      m_pNative(print.m_pNativePrintDocument.get()),
      m_nIndex(index) {
  // A native document draws its pages itself, so the commands are decoded only without one. The
  // clear drops whatever a failed decode may have written.
  if (!m_pNative && !NSBase64::Decode(m_record.Commands, m_commands)) m_commands.clear();
}

NSEditorApi::CKelRef<IRenderer> CPrintedPage::NativeRendererOf(
    NSEditorApi::CKelPrinterContextBase* context) {
  auto native = NSEditorApi::CKelRef<IRenderer>::Adopt(
      static_cast<IRenderer*>(context->GetNativeRenderer()));
  if (!native) return native;
  std::unique_ptr<IMetafileToRenderter, CheckerDelete> checker(
      static_cast<IMetafileToRenderter*>(context->GetNativeRendererUnsupportChecker()));
  if (!checker) return native;
  // This is a trial run of the whole page. A refusal arrives as a thrown int, and the empty holder
  // returned then tells the caller to draw in another way; exceptions of other types pass through.
  try {
    // The checker's own way of saying "this renderer cannot draw the page".
    if (m_pNative) {
      if (IRenderer* target = checker->GetRenderer()) m_pNative->Draw(target, m_nIndex);
    } else if (!m_commands.empty()) {
      NSWebSuiteBinToPdf::ConvertBufferToRenderer(m_commands.data(), m_commands.size(),
                                                  checker.get());
    }
  } catch (int) {
    return {};
  }
  return native;
}

void CPrintedPage::DrawOn(IRenderer* renderer) {
  renderer->put_Width(m_record.Width);
  renderer->put_Height(m_record.Height);
  if (m_pNative) {
    m_pNative->Draw(renderer, m_nIndex);
    return;
  }
  // The page size is already set at this point, so a page without commands comes out blank but
  // with its proper size.
  if (m_commands.empty()) return;
  CMetafileToRenderterDesktop player(renderer, &m_print);
  NSWebSuiteBinToPdf::ConvertBufferToRenderer(m_commands.data(), m_commands.size(), &player);
}

CPlacedRaster::CPlacedRaster(const CPrintPagePlacement& place) : m_place(place) {
  const NSPictor::PictureSize size = NSPictor::PagePictureSize(place.Width, place.Height, 1, 1);
  m_nWidth = size.width;
  m_nHeight = size.height;
}

CPlacedRaster::~CPlacedRaster() = default;

bool CPlacedRaster::Allocate() {
  if (m_nWidth <= 0 || m_nHeight <= 0) return false;
  // Widened before multiplying, so the product is not computed in int.
  const size_t bytes = size_t(m_nWidth) * size_t(m_nHeight) * 4;
  auto* pixels = new (std::nothrow) uint8_t[bytes];
  if (!pixels) return false;
  std::memset(pixels, 0xFF, bytes);  // opaque white paper
  m_frame = std::make_unique<CBgraFrame>();
  m_frame->put_Width(m_nWidth);
  m_frame->put_Height(m_nHeight);
  m_frame->put_Stride(4 * m_nWidth);
  m_frame->put_Data(pixels);
  m_pRenderer.Reset(NSPictor::Create());
  return m_pRenderer->CreateFromBgraFrame(m_frame.get());
}

NSPictor::IPictorRenderer* CPlacedRaster::Renderer() { return m_pRenderer.get(); }

void CPlacedRaster::HandTo(NSEditorApi::CKelPrinterContextBase* context) {
  // Finish has to come before the pixels are read, as it ends the drawing into them.
  m_pRenderer->Finish();
  context->BitBlt(m_frame->get_Data(), 0, 0, m_nWidth, m_nHeight, m_place.X, m_place.Y,
                  m_place.Width, m_place.Height, m_place.Angle);
}
