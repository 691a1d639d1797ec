// Not part of the interface: the two halves of drawing one printed page, the page itself
// (drawing commands or a native document's page) and the raster it goes into when the
// printer context has no renderer of its own.
//
// Threads: the thread that delivers the print events (see CPrintData).
#pragma once

#include "print/PrintData_p.h"

#include <deskhub/KelRef.h>

#include <cstdint>
#include <memory>
#include <vector>

class CBgraFrame;
class IRenderer;
namespace NSPictor {
class IPictorRenderer;
}

// One page of the print state, drawn on whatever renderer it is given.
class CPrintedPage {
 public:
  // The print state (its record of the page and its native document, which may be null)
  // must outlive the page.
  CPrintedPage(CPrintData& print, int index);

  // The context's own renderer when the context has one and its checker, if it gives
  // one, accepts the page; else an empty holder.
  NSEditorApi::CKelRef<IRenderer> NativeRendererOf(NSEditorApi::CKelPrinterContextBase* context);
  // Sets the renderer's page to the page's size and draws the page on it: the native
  // document's page, or the page's drawing commands through pictor's player, which finds
  // their pictures through the print state.
  void DrawOn(IRenderer* renderer);

 private:
  CPrintData& m_print;
  const CPrintPageRecord& m_record;
  IKelNativePrintDocument* m_pNative;
  int m_nIndex;
  std::vector<uint8_t> m_commands;  // decoded once, empty when not base64
};

// The raster of a placed page: white 32-bit pixels of the placement's size, rounded, at
// most 2^26 pixels (a larger placement keeps its shape at a lower resolution; the context
// stretches it over the placement).
class CPlacedRaster {
 public:
  explicit CPlacedRaster(const CPrintPagePlacement& place);
  ~CPlacedRaster();
  CPlacedRaster(const CPlacedRaster&) = delete;
  CPlacedRaster& operator=(const CPlacedRaster&) = delete;

  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  // Makes the pixels and a raster renderer over them; false when either is refused.
  bool Allocate();
  NSPictor::IPictorRenderer* Renderer();
  // Ends drawing and hands the pixels to the context over the placement.
  void HandTo(NSEditorApi::CKelPrinterContextBase* context);

 private:
  CPrintPagePlacement m_place;
  int m_nWidth = 0;
  int m_nHeight = 0;
  std::unique_ptr<CBgraFrame> m_frame;
  NSEditorApi::CKelRef<NSPictor::IPictorRenderer> m_pRenderer;
};
