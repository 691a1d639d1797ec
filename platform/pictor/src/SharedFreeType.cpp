/*
 * Keeps one process-wide FreeType library and a short queue of parsed faces. Hand appends at the
 * back and frees from the front; Take removes the entry it matches, so a face leaves the queue
 * once, either to the caller or to DoneSharedFace.
 */
#include "SharedFreeType_p.h"

#include <deque>
#include <utility>

namespace NSPictor {
namespace {

struct Handed {
  FT_Face face;
  std::shared_ptr<const unsigned char> program;  // the face reads them: kept as long
  size_t length;
  int faceIndex;
};

std::mutex& HandedLock() {
  static std::mutex lock;
  return lock;
}

std::deque<Handed>& HandedList() {
  // Never destroyed: a face may be handed while the process ends.
  static auto* list = new std::deque<Handed>();
  return *list;
}

}  // namespace

FT_Library SharedFreeType() {
  // Runs once even when threads race here; a failed start stays null and is not retried.
  static FT_Library library = [] {
    FT_Library made = nullptr;
    return FT_Init_FreeType(&made) == 0 ? made : nullptr;
  }();
  return library;
}

std::mutex& SharedFreeTypeLock() {
  static std::mutex lock;
  return lock;
}

void DoneSharedFace(FT_Face face) {
  if (!face) return;
  std::lock_guard<std::mutex> hold(SharedFreeTypeLock());
  FT_Done_Face(face);
}

void HandedFaces::Hand(FT_Face face, std::shared_ptr<const unsigned char> program, size_t length,
                       int faceIndex) {
  if (!face) return;
  // Outlives the loop that frees the faces, so each evicted program's bytes are still held while
  // its face is freed.
  std::deque<Handed> dropped;
  {
    std::lock_guard<std::mutex> hold(HandedLock());
    std::deque<Handed>& list = HandedList();
    list.push_back({face, std::move(program), length, faceIndex});
    // With kKept at 2, handing A, B, then C evicts A.
    while (list.size() > kKept) {
      dropped.push_back(std::move(list.front()));
      list.pop_front();
    }
  }
  // Freed outside the store's lock: the library's lock is taken for each.
  for (Handed& item : dropped) DoneSharedFace(item.face);
}

FT_Face HandedFaces::Take(const unsigned char* program, size_t length, int faceIndex) {
  std::lock_guard<std::mutex> hold(HandedLock());
  std::deque<Handed>& list = HandedList();
  for (auto it = list.begin(); it != list.end(); ++it) {
    // Compares addresses, not contents; the entry's share of the bytes keeps that address from
    // being reused while it waits.
    if (it->program.get() != program || it->length != length || it->faceIndex != faceIndex)
      continue;
    FT_Face face = it->face;
    // Drops the store's share of the bytes, so the caller must keep them alive as long as the
    // face.
    list.erase(it);
    return face;
  }
  return nullptr;
}

}  // namespace NSPictor
