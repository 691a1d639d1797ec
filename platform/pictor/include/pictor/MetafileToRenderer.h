// The player of the editors' drawing-command files: it replays the commands of a buffer as
// IRenderer calls (pages, pen, brushes of every kind, transforms, paths, clips, fonts and
// text, glyph-index text, pictures, 1-bit pictures, links and form fields). The format is
// ours and is described in pictor's README; testing/DrawingCommandWriter.h writes it.
//
// A player belongs to one thread, with its renderer. Failure: ConvertBufferToRenderer
// answers false for a buffer that is not a command file, a command it does not know or
// operands cut short; the commands before the fault have been played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pictor/IRenderer.h"

namespace NSFonts {
class IApplicationFonts;
}
namespace NSImages {
class CPixJbig2;
}

// What the converter knows of the document: where its pictures and themes are, and whether
// the player should pick fonts from the application fonts.
struct CConvertFromBinParams {
  std::wstring m_sMediaDirectory;
  std::wstring m_sInternalMediaDirectory;
  std::wstring m_sThemesDirectory;
  bool m_bIsUsePicker = false;
};

// The player's hooks. The renderer is borrowed and must outlive the player.
class IMetafileToRenderter {
 public:
  explicit IMetafileToRenderter(IRenderer* renderer) : m_pRenderer(renderer) {}
  virtual ~IMetafileToRenderter() = default;
  IMetafileToRenderter(const IMetafileToRenderter&) = delete;
  IMetafileToRenderter& operator=(const IMetafileToRenderter&) = delete;

  // A picture the commands name, as a path: absolute paths stay, others are looked up in the
  // media folder. Names that climb out of it ("..") answer an empty path.
  virtual std::wstring GetImagePath(const std::wstring& name);
  // Gradient geometry in mm; the base class has no renderer call for it and does nothing.
  virtual void SetLinearGradiant(const double& x0, const double& y0, const double& x1,
                                 const double& y1);
  virtual void SetRadialGradiant(const double& x0, const double& y0, const double& r0,
                                 const double& x1, const double& y1, const double& r1);
  virtual void InitPicker(NSFonts::IApplicationFonts* fonts);
  virtual void InitPicker(const std::wstring& fontsFolder);
  // A 1-bit picture (1 ink, drawn black; 0 white, both opaque) into the rectangle (mm). The
  // base class draws it as a picture through DrawImage; writers with a 1-bit form of their
  // own take it here.
  virtual void DrawImage1bpp(NSImages::CPixJbig2* pix, double x, double y, double w, double h);

  IRenderer* GetRenderer() const { return m_pRenderer; }
  void SetMediaDirectory(const std::wstring& folder) { m_sMediaDirectory = folder; }
  void SetInternalMediaDirectory(const std::wstring& folder) { m_sInternalMediaDirectory = folder; }
  void SetThemesDirectory(const std::wstring& folder) { m_sThemesDirectory = folder; }
  void SetTempDirectory(const std::wstring& folder) { m_sTempDirectory = folder; }
  const std::wstring& GetTempDirectory() const { return m_sTempDirectory; }

 protected:
  IRenderer* m_pRenderer;
  std::wstring m_sMediaDirectory;
  std::wstring m_sInternalMediaDirectory;
  std::wstring m_sThemesDirectory;
  std::wstring m_sTempDirectory;
  NSFonts::IApplicationFonts* m_pPickerFonts = nullptr;
};

namespace NSWebSuiteBinToPdf {

// The four bytes every command file starts with.
constexpr char kDrawingCommandsMagic[4] = {'K', 'D', 'C', '1'};

// Command codes; operands follow each code (see pictor's README).
enum EDrawingCommand : uint8_t {
  DrawCmdPage = 0x01,
  DrawCmdPen = 0x02,
  DrawCmdBrushSolid = 0x03,
  DrawCmdBrushLinear = 0x04,
  DrawCmdBrushRadial = 0x05,
  DrawCmdTransform = 0x06,
  DrawCmdBrushTexture = 0x07,
  DrawCmdBrushHatch = 0x08,
  DrawCmdPathStart = 0x10,
  DrawCmdMoveTo = 0x11,
  DrawCmdLineTo = 0x12,
  DrawCmdCurveTo = 0x13,
  DrawCmdClose = 0x14,
  DrawCmdDrawPath = 0x15,
  DrawCmdPathEnd = 0x16,
  DrawCmdClip = 0x17,
  DrawCmdResetClip = 0x18,
  DrawCmdFont = 0x20,
  DrawCmdText = 0x21,
  DrawCmdGlyphText = 0x22,
  DrawCmdPicture = 0x30,
  DrawCmdPicture1bpp = 0x31,
  DrawCmdHyperlink = 0x40,
  DrawCmdLink = 0x41,
  DrawCmdFormField = 0x50,
};

// Bits of a form-field command's flags.
enum EDrawingFieldFlag : uint32_t {
  DrawFieldRequired = 0x001,
  DrawFieldPlaceholder = 0x002,
  DrawFieldBorder = 0x004,
  DrawFieldBackground = 0x008,
  DrawFieldMultiline = 0x010,
  DrawFieldComb = 0x020,
  DrawFieldAutoSize = 0x040,
  DrawFieldEditable = 0x080,
  DrawFieldOn = 0x100,
  // The kind's own settings follow the options (check marks, picture fitting, signer).
  DrawFieldKindSettings = 0x200,
  DrawFieldProportional = 0x400,
  DrawFieldKeepBorder = 0x800,
  DrawFieldSigningTime = 0x1000,
};

// Replays the buffer onto the player's renderer.
bool ConvertBufferToRenderer(const uint8_t* data, size_t length, IMetafileToRenderter* player);

}  // namespace NSWebSuiteBinToPdf
