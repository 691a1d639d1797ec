// CPdfRenderer: construction, the working folder, pages and the state records.
#include "scribo/PdfRenderer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "document/Document.h"
#include "pictor/Fonts.h"
#include "document/Pages.h"
#include "renderer/PathCommands_p.h"
#include "renderer/TextCommands_p.h"
#include "tessel/Directory.h"
#include "tessel/File.h"
#include "tessel/NativePath.h"
#include "renderer/Guarded_p.h"

using ScriboRenderer::kPointsPerMm;

namespace {

unsigned char ClampAlpha(long value) {
  return static_cast<unsigned char>(std::clamp<long>(value, 0, 255));
}

// Creates the folder only when it does not exist yet, so a folder someone else made is
// never taken (and later removed) as the renderer's own.
bool CreateFreshFolder(const std::wstring& path) {
  std::string narrow;
  return NSFile::ToNativePath(path, narrow) && ::mkdir(narrow.c_str(), 0700) == 0;
}

}  // namespace

void CPdfRenderer::TColor::Set(long value) {
  lValue = value;
  r = static_cast<unsigned char>(value & 0xFF);
  g = static_cast<unsigned char>((value >> 8) & 0xFF);
  b = static_cast<unsigned char>((value >> 16) & 0xFF);
  a = static_cast<unsigned char>((value >> 24) & 0xFF);
}

void CPdfRenderer::CPenState::Reset() {
  *this = CPenState();
}

void CPdfRenderer::CBrushState::Reset() {
  *this = CBrushState();
}

void CPdfRenderer::CFontState::Reset() {
  *this = CFontState();
  m_wsName.clear();
  m_dSize = -1;
  m_lStyle = 32;
}

// A renderer that runs out of memory while it is made is left in its error state.
CPdfRenderer::CPdfRenderer(NSFonts::IApplicationFonts* fonts, bool pdfa) : m_pAppFonts(fonts) {
  try {
    m_pCommands = std::make_unique<CCommandManager>(this);
    if (m_pAppFonts) {
      m_pFontManager.reset(m_pAppFonts->GenerateFontManager());
      NSFonts::IFontsCache* cache = NSFonts::NSFontCache::Create();
      cache->SetStreams(m_pAppFonts->GetStreams());
      m_pFontManager->SetOwnerCache(cache);
    }
    m_pDocument = new Scribo::CDocument();
    m_pDocument->SetPDFA(pdfa);
    if (!m_pDocument->CreateNew()) return;
    m_pDocument->SetCompressionMode(15);
    m_bValid = true;
    SetTempFolder(NSDirectory::GetTempPath());
  } catch (...) {
    m_bValid = false;
  }
}

CPdfRenderer::~CPdfRenderer() {
  delete m_pDocument;
  m_pFontManager.reset();
  try {
    RemoveTempFolder();
  } catch (...) {  // out of memory for the folder's names: the folder stays
  }
}

void CPdfRenderer::RemoveTempFolder() {
  if (m_bOwnsTempFolder && !m_wsTempFolder.empty())
    NSDirectory::DeleteDirectory(m_wsTempFolder);
  m_wsTempFolder.clear();
  m_bOwnsTempFolder = false;
}

void CPdfRenderer::SetTempFolder(const std::wstring& folder) try {
  RemoveTempFolder();
  std::wstring base = folder;
  if (!base.empty()) {
    // A '\\' is a character of a Linux name: a folder ending in one is still a folder.
    if (base.back() != L'/') base += L'/';
    base += L"PDF";
  }
  if (base.empty()) return;
  // A bounded search: a folder filled with PDF_n names must not hang the renderer.
  for (int n = -1; n < 100000; ++n) {
    const std::wstring candidate = n < 0 ? base : base + L"_" + std::to_wstring(n);
    if (CreateFreshFolder(candidate)) {
      m_wsTempFolder = candidate;
      m_bOwnsTempFolder = true;
      return;
    }
    if (errno != EEXIST) break;
  }
  // Not made: the name is kept so temporary files fail where they are asked for.
  m_wsTempFolder = base;
} catch (...) {
  ScriboRenderer::EnterErrorState(m_bValid);
}

