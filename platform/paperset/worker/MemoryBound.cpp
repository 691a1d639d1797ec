// The bound itself, and the places that see libgxps's pictures and groups before their
// pixels are allocated: its calls to cairo_image_surface_create (a JPEG's or TIFF's
// surface), to png_read_update_info (a PNG's size, its buffer made next) and to cairo's
// group calls come here first: the program's definitions come before the libraries' in the
// lookup.
#include "MemoryBound.h"

#include <cairo.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace NSPaperset {
namespace WorkerMemory {
namespace {

struct State {
  rlim_t base = 0;  // 0: no bound
  uint64_t pictures = 0;
  std::vector<uint64_t> openGroups;  // bytes of each group surface open, innermost last
  uint64_t groups = 0;               // their sum
  uint64_t popped = 0;  // the largest group ended on this page: its pattern may still be held
  bool drawing = false;
  int pageWidth = 0, pageHeight = 0;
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

// The room beyond the start: kBaseBeyondStart, or less where the environment asks for less
// (kHeadroomVariable; tests show the bound so on small pages).
uint64_t Headroom() {
  const char* asked = std::getenv(kHeadroomVariable);
  if (!asked) return kBaseBeyondStart;
  char* end = nullptr;
  const unsigned long long bytes = std::strtoull(asked, &end, 10);
  if (end == asked || *end != 0 || bytes == 0) return kBaseBeyondStart;
  return std::min<uint64_t>(bytes, kBaseBeyondStart);
}

uint64_t Counted(const State& s) {
  return s.pictures + s.groups + s.popped;
}

[[noreturn]] void Refuse() {
  const State& s = Now();
  if (s.refused) s.refused();
  _exit(3);
}

// Room for one picture's surface, or the refusal.
void MakeRoom(int width, int height) {
  State& s = Now();
  if (!s.drawing || s.base == 0 || width <= 0 || height <= 0) return;
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  const uint64_t bytes = pixels * 4;
  if (pixels > kMostPicturePixels || Counted(s) + bytes > kMostPictureBytes) Refuse();
  s.pictures += bytes;
  Apply(s.base + Counted(s));
}

// The pixels of the group cairo is about to open on `cr`: its clip's extent in device
// space, no larger than the page; none on surfaces that hold no pixels (recordings).
uint64_t GroupBytes(cairo_t* cr) {
  const State& s = Now();
  if (cairo_surface_get_type(cairo_get_group_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE) return 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
  for (double x : {x1, x2})
    for (double y : {y1, y2}) {
      double dx = x, dy = y;
      cairo_user_to_device(cr, &dx, &dy);
      left = std::min(left, dx), right = std::max(right, dx);
      top = std::min(top, dy), bottom = std::max(bottom, dy);
    }
  // Whole pixels the extent touches; a page's worth where the numbers say nothing.
  const double width = std::isfinite(right - left) ? std::ceil(right - left) + 2 : s.pageWidth;
  const double height = std::isfinite(bottom - top) ? std::ceil(bottom - top) + 2 : s.pageHeight;
  return uint64_t(std::clamp(width, 0.0, double(s.pageWidth))) *
         uint64_t(std::clamp(height, 0.0, double(s.pageHeight))) * 4;
}

void OpenGroup(cairo_t* cr) {
  State& s = Now();
  const uint64_t bytes = s.drawing && s.base != 0 ? GroupBytes(cr) : 0;
  if (Counted(s) + bytes > kMostPictureBytes) Refuse();
  s.openGroups.push_back(bytes);
  s.groups += bytes;
  if (bytes) Apply(s.base + Counted(s));
}

void CloseGroup() {
  State& s = Now();
  if (s.openGroups.empty()) return;
  const uint64_t bytes = s.openGroups.back();
  s.openGroups.pop_back();
  s.groups -= bytes;
  s.popped = std::max(s.popped, bytes);
  if (bytes && s.base) Apply(s.base + Counted(s));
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
  s.base = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + Headroom();
  Apply(s.base);
}

void NewPage() {
  State& s = Now();
  s.pictures = 0;
  s.popped = 0;
  if (s.base) Apply(s.base + Counted(s));
}

void BeginDrawing(int width, int height) {
  State& s = Now();
  s.drawing = true;
  s.pageWidth = width;
  s.pageHeight = height;
}

void EndDrawing() {
  State& s = Now();
  s.drawing = false;
  s.openGroups.clear();
  s.groups = 0;
  s.popped = 0;
  if (s.base) Apply(s.base + Counted(s));
}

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

// A translucent canvas's group, and its end. cairo_pop_group_to_source may end the group
// through cairo_pop_group: counted once.
namespace {
thread_local bool endingGroup = false;
}

KEL_SEEN_BY_LIBRARIES void cairo_push_group(cairo_t* cr) {
  using Push = void (*)(cairo_t*);
  static const Push cairo = reinterpret_cast<Push>(dlsym(RTLD_NEXT, "cairo_push_group"));
  NSPaperset::WorkerMemory::OpenGroup(cr);
  cairo(cr);
}

KEL_SEEN_BY_LIBRARIES cairo_pattern_t* cairo_pop_group(cairo_t* cr) {
  using Pop = cairo_pattern_t* (*)(cairo_t*);
  static const Pop cairo = reinterpret_cast<Pop>(dlsym(RTLD_NEXT, "cairo_pop_group"));
  if (!endingGroup) NSPaperset::WorkerMemory::CloseGroup();
  return cairo(cr);
}

KEL_SEEN_BY_LIBRARIES void cairo_pop_group_to_source(cairo_t* cr) {
  using Pop = void (*)(cairo_t*);
  static const Pop cairo = reinterpret_cast<Pop>(dlsym(RTLD_NEXT, "cairo_pop_group_to_source"));
  NSPaperset::WorkerMemory::CloseGroup();
  endingGroup = true;
  cairo(cr);
  endingGroup = false;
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
