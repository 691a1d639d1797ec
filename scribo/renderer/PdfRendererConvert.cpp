// CPdfRenderer: conversion of the editors' drawing-command files through pictor's player.
#include "scribo/PdfRenderer.h"
#include "renderer/Guarded_p.h"

#include <memory>
#include <vector>

#include <pictor/Jbig2.h>
#include <pictor/MetafileToRenderer.h>
#include <tessel/Base64.h>
#include <tessel/File.h>

namespace NSWebSuiteBinToPdf {

// The player over a CPdfRenderer: gradient geometry and 1-bit pictures go to the renderer's
// own calls.
class CMetafileToRenderterPDF : public IMetafileToRenderter {
 public:
  // The renderer is borrowed, not owned, and has to outlive the player; PlayCommands passes
  // itself.
  explicit CMetafileToRenderterPDF(CPdfRenderer* renderer)
      : IMetafileToRenderter(renderer), m_pPdf(renderer) {}
  // This sets the geometry and the brush type only; the stops come through
  // put_BrushGradientColors. A brush type put afterwards replaces the gradient.
  void SetLinearGradiant(const double& x0, const double& y0, const double& x1,
                         const double& y1) override {
    m_pPdf->SetLinearGradient(x0, y0, x1, y1);
  }
  void SetRadialGradiant(const double& x0, const double& y0, const double& r0, const double& x1,
                         const double& y1, const double& r1) override {
    m_pPdf->SetRadialGradient(x0, y0, r0, x1, y1, r1);
  }
  void DrawImage1bpp(NSImages::CPixJbig2* pix, double x, double y, double w, double h) override {
    if (pix) m_pPdf->DrawImage1bpp(pix, pix->GetWidth(), pix->GetHeight(), x, y, w, h);
  }

 private:
  CPdfRenderer* m_pPdf;
};

}  // namespace NSWebSuiteBinToPdf

// The input is Base64 text here and raw bytes in OnlineWordToPdfFromBinary; otherwise the two are
// the same. Answers 0 on success, and params may be null.
int CPdfRenderer::OnlineWordToPdf(const std::wstring& input, const std::wstring& output,
                                  CConvertFromBinParams* params) try {
  return ConvertCommandFile(input, output, false, params) ? 0 : 1;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1);
}

int CPdfRenderer::OnlineWordToPdfFromBinary(const std::wstring& input,
                                            const std::wstring& output,
                                            CConvertFromBinParams* params) try {
  return ConvertCommandFile(input, output, true, params) ? 0 : 1;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1);
}

// Replays the file onto the document as it stands, without starting a new one. An empty output
// name skips the save and still counts as success, leaving the drawing in the renderer.
bool CPdfRenderer::ConvertCommandFile(const std::wstring& input, const std::wstring& output,
                                      bool binary, CConvertFromBinParams* params) {
  std::vector<uint8_t> content;
  if (!NSFile::CFileBinary::ReadAllBytes(input, content)) return false;
  // Holds the default parameters until the function ends, since params is only a plain pointer to
  // them.
  std::unique_ptr<CConvertFromBinParams> own;
  if (!params) {
    own = std::make_unique<CConvertFromBinParams>();
    params = own.get();
  }
  // Written into the caller's object when one was given, so a later call with the same params
  // keeps this folder even if its input lies elsewhere.
  if (params->m_sMediaDirectory.empty()) params->m_sMediaDirectory = NSFile::GetDirectoryName(input);
  if (binary) {
    PlayCommands(content.data(), content.size(), params);
  } else {
    std::vector<uint8_t> decoded;
    // Decoded in full before anything is played, so text that is not valid Base64 draws nothing.
    if (!NSBase64::Decode(reinterpret_cast<const char*>(content.data()), content.size(), decoded))
      return false;
    PlayCommands(decoded.data(), decoded.size(), params);
  }
  return output.empty() || SaveToFile(output) == 0;
}

// The player lives for one replay. Its folders, and the font picker when asked for, are set before
// the commands run because those may already need them.
void CPdfRenderer::PlayCommands(const uint8_t* data, size_t length, CConvertFromBinParams* params) {
  NSWebSuiteBinToPdf::CMetafileToRenderterPDF player(this);
  player.SetTempDirectory(GetTempDirectory());
  player.SetMediaDirectory(params->m_sMediaDirectory);
  player.SetInternalMediaDirectory(params->m_sInternalMediaDirectory);
  player.SetThemesDirectory(params->m_sThemesDirectory);
  if (params->m_bIsUsePicker) player.InitPicker(GetApplicationFonts());
  // Commands the file could not carry end the replay; what was drawn before them stays.
  NSWebSuiteBinToPdf::ConvertBufferToRenderer(data, length, &player);
}
