// The unsupported-fill probe of the Qt printing renderer. The core plays a page into it
// before printing the page through the renderer: the probe's renderer draws nothing, keeps
// the brush type, and throws the int 21 when a path is filled with a brush the Qt renderer
// cannot draw (anything but a solid colour or a texture). The player around it turns the
// command player's gradient calls into brush types the renderer sees.
//
// Owner: the corrector holds the checker's one reference; whoever asked
// CQRenderer::GetChecker deletes the corrector. Thread: the printing thread (the GUI
// thread). Failure: the thrown int is the only signal; the probe stays fit for deletion.
#pragma once

#include <deskhub/KelRef.h>
#include <pictor/MetafileToRenderer.h>
#include <pictor/NullRenderer.h>

namespace NSQRenderer {

// The int the probe throws.
constexpr int kUnsupportedFill = 21;
// Brush types the probe sets for the player's gradients.
constexpr long kLinearGradientBrush = 2006;
constexpr long kRadialGradientBrush = 2007;

class CQRendererChecker : public CNullRenderer {
 public:
  long get_Type(long* type) override;
  long put_BrushType(const long& value) override;
  // Throws kUnsupportedFill for a fill with a brush other than solid (1000) or texture
  // (3008).
  long DrawPath(const long& flags) override;

 private:
  long m_nBrushType = c_BrushTypeSolid;
};

class CQRenderterCorrector : public IMetafileToRenderter {
 public:
  // Takes over the checker's reference.
  explicit CQRenderterCorrector(CQRendererChecker* checker);
  ~CQRenderterCorrector() override;

  // Pictures are never opened by the probe.
  std::wstring GetImagePath(const std::wstring& name) override;
  void SetLinearGradiant(const double& x0, const double& y0, const double& x1,
                         const double& y1) override;
  void SetRadialGradiant(const double& x0, const double& y0, const double& r0, const double& x1,
                         const double& y1, const double& r1) override;
  void InitPicker(NSFonts::IApplicationFonts* fonts) override;
  void InitPicker(const std::wstring& fontsFolder) override;

 private:
  NSEditorApi::CKelRef<CQRendererChecker> m_checker;  // the player's renderer
};

}  // namespace NSQRenderer
