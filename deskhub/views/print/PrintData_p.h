// Not part of the interface: a view's print state, the pages a page sent for printing
// and what the host's print events do with them.
//
// Threads: one thread at a time (see CPrintData).
#pragma once

#include "NativePrintDocument_p.h"

#include <memory>
#include <string>
#include <vector>

namespace NSEditorApi {
class CKelPrinterContextBase;
}

// One page to print: the page's drawing commands (base64) and its size in millimetres.
struct CPrintPageRecord {
  std::string Commands;
  double Width = 0;
  double Height = 0;
};

// Where a page goes on the paper: device pixels, the rotation angle in radians (0 or a
// quarter turn, about the rectangle's centre), paper and page sizes in millimetres.
struct CPrintPagePlacement {
  double X = 0, Y = 0, Width = 0, Height = 0;
  double Angle = 0;
  double PaperWidth = 0, PaperHeight = 0;
  double PageWidth = 0, PageHeight = 0;
  bool Valid = false;
};

// The print state of one view. Used by one thread at a time: the page's print
// messages arrive on the browser's UI thread, the host's print events on the thread
// that delivers them, never both at once.
//
// This is the simple form: it keeps and places pages, and hands native documents their
// pages to draw; drawing commands are not played onto the printer context.
class CPrintData {
 public:
  CPrintData() = default;
  ~CPrintData();  // ends printing
  CPrintData(const CPrintData&) = delete;
  CPrintData& operator=(const CPrintData&) = delete;

  // Derives the image and theme bases from the page URL; with the flag the image base
  // is the page's base address itself.
  void SetBaseUrls(bool flag);
  // Keeps the fonts (when none are kept yet) and starts at no current page.
  void BeginPrint(void* applicationFonts);
  // Draws one page into the host's context; a native document draws it itself.
  // Nothing happens for an index outside the page list.
  void DrawPage(NSEditorApi::CKelPrinterContextBase* context, int fitMode, int index);
  // The page's place on the paper; all zeros for an index outside the page list.
  CPrintPagePlacement PlacePage(NSEditorApi::CKelPrinterContextBase* context, int fitMode,
                                int index) const;
  // Drops the native document and empties the page list.
  void EndPrint();

  std::vector<CPrintPageRecord> m_arPages;
  int m_nCurrentPage = -1;
  int m_nEditorType = 0;
  std::string m_sDocumentUrl;  // the page URL
  std::string m_sImageBase;
  std::string m_sThemesBase;
  std::string m_sImageBaseUrl;   // derived by SetBaseUrls
  std::string m_sThemesBaseUrl;  // derived by SetBaseUrls
  void* m_pFonts = nullptr;      // the manager's application fonts, not owned
  std::unique_ptr<IKelNativePrintDocument> m_pNativePrintDocument;
};
