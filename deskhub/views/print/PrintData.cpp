/*
 * Runs a print job from fonts to finished pages: BeginPrint sets up the font manager and the
 * picture cache, DrawPage places and draws one page, and EndPrint clears the job, also from the
 * destructor. DrawPage draws straight on the context's native renderer when it gets one, and
 * otherwise on a raster that it then hands to the context.
 */
#include "print/PrintData_p.h"

#include "print/PrintPictureCache_p.h"
#include "print/PrintedPage_p.h"
#include "print/RasterWithFonts_p.h"

#include <deskhub/MenuEvents.h>
#include <pictor/Fonts.h>
#include <pictor/IRenderer.h>
#include <pictor/PictorRenderer.h>
#include <tessel/File.h>

void CPrintFontRelease::operator()(NSFonts::IApplicationFonts* fonts) const {
  if (fonts) fonts->Release();
}

void CPrintFontRelease::operator()(NSFonts::IFontManager* manager) const {
  if (manager) manager->Release();
}

CPrintData::CPrintData() = default;

CPrintData::~CPrintData() {
  EndPrint();
}

void CPrintData::BeginPrint(void* applicationFonts) {
  // EndPrint leaves m_pFonts and m_pOwnFonts in place, so a later job uses the same fonts.
  if (!m_pFonts) m_pFonts = applicationFonts;
  auto* fonts = static_cast<NSFonts::IApplicationFonts*>(m_pFonts);
  if (!fonts) {
    if (!m_pOwnFonts) m_pOwnFonts.reset(NSFonts::NSApplicationFontsWorker::Create());
    fonts = m_pOwnFonts.get();
  }
  m_pFontManager.reset(fonts ? fonts->GenerateFontManager() : nullptr);
  if (m_pFontManager) {
    // The manager takes over the cache's reference.
    NSFonts::IFontsCache* cache = NSFonts::NSFontCache::Create();
    if (cache) cache->SetStreams(fonts->GetStreams());
    m_pFontManager->SetOwnerCache(cache);
  }
  m_pPictureCache = std::make_unique<CPrintPictureCache>(fonts);
  m_nCurrentPage = -1;
}

void CPrintData::DrawPage(NSEditorApi::CKelPrinterContextBase* context,
                          const CPrintSettings& settings, int index) {
  if (!context) return;
  const CPrintPagePlacement place = PlacePage(context, settings, index);
  if (!place.Valid) return;
  CPrintedPage page(*this, index);
  CPlacedRaster raster(place);
  // The font manager is shared by the job's pages; the identity matrix clears a text transform
  // left by the page before.
  if (m_pFontManager) m_pFontManager->SetTextMatrix(1, 0, 0, 1, 0, 0);
  if (NSEditorApi::CKelRef<IRenderer> native = page.NativeRendererOf(context)) {
    // Saving the state keeps this page's placement and rotation from carrying over to the next
    // page.
    context->SaveState();
    context->PrepareBitBlt(native.get(), 0, 0, raster.Width(), raster.Height(), place.X, place.Y,
                           place.Width, place.Height, place.Angle);
    context->InitRenderer(native.get(), m_pFontManager.get());
    page.DrawOn(native.get());
    context->RestoreState();
    return;
  }
  // Reached only without a native renderer; when the raster cannot be allocated the page is left
  // out.
  if (!raster.Allocate()) return;
  if (m_pNativePrintDocument) {
    // Native documents find their own fonts and pictures (and paint shadings only on
    // pictor's raster renderer itself).
    page.DrawOn(raster.Renderer());
  } else {
    auto target = NSEditorApi::CKelRef<IRenderer>::Adopt(
        new CRasterWithFonts(raster.Renderer(), m_pFontManager.get(), m_pPictureCache.get()));
    page.DrawOn(target.get());
  }
  raster.HandTo(context);
}

void CPrintData::EndPrint() {
  m_pNativePrintDocument.reset();
  m_pPictureCache.reset();
  m_pFontManager.reset();
  // The map's values are the file paths; the image cache is emptied too, since its paths may name
  // files deleted here.
  for (const auto& made : m_mapTempFiles) NSFile::CFileBinary::Remove(made.second);
  m_mapTempFiles.clear();
  m_mapImageCache.clear();
  m_arPages.clear();
  m_nCurrentPage = -1;
  m_nEditorType = 0;
}