std::wstring CPdfRenderer::GetTempFile() try {
  if (!m_bOwnsTempFolder) return std::wstring();
  return NSFile::CFileBinary::CreateTempFileWithUniqueName(m_wsTempFolder, L"PDF");
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, std::wstring());
}

int CPdfRenderer::SaveToFile(const std::wstring& path) try {
  if (!m_bValid || !m_pDocument) return 1;
  FlushCommands();
  // Links waiting for a page that now exists, when the caller ended no page after it came.
  // One that cannot be written fails the answer, but the rest of the document is still saved.
  const bool linksWritten = WritePendingLinks();
  return m_pDocument->SaveToFile(path, true) && linksWritten ? 0 : 1;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1);
}

double CPdfRenderer::MmToPt(double value) const {
  return value * kPointsPerMm;
}

double CPdfRenderer::YToPt(double y) const {
  return (m_dPageHeight - y) * kPointsPerMm;
}

void CPdfRenderer::Reset() {
  m_oPen.Reset();
  m_oBrush.Reset();
  m_oFont.Reset();
  m_oPath.Clear();
  m_nClipDepth = 0;
}

long CPdfRenderer::get_Type(long* type) {
  *type = c_nPDFWriter;
  return 0;
}

long CPdfRenderer::NewPage() try {
  // An edit places new pages with AddPage, at an index.
  if (!m_bValid || m_bEditing) return 1;
  FlushCommands();
  Scribo::CPage* page = m_pDocument->AddPage();
  if (!page) {
    m_bValid = false;
    return 1;
  }
  page->SetWidth(MmToPt(m_dPageWidth));
  page->SetHeight(MmToPt(m_dPageHeight));
  m_pPage = page;
  Reset();
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::get_Height(double* value) {
  *value = m_dPageHeight;
  return 0;
}

long CPdfRenderer::put_Height(const double& value) try {
  // A NaN size has no clamp to fall into: it would make an empty page and NaN coordinates.
  if (!IsPageValid() || std::isnan(value)) return 1;
  if (m_bExistingPage) return 0;
  m_dPageHeight = value;
  m_pPage->SetHeight(MmToPt(value));
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::get_Width(double* value) {
  *value = m_dPageWidth;
  return 0;
}

long CPdfRenderer::put_Width(const double& value) try {
  // A NaN size has no clamp to fall into: it would make an empty page and NaN coordinates.
  if (!IsPageValid() || std::isnan(value)) return 1;
  if (m_bExistingPage) return 0;
  m_dPageWidth = value;
  m_pPage->SetWidth(MmToPt(value));
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::get_DpiX(double* value) {
  *value = 72;
  return 0;
}

long CPdfRenderer::get_DpiY(double* value) {
  *value = 72;
  return 0;
}

// Pen.
long CPdfRenderer::get_PenColor(long* value) {
  *value = m_oPen.m_oColor.lValue;
  return 0;
}
long CPdfRenderer::put_PenColor(const long& value) try {
  m_oPen.m_oColor.Set(value);
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::get_PenAlpha(long* value) {
  *value = m_oPen.m_nAlpha;
  return 0;
}
long CPdfRenderer::put_PenAlpha(const long& value) try {
  m_oPen.m_nAlpha = ClampAlpha(value);
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::get_PenSize(double* value) {
  *value = m_oPen.m_dSize;
  return 0;
}
long CPdfRenderer::put_PenSize(const double& value) {
  m_oPen.m_dSize = value;
  return 0;
}
long CPdfRenderer::get_PenDashStyle(unsigned char* value) {
  *value = m_oPen.m_nDashStyle;
  return 0;
}
long CPdfRenderer::put_PenDashStyle(const unsigned char& value) {
  m_oPen.m_nDashStyle = value;
  return 0;
}
long CPdfRenderer::get_PenLineStartCap(unsigned char* value) {
  *value = m_oPen.m_nStartCap;
  return 0;
}
long CPdfRenderer::put_PenLineStartCap(const unsigned char& value) {
  m_oPen.m_nStartCap = value;
  return 0;
}
long CPdfRenderer::get_PenLineEndCap(unsigned char* value) {
  *value = m_oPen.m_nEndCap;
  return 0;
}
long CPdfRenderer::put_PenLineEndCap(const unsigned char& value) {
  m_oPen.m_nEndCap = value;
  return 0;
}
long CPdfRenderer::get_PenLineJoin(unsigned char* value) {
  *value = m_oPen.m_nJoin;
  return 0;
}
long CPdfRenderer::put_PenLineJoin(const unsigned char& value) {
  m_oPen.m_nJoin = value;
  return 0;
}
long CPdfRenderer::get_PenDashOffset(double* value) {
  *value = m_oPen.m_dDashOffset;
  return 0;
}
long CPdfRenderer::put_PenDashOffset(const double& value) {
  m_oPen.m_dDashOffset = value;
  return 0;
}
long CPdfRenderer::get_PenAlign(long* value) {
  *value = m_oPen.m_lAlign;
  return 0;
}
long CPdfRenderer::put_PenAlign(const long& value) {
  m_oPen.m_lAlign = value;
  return 0;
}
long CPdfRenderer::get_PenMiterLimit(double* value) {
  *value = m_oPen.m_dMiter;
  return 0;
}
long CPdfRenderer::put_PenMiterLimit(const double& value) {
  m_oPen.m_dMiter = value;
  return 0;
}

// Zero-length dashes after the first pair go, their gap joining the gap before them; a
// zero-length gap goes too, its dashes joining. The total length and the dash-gap
// alternation stay.
long CPdfRenderer::PenDashPattern(double* pattern, long count) try {
  std::vector<double>& out = m_oPen.m_vDashPattern;
  out.clear();
  m_oPen.m_dDashPhase = 0;
  if (!pattern || count <= 0) return 0;
  for (long i = 0; i < count; ++i) {
    const double length = pattern[i];
    if (i < 2 || length >= 0.001) {
      out.push_back(length);
      continue;
    }
    // A zero-length entry: the next entry (of the other kind) joins the previous one of the
    // same kind, which is the last one copied, and both are skipped.
    if (i + 1 < count) {
      out.back() += pattern[i + 1];
    } else if (i % 2 == 1) {
      // A zero gap at the end: the last dash runs on into the first, so it joins the first
      // and the pattern starts that much later. The array keeps dash and gap alternating.
      m_oPen.m_dDashPhase = out.back();
      out.pop_back();
      out.front() += m_oPen.m_dDashPhase;
    }
    ++i;
  }
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

// Brush.
long CPdfRenderer::get_BrushType(long* value) {
  *value = m_oBrush.m_lType;
  return 0;
}
long CPdfRenderer::put_BrushType(const long& value) {
  m_oBrush.m_lType = value;
  return 0;
}
long CPdfRenderer::get_BrushColor1(long* value) {
  *value = m_oBrush.m_oColor1.lValue;
  return 0;
}
long CPdfRenderer::put_BrushColor1(const long& value) try {
  m_oBrush.m_oColor1.Set(value);
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::get_BrushAlpha1(long* value) {
  *value = m_oBrush.m_nAlpha1;
  return 0;
}
long CPdfRenderer::put_BrushAlpha1(const long& value) try {
  m_oBrush.m_nAlpha1 = ClampAlpha(value);
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::get_BrushColor2(long* value) {
  *value = m_oBrush.m_oColor2.lValue;
  return 0;
}
long CPdfRenderer::put_BrushColor2(const long& value) try {
  m_oBrush.m_oColor2.Set(value);
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::get_BrushAlpha2(long* value) {
  *value = m_oBrush.m_nAlpha2;
  return 0;
}
long CPdfRenderer::put_BrushAlpha2(const long& value) try {
  m_oBrush.m_nAlpha2 = ClampAlpha(value);
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::get_BrushTexturePath(std::wstring* value) try {
  *value = m_oBrush.m_wsTexturePath;
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::put_BrushTexturePath(const std::wstring& value) try {
  m_oBrush.m_wsTexturePath = value;
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::get_BrushTextureMode(long* value) {
  *value = m_oBrush.m_lTextureMode;
  return 0;
}
long CPdfRenderer::put_BrushTextureMode(const long& value) {
  m_oBrush.m_lTextureMode = value;
  return 0;
}
long CPdfRenderer::get_BrushTextureAlpha(long* value) {
  *value = m_oBrush.m_nTextureAlpha;
  return 0;
}
long CPdfRenderer::put_BrushTextureAlpha(const long& value) try {
  m_oBrush.m_nTextureAlpha = ClampAlpha(value);
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::get_BrushLinearAngle(double* value) {
  *value = m_oBrush.m_dLinearAngle;
  return 0;
}
long CPdfRenderer::put_BrushLinearAngle(const double& value) {
  m_oBrush.m_dLinearAngle = value;
  return 0;
}
long CPdfRenderer::BrushRect(const int& enabled, const double& left, const double& top,
                             const double& width, const double& height) try {
  m_oBrush.m_nRectValue = enabled;
  m_oBrush.m_bRectEnabled = enabled == 1;
  m_oBrush.m_dRectLeft = left;
  m_oBrush.m_dRectTop = top;
  m_oBrush.m_dRectWidth = width;
  m_oBrush.m_dRectHeight = height;
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::EnableBrushRect(const long& enabled) try {
  m_oBrush.m_bRectEnabled = enabled != 0;
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::BrushBounds(const double&, const double&, const double&, const double&) try {
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
// Font state; fonts are resolved when text is drawn.
long CPdfRenderer::get_FontName(std::wstring* value) try {
  *value = m_oFont.m_wsName;
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::put_FontName(const std::wstring& value) try {
  if (value != m_oFont.m_wsName) {
    m_oFont.m_wsName = value;
    m_bNeedUpdateTextFont = true;
  }
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::get_FontPath(std::wstring* value) try {
  *value = m_oFont.m_wsPath;
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::put_FontPath(const std::wstring& value) try {
  if (value != m_oFont.m_wsPath) {
    m_oFont.m_wsPath = value;
    m_bNeedUpdateTextFont = true;
  }
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::get_FontSize(double* value) {
  *value = m_oFont.m_dSize;
  return 0;
}
long CPdfRenderer::put_FontSize(const double& value) {
  if (std::fabs(value - m_oFont.m_dSize) > 0.001) m_oFont.m_dSize = value;
  return 0;
}
long CPdfRenderer::get_FontStyle(long* value) {
  *value = m_oFont.m_lStyle;
  return 0;
}
long CPdfRenderer::put_FontStyle(const long& value) {
  if (value != m_oFont.m_lStyle) {
    m_oFont.m_lStyle = value;
    m_oFont.m_bBold = (value & 1) != 0;
    m_oFont.m_bItalic = (value & 2) != 0;
    m_bNeedUpdateTextFont = true;
  }
  return 0;
}
long CPdfRenderer::get_FontStringGID(int* value) {
  *value = m_oFont.m_bGid ? 1 : 0;
  return 0;
}
long CPdfRenderer::put_FontStringGID(const int& value) {
  m_oFont.m_bGid = value != 0;
  return 0;
}
long CPdfRenderer::get_FontCharSpace(double* value) {
  *value = m_oFont.m_dCharSpace;
  return 0;
}
long CPdfRenderer::put_FontCharSpace(const double& value) {
  if (std::fabs(value - m_oFont.m_dCharSpace) > 0.001) m_oFont.m_dCharSpace = value;
  return 0;
}
long CPdfRenderer::get_FontFaceIndex(int* value) {
  *value = m_oFont.m_nFaceIndex;
  return 0;
}
long CPdfRenderer::put_FontFaceIndex(const int& value) {
  if (value != m_oFont.m_nFaceIndex) {
    m_oFont.m_nFaceIndex = value;
    m_bNeedUpdateTextFont = true;
  }
  return 0;
}

long CPdfRenderer::CommandDrawTextPdf(const std::wstring&, const unsigned int*,
                                      const unsigned int, const std::wstring&, const double&,
                                      const double&, const double&, const double&) try {
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::PathCommandTextPdf(const std::wstring&, const unsigned int*,
                                      const unsigned int, const std::wstring&, const double&,
                                      const double&, const double&, const double&) try {
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::CommandLong(const long&, const long&) try {
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::CommandDouble(const long&, const double&) try {
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
long CPdfRenderer::CommandString(const long&, const std::wstring&) try {
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
