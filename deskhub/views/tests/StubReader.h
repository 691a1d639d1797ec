// A fixed-layout reader for print tests: it loads anything, answers pages of 595.2 x 841.68
// points at 72 dpi (A4) and draws nothing; tests override what they watch. Test programs only.
#pragma once

#include <pictor/IDovoviDrawingFile.h>

#include <string>

namespace kel_test {

class StubReader : public IDovoviDrawingFile {
 public:
  StubReader(int pages, DovoviDrawingFileType type) : m_pages(pages), m_type(type) {}
  bool LoadFromFile(const std::wstring&, const std::wstring&, const std::wstring&,
                    const std::wstring&) override {
    return true;
  }
  bool LoadFromMemory(unsigned char*, unsigned int, const std::wstring&, const std::wstring&,
                      const std::wstring&) override {
    return false;
  }
  void Close() override {}
  NSFonts::IApplicationFonts* GetFonts() override { return nullptr; }
  DovoviDrawingFileType GetType() override { return m_type; }
  std::wstring GetTempDirectory() override { return L""; }
  void SetTempDirectory(const std::wstring&) override {}
  int GetPagesCount() override { return m_pages; }
  void GetPageInfo(int, double* width, double* height, double* dpiX, double* dpiY) override {
    *width = 595.2, *height = 841.68, *dpiX = 72, *dpiY = 72;
  }
  void DrawPageOnRenderer(IRenderer*, int, bool*) override {}
  std::wstring GetInfo() override { return L""; }

 private:
  int m_pages;
  DovoviDrawingFileType m_type;
};

}  // namespace kel_test
