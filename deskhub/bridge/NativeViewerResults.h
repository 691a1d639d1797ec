// The native viewer's finished page pictures and texts, handed over on the viewer's thread and
// taken on the page's; its lock is taken alone and nothing is called under it.
#pragma once

#include "NativeViewer.h"

#include <mutex>
#include <string>
#include <vector>

namespace kel_client_renderer {

// Finished pictures, handed over on the viewer's thread and taken on the page's.
class CNativeViewerResults : public INativeViewer_Events {
 public:
  struct PageImage {
    std::wstring url;
    int page, width, height;
  };
  void OnPageImageReady(const std::wstring& url, int page, int width, int height) override {
    std::lock_guard<std::mutex> guard(lock_);
    images_.push_back({url, page, width, height});
  }
  struct PageText {
    std::string text;
    int page, info1, info2, info3, info4;
  };
  // The third and fourth counts change places, as pages read them.
  void OnPageTextReady(int page, int a, int b, int c, int d, const std::string& text) override {
    std::lock_guard<std::mutex> guard(lock_);
    texts_.push_back({text, page, a, b, d, c});
  }
  std::vector<PageImage> Take(std::vector<PageText>* texts) {
    std::lock_guard<std::mutex> guard(lock_);
    texts->swap(texts_);
    texts_.clear();
    return std::move(images_);
  }

 private:
  std::mutex lock_;
  std::vector<PageImage> images_;
  std::vector<PageText> texts_;
};

}  // namespace kel_client_renderer
