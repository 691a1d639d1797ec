// The native viewer's finished page pictures, handed over on the viewer's thread and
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
  std::vector<PageImage> Take() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::move(images_);
  }

 private:
  std::mutex lock_;
  std::vector<PageImage> images_;
};

}  // namespace kel_client_renderer
