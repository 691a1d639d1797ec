// Not part of the interface: pictor's player of drawing commands for printed pages, which
// finds the pictures the commands name through the print state.
//
// Threads: the thread that delivers the print events (see CPrintData).
#pragma once

#include "print/PrintData_p.h"

#include <pictor/MetafileToRenderer.h>

class CMetafileToRenderterDesktop : public IMetafileToRenderter {
 public:
  // The renderer and the print state must outlive the player.
  CMetafileToRenderterDesktop(IRenderer* renderer, CPrintData* print)
      : IMetafileToRenderter(renderer), m_pPrint(print) {}

  std::wstring GetImagePath(const std::wstring& name) override {
    return m_pPrint->GetImagePath(name);
  }

 private:
  CPrintData* m_pPrint;
};
