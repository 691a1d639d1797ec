// The bound itself, and the places that see libgxps's pictures before their pixels are
// allocated: its calls to cairo_image_surface_create (a JPEG's or TIFF's surface) and to
// png_read_update_info (a PNG's size, its buffer made next) come here first: the
// program's definitions come before the libraries' in the lookup.
#include "MemoryBound.h"

#include <cairo.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace NSPaperset {
namespace WorkerMemory {
namespace {

struct State {
  rlim_t base = 0;  // 0: no bound
  uint64_t pictures = 0;
  bool drawing = false;
  void (*refused)() = nullptr;
};

State& Now() {
  static State state;
  return state;
}

void Apply(rlim_t soft) {
  const State& s = Now();
  const rlimit bound{soft, s.base + kMostPictureBytes};
  setrlimit(RLIMIT_AS, &bound);
}

// Room for one picture's surface, or the refusal.
void MakeRoom(int width, int height) {
  State& s = Now();
  if (!s.drawing || s.base == 0 || width <= 0 || height <= 0) return;
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  const uint64_t bytes = pixels * 4;
  if (pixels > kMostPicturePixels || s.pictures + bytes > kMostPictureBytes) {
    if (s.refused) s.refused();
    _exit(3);
  }
  s.pictures += bytes;
  Apply(s.base + s.pictures);
}

}  // namespace

void Bound(void (*refused)()) {
  State& s = Now();
  s.refused = refused;
  unsigned long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  const bool read = statm && std::fscanf(statm, "%lu", &pages) == 1;
  if (statm) std::fclose(statm);
  if (!read) return;
  s.base = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + kBaseBeyondStart;
  Apply(s.base);
}

void NewPage() {
  State& s = Now();
  s.pictures = 0;
  if (s.base) Apply(s.base);
}

void BeginDrawing() { Now().drawing = true; }
void EndDrawing() { Now().drawing = false; }

}  // namespace WorkerMemory
}  // namespace NSPaperset

// Seen by the libraries: the build hides a program's own symbols by default.
#define KEL_SEEN_BY_LIBRARIES extern "C" __attribute__((visibility("default")))

KEL_SEEN_BY_LIBRARIES cairo_surface_t* cairo_image_surface_create(cairo_format_t format, int width,
                                                                  int height) {
  using Create = cairo_surface_t* (*)(cairo_format_t, int, int);
  static const Create cairo =
      reinterpret_cast<Create>(dlsym(RTLD_NEXT, "cairo_image_surface_create"));
  NSPaperset::WorkerMemory::MakeRoom(width, height);
  return cairo(format, width, height);
}

// libpng's functions, found at run time: the program does not link libpng, libgxps does.
KEL_SEEN_BY_LIBRARIES void png_read_update_info(void* png, void* info) {
  using Update = void (*)(void*, void*);
  using Header = uint32_t (*)(void*, void*, uint32_t*, uint32_t*, int*, int*, int*, int*, int*);
  static const Update libpng = reinterpret_cast<Update>(dlsym(RTLD_NEXT, "png_read_update_info"));
  static const Header header = reinterpret_cast<Header>(dlsym(RTLD_NEXT, "png_get_IHDR"));
  libpng(png, info);
  uint32_t width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0, compression = 0, filter = 0;
  if (header && header(png, info, &width, &height, &depth, &colour, &interlace, &compression,
                       &filter))
    NSPaperset::WorkerMemory::MakeRoom(int(std::min<uint32_t>(width, INT32_MAX)),
                                       int(std::min<uint32_t>(height, INT32_MAX)));
}
