// paperset-worker: opens one XPS package with libgxps and answers the reader's requests
// for page sizes and drawn pages (src/WorkerProtocol_p.h). It runs apart from the reader
// because libgxps ends its process on some damaged input; then only this process ends.
// Thread: the main one serves; a second only waits for the reader to hang up. Failure: a
// request it cannot serve gets kFailed; a broken channel ends it; a page whose pictures
// the memory bound refuses (MemoryBound.h) gets kTooLarge and ends it; past the bound any
// other allocation fails (libgxps then ends the process or skips what it could not hold).
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "../src/GxpsHandles_p.h"
#include "MemoryBound.h"
#include "pictor/PagePicture.h"
#include "../src/WorkerProtocol_p.h"

namespace {

using NSPaperset::GObjectHandle;
namespace W = NSPaperset::Worker;

bool SendAll(const void* data, size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (length > 0) {
    const ssize_t sent = send(W::kChannelFd, bytes, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes += sent;
    length -= size_t(sent);
  }
  return true;
}

bool ReceiveAll(void* data, size_t length) {
  auto* bytes = static_cast<unsigned char*>(data);
  while (length > 0) {
    const ssize_t got = recv(W::kChannelFd, bytes, length, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    length -= size_t(got);
  }
  return true;
}

// The draw request being served, for a refusal made in the middle of it.
const W::Request* drawing = nullptr;

struct Page {
  GXPSDocument* document;
  guint index;  // within its document
};

class Package {
 public:
  bool Open() {
    // The reader's sealed copy, opened anew so that libgxps may seek as it likes.
    GObjectHandle<GFile> location(
        g_file_new_for_path(("/proc/self/fd/" + std::to_string(W::kPackageFd)).c_str()));
    NSPaperset::ErrorHolder error;
    file_.reset(gxps_file_new(location.get(), error.Out()));
    if (!file_) return false;
    const guint count = gxps_file_get_n_documents(file_.get());
    for (guint d = 0; d < count; ++d) {
      NSPaperset::ErrorHolder documentError;
      GObjectHandle<GXPSDocument> document(
          gxps_file_get_document(file_.get(), d, documentError.Out()));
      if (!document) continue;
      const guint n = gxps_document_get_n_pages(document.get());
      for (guint p = 0; p < n && pages_.size() < W::kMostPages; ++p)
        pages_.push_back({document.get(), p});
      documents_.push_back(std::move(document));
    }
    return !pages_.empty();
  }

  bool SendOpened() const {
    const W::OpenReply reply{W::kDone, uint32_t(pages_.size())};
    std::vector<W::PageSize> sizes(pages_.size(), W::PageSize{0, 0});
    for (size_t i = 0; i < pages_.size(); ++i) {
      double w = 0, h = 0;
      if (gxps_document_get_page_size(pages_[i].document, pages_[i].index, &w, &h))
        sizes[i] = {w, h};
    }
    return SendAll(&reply, sizeof reply) &&
           SendAll(sizes.data(), sizes.size() * sizeof(W::PageSize));
  }

  bool Serve(const W::Request& request) {
    if (request.op == W::kPageSize) return SendSize(request.page);
    if (request.op == W::kDraw) return SendDrawn(request);
    return false;
  }

 private:
  // The page parsed last stays parsed: the reader asks its size, then draws it.
  GXPSPage* Load(uint32_t index, double& w, double& h) {
    if (index >= pages_.size()) return nullptr;
    if (!loaded_ || loadedIndex_ != index) {
      loaded_.reset();
      NSPaperset::WorkerMemory::NewPage();
      NSPaperset::ErrorHolder error;
      loaded_.reset(
          gxps_document_get_page(pages_[index].document, pages_[index].index, error.Out()));
      loadedIndex_ = index;
    }
    if (!loaded_) return nullptr;
    gxps_page_get_size(loaded_.get(), &w, &h);
    if (!(std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0)) return nullptr;
    return loaded_.get();
  }

  bool SendSize(uint32_t index) {
    W::SizeReply reply{W::kFailed, 0, {0, 0}};
    if (Load(index, reply.size.width, reply.size.height)) reply.status = W::kDone;
    return SendAll(&reply, sizeof reply);
  }

  bool SendDrawn(const W::Request& request) {
    drawing = &request;
    double w = 0, h = 0;
    GXPSPage* page = Load(request.page, w, h);
    std::vector<unsigned char> pixels;
    if (page && Drawable(request)) pixels = Render(page, w, h, request);
    const W::DrawReply reply{pixels.empty() ? W::kFailed : W::kDone, request.width,
                             request.height, 0};
    return SendAll(&reply, sizeof reply) && SendAll(pixels.data(), pixels.size());
  }

  // The reader asks no more than a page picture may hold.
  static bool Drawable(const W::Request& request) {
    return request.width > 0 && request.height > 0 &&
           request.width <= NSPictor::kMaxPagePictureSide &&
           request.height <= NSPictor::kMaxPagePictureSide &&
           uint64_t(request.width) * uint64_t(request.height) <=
               NSPictor::kMaxPagePicturePixels;
  }

  static std::vector<unsigned char> Render(GXPSPage* page, double w, double h,
                                           const W::Request& request) {
    NSPaperset::SurfaceHandle surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, request.width, request.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return {};
    {
      NSPaperset::CairoHandle cr(cairo_create(surface.get()));
      cairo_set_source_rgb(cr.get(), 1, 1, 1);
      cairo_paint(cr.get());
      cairo_scale(cr.get(), request.width / w, request.height / h);
      NSPaperset::ErrorHolder error;
      // A page libgxps stops drawing half way keeps what it drew.
      NSPaperset::WorkerMemory::BeginDrawing(request.width, request.height);
      gxps_page_render(page, cr.get(), error.Out());
      NSPaperset::WorkerMemory::EndDrawing();
    }
    cairo_surface_flush(surface.get());
    const size_t rowBytes = size_t(request.width) * 4;
    std::vector<unsigned char> pixels(rowBytes * size_t(request.height));
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const size_t stride = size_t(cairo_image_surface_get_stride(surface.get()));
    // The paper is opaque, so cairo's premultiplied samples are already straight.
    for (int row = 0; row < request.height; ++row)
      std::memcpy(pixels.data() + size_t(row) * rowBytes, data + size_t(row) * stride, rowBytes);
    return pixels;
  }

  GObjectHandle<GXPSFile> file_;
  std::vector<GObjectHandle<GXPSDocument>> documents_;
  std::vector<Page> pages_;
  GObjectHandle<GXPSPage> loaded_;
  uint32_t loadedIndex_ = 0;
};

// A page whose pictures the memory bound refuses: the reader learns why, then the worker
// ends (libgxps is in the middle of the page).
void RefusePicture() {
  if (drawing) {
    const W::DrawReply reply{W::kTooLarge, drawing->width, drawing->height, 0};
    SendAll(&reply, sizeof reply);
  }
}

// The worker's life is the reader's channel: once the reader closes it, or its process
// ends by any means, the worker ends, even in the middle of a page. (A parent-death
// signal would follow the thread that started the worker, not the reader's process.)
// False when no thread can watch: the worker then refuses its document rather than run on
// without the watch.
bool EndWhenReaderHangsUp() {
  try {
    std::thread([] {
      pollfd channel{W::kChannelFd, POLLRDHUP, 0};
      while (true) {
        if (poll(&channel, 1, -1) > 0 &&
            (channel.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)))
          _exit(0);
      }
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace

int main() {
  const bool watched = EndWhenReaderHangsUp();
  NSPaperset::WorkerMemory::Bound(RefusePicture);
  Package package;
  if (!watched || !package.Open()) {
    const W::OpenReply refused{W::kFailed, 0};
    SendAll(&refused, sizeof refused);
    return 0;
  }
  if (!package.SendOpened()) return 0;
  W::Request request{};
  while (ReceiveAll(&request, sizeof request))
    if (!package.Serve(request)) return 0;
  return 0;
}
