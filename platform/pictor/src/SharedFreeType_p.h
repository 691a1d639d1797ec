// Not part of the interface. The one FreeType library of the process, which the font managers
// and the raster renderers share, and the faces of programs in memory that a font manager
// read and hands on to the renderers, so that the same bytes are not parsed twice.
//
// Owner: the library is never freed (cairo may free a face after its renderer is gone); a
// handed face belongs to the store until a renderer takes it, then to that renderer.
// Thread: any. Faces are made and freed under SharedFreeTypeLock; a face itself is used by
// one thread at a time. Lock order: the handed faces' lock is never held while another is
// taken. Failure: a null library when FreeType cannot start; Take answers null for bytes
// no face was handed for.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <memory>
#include <mutex>

namespace NSPictor {

FT_Library SharedFreeType();
std::mutex& SharedFreeTypeLock();
// FT_Done_Face under the library's lock (null is allowed).
void DoneSharedFace(FT_Face face);

// Faces read from programs in memory, kept for the renderer that will draw the same bytes.
// At most kKept are kept, with their bytes: the oldest beyond them is freed, so a face handed
// for a font that is never drawn costs little and not for long.
class HandedFaces {
 public:
  static constexpr size_t kKept = 2;
  // Takes `face` (of SharedFreeType, read from `length` bytes of `program`, face `faceIndex`).
  static void Hand(FT_Face face, std::shared_ptr<const unsigned char> program, size_t length,
                   int faceIndex);
  // The face handed for exactly these bytes and index, now the caller's; null when none.
  static FT_Face Take(const unsigned char* program, size_t length, int faceIndex);
};

}  // namespace NSPictor
