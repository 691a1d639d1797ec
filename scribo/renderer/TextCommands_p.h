// Not part of the interface: the text commands CPdfRenderer queues between drawing calls and
// the manager that writes them as compact text objects, and text added to a path.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "renderer/PathCommands_p.h"
#include "scribo/PdfRenderer.h"

namespace Scribo {
class CFontCidTrueType;
}

namespace ScriboRenderer {

class CRendererCommandBase {
 public:
  enum EType { Text = 1 };
  virtual ~CRendererCommandBase() = default;
  virtual EType GetType() const = 0;
};

// One drawing call's glyphs on one baseline (points, y upwards) and the state they are drawn
// in; the fields other than the codes and position are filled in by the caller.
class CRendererTextCommand : public CRendererCommandBase {
 public:
  CRendererTextCommand(std::vector<uint8_t> codes, double x, double y)
      : m_vCodes(std::move(codes)), m_dX(x), m_dY(y) {}
  EType GetType() const override { return Text; }

  std::vector<uint8_t> m_vCodes;  // two bytes a glyph, high byte first
  double m_dX, m_dY;
  Scribo::CFontCidTrueType* m_pFont = nullptr;
  bool m_bFauxItalic = false;
  bool m_bFauxBold = false;
  double m_dSize = -1;
  long m_lColor = 0;  // red in the low byte, then green, blue
  unsigned char m_nAlpha = 255;
  double m_dCharSpace = 0;
  int m_nRenderMode = 0;
  double m_dHorScaling = 100;
};

// Text painted as the outline of a path: "BT", font, spacing, rendering mode 1, "Tj", "ET".
class CPathText : public CPathCommandBase {
 public:
  CPathText(Scribo::CFontCidTrueType* font, std::vector<uint8_t> codes, double x, double y,
            double size, double charSpace)
      : m_pFont(font),
        m_vCodes(std::move(codes)),
        m_dX(x),
        m_dY(y),
        m_dSize(size),
        m_dCharSpace(charSpace) {}
  // The run alone, stroked, as a text object of its own.
  void Draw(Scribo::CPage* page) const override;
  // The run inside an open text object, under `matrix` (null: the matrix in force).
  void Show(Scribo::CPage* page, const CPdfRenderer::CTransform* matrix) const;
  void UpdateBounds(double&, double&, double&, double&) const override {}
  void GetLastPoint(double& x, double& y) const override { x = m_dX, y = m_dY; }
  EType GetType() const override { return TextOnPath; }

 private:
  Scribo::CFontCidTrueType* m_pFont;
  std::vector<uint8_t> m_vCodes;
  double m_dX, m_dY, m_dSize, m_dCharSpace;
};

}  // namespace ScriboRenderer

// Queued text commands of the current page, written when anything else reaches the page.
class CPdfRenderer::CCommandManager {
 public:
  explicit CCommandManager(CPdfRenderer* owner) : m_pOwner(owner) {}
  ~CCommandManager() { Clear(); }
  CCommandManager(const CCommandManager&) = delete;
  CCommandManager& operator=(const CCommandManager&) = delete;

  // Queues a text command with the codes and the defaults; the caller fills in the rest.
  ScriboRenderer::CRendererTextCommand* AddText(std::vector<uint8_t> codes, double x, double y);
  void SetTransform(const CTransform& transform) { m_oTransform = transform; }
  // Writes the queue on the owner's page and empties it.
  void Flush();

 private:
  void Add(std::unique_ptr<ScriboRenderer::CRendererCommandBase> command);
  void Clear() { m_vCommands.clear(); }

  CPdfRenderer* m_pOwner;
  std::vector<std::unique_ptr<ScriboRenderer::CRendererCommandBase>> m_vCommands;
  CTransform m_oTransform;
};
