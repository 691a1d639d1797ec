// The worker's address-space bound: a base beyond what it maps at its start (so that a
// sanitizer's reserved space costs nothing), raised while a page is drawn by each picture
// libgxps decodes whole into a surface, so that a page of large photos draws, and by each
// group surface open at the time (a translucent canvas is drawn into one as large as its
// clip, and nested canvases hold one each). A picture of more than kMostPicturePixels, or
// a picture or group past kMostPictureBytes for the page's pictures and open groups
// together, is refused: the refusal hook runs, then the worker ends.
//
// Thread: the worker's main thread (libgxps draws there). Failure: without /proc the
// worker runs unbounded; a refused picture never returns to libgxps.
#pragma once

#include <cstdint>

namespace NSPaperset {
namespace WorkerMemory {

constexpr uint64_t kBaseBeyondStart = uint64_t(1) << 30;
// A smaller room beyond the start, in bytes, where this environment variable gives one (a
// larger one is not taken).
constexpr char kHeadroomVariable[] = "KEL_PAPERSET_WORKER_HEADROOM";
constexpr uint64_t kMostPicturePixels = uint64_t(1) << 28;
constexpr uint64_t kMostPictureBytes = uint64_t(4) << 30;

// Sets the bound; `refused` runs for a picture past the bounds, before the worker ends.
void Bound(void (*refused)());
// The pictures counted so far belonged to another page.
void NewPage();
// Pictures and groups made between these two count; others (the page picture) do not. A
// group is no larger than the page's width x height pixels.
void BeginDrawing(int width, int height);
void EndDrawing();

}  // namespace WorkerMemory
}  // namespace NSPaperset
