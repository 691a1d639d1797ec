// Not part of the interface: a view's print state, the pages a page sent for printing
// and what the host's print events do with them.
//
// Threads: one thread at a time (see CPrintData).
#pragma once

#include "NativePrintDocument_p.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace NSEditorApi {
class CKelPrinterContextBase;
}
class CPrintPictureCache;
namespace NSFonts {
class IApplicationFonts;
class IFontManager;
}  // namespace NSFonts

// Releases the reference of a font object the print state holds.
struct CPrintFontRelease {
  void operator()(NSFonts::IApplicationFonts* fonts) const;
  void operator()(NSFonts::IFontManager* manager) const;
};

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

// How pages go on the paper: the manager's print settings.
struct CPrintSettings {
  int Mode = 2;  // 0 fit to the paper, 1 stretch to the paper, 2 actual size
  // Both other than -1: the paper and printable size in device pixels, in place of the
  // context's.
  int PaperWidth = -1;
  int PaperHeight = -1;
  bool Enlarge = false;        // mode 0 scales small pages up as well
  bool Rotate = true;          // a page may turn by a quarter to fit better
  bool PrintableArea = false;  // place on the printable area, not on the whole sheet
};

// The print state of one view. Used by one thread at a time: the page's print
// messages arrive on the browser's UI thread, the host's print events on the thread
// that delivers them, never both at once.
//
// Pages are drawn on the context's own renderer when it has one its checker accepts, and
// otherwise into a raster of the placed size (at most 2^26 pixels; larger pages are
// rastered at a lower resolution and stretched by the context) handed over with BitBlt. The
// raster draws text with the job's font manager and decodes each picture once a job.
//
// Pictures the pages name are read only from the picture folders (the document's media
// folder, the editors' own folder), from "data:" references (each at most kMaxPictureBytes)
// or over http(s) within netreach's bounds of downloads nobody chose. Any other name draws
// nothing.
class CPrintData {
 public:
  static constexpr size_t kMaxPictureBytes = size_t(64) << 20;

  CPrintData();
  ~CPrintData();  // ends printing
  CPrintData(const CPrintData&) = delete;
  CPrintData& operator=(const CPrintData&) = delete;

  // Keeps the local flag and derives the picture and theme bases from the page's address,
  // base and theme prefix.
  void SetBaseUrls(bool isLocal);
  // Keeps the fonts (when none are kept yet; the installed fonts when none are given),
  // makes the font manager with its cache and the job's picture cache, and starts at no
  // current page.
  void BeginPrint(void* applicationFonts);
  // Draws one page into the host's context; a native document draws it itself.
  // Nothing happens without a context, for an index outside the page list or for a page
  // that cannot be placed.
  void DrawPage(NSEditorApi::CKelPrinterContextBase* context, const CPrintSettings& settings,
                int index);
  // The page's place on the paper; all zeros for an index outside the page list or a page
  // without a size. Without a context the paper is A4 portrait at 96 dpi. Page sizes
  // beyond 5080 mm (200 inches, the largest PDF page) count as 5080 mm.
  CPrintPagePlacement PlacePage(NSEditorApi::CKelPrinterContextBase* context,
                                const CPrintSettings& settings, int index) const;
  // Drops the native document, the fonts and pictures kept for printing, the pages, and
  // every file made for a picture.
  void EndPrint();

  // The local file to draw for a picture a page names; empty when it names none that may
  // be read. Remembered for the rest of the print job.
  std::wstring GetImagePath(const std::wstring& reference);
  NSFonts::IFontManager* FontManager() const { return m_pFontManager.get(); }

  std::vector<CPrintPageRecord> m_arPages;
  int m_nCurrentPage = -1;
  int m_nEditorType = 0;
  std::string m_sDocumentUrl;  // the page URL
  std::string m_sImageBase;
  std::string m_sThemesBase;
  std::string m_sImageBaseUrl;   // derived by SetBaseUrls
  std::string m_sThemesBaseUrl;  // derived by SetBaseUrls
  bool m_bIsLocal = false;
  // The only local folders pictures are read from (set by the view, not by the page).
  std::vector<std::wstring> m_arPictureFolders;
  std::map<std::wstring, std::wstring> m_mapImageCache;
  // Files made for pictures, by the address fetched or the "data:" reference decoded, each
  // recorded once; deleted by EndPrint.
  std::map<std::wstring, std::wstring> m_mapTempFiles;
  void* m_pFonts = nullptr;      // the manager's application fonts, not owned
  std::unique_ptr<IKelNativePrintDocument> m_pNativePrintDocument;

 private:
  std::wstring LocalPicture(const std::wstring& path) const;
  std::wstring TemporaryPicture(const std::wstring& reference, const std::wstring& path);
  std::wstring Downloaded(const std::wstring& address);
  std::wstring FromCandidates(const std::wstring& base, const std::vector<std::wstring>& candidates);

  std::unique_ptr<NSFonts::IApplicationFonts, CPrintFontRelease> m_pOwnFonts;  // none given
  std::unique_ptr<NSFonts::IFontManager, CPrintFontRelease> m_pFontManager;
  std::unique_ptr<CPrintPictureCache> m_pPictureCache;  // the raster's pictures, for one job
};

// The address fetched into a fresh "DW" file of the temporary folder within the bounds of
// downloads nobody chose; its path, or empty (and no file) when the download failed.
std::wstring DownloadToTempFile(const std::wstring& url);
