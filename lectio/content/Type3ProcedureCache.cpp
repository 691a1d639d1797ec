/*
 * Keeps two things per glyph procedure, both keyed by object and generation number: decoded bytes,
 * stored by Load and handed out by Find, and parsed objects, gathered in a Recording through Add.
 * WantsRecording says when a run is worth recording, KeepRecording stores the result and
 * FindRecording returns it. Nothing is evicted: each store has its own byte budget, and a number
 * that does not fit goes into a refused set.
 */
#include "content/Type3ProcedureCache.h"

#include <algorithm>
#include <cstring>

#include "core/GString.h"
#include "core/Stream.h"

namespace {

// What one kept object costs besides its slot: the bytes of a name or string and the heap's
// overhead for them.
constexpr size_t kHeapOverhead = 16;

}  // namespace

Type3ProcedureCache::Recording::~Recording() {
  // Command objects point at text held in names_, which releases it itself; freeing them here too
  // would release it twice.
  for (PdfObject& object : objects_)
    if (!object.isCmd()) object.free();
}

bool Type3ProcedureCache::Recording::Add(PdfObject* object) {
  size_t bytes = sizeof(PdfObject);
  if (object->isCmd()) {
    if (object->isCmd("BI")) return false;
    auto& name = names_[object->getCmd()];
    if (!name) {
      const size_t length = std::strlen(object->getCmd());
      name.reset(new char[length + 1]);
      std::memcpy(name.get(), object->getCmd(), length + 1);
      bytes += length + 1 + kHeapOverhead;
    }
    // Freed only now, since the lookup and the copy above read the name through it.
    object->free();
    PdfObject command;
    objects_.push_back(*command.initCmd(name.get()));
  } else if (object->isNum() || object->isBool() || object->isNull()) {
    objects_.push_back(*object);
  } else if (object->isName()) {
    bytes += std::strlen(object->getName()) + 1 + kHeapOverhead;
    objects_.push_back(*object);
  } else if (object->isString()) {
    bytes += size_t(object->getString()->length()) + kHeapOverhead * 2;
    objects_.push_back(*object);
  } else {
    return false;  // arrays and dictionaries are not recorded
  }
  *object = PdfObject();
  bytes_ += bytes;
  return true;
}

std::shared_ptr<const std::string> Type3ProcedureCache::Find(int num, int gen) const {
  const auto found = kept_.find({num, gen});
  return found == kept_.end() ? nullptr : found->second;
}

std::shared_ptr<const std::string> Type3ProcedureCache::Load(int num, int gen, Stream* stream) {
  // Cannot wrap below zero: bytes_ grows only by amounts that passed this limit. Call Load only
  // after Find gave null, as replacing an entry would count its bytes twice.
  const size_t room = std::min(kMostBytesEach, kMostBytes - bytes_);
  auto bytes = std::make_shared<std::string>();
  stream->reset();
  char chunk[4096];
  int got;
  while ((got = stream->readBlock(chunk, sizeof chunk)) > 0) {
    if (bytes->size() + size_t(got) > room) {
      stream->close();
      refused_.insert({num, gen});
      return nullptr;
    }
    bytes->append(chunk, size_t(got));
  }
  stream->close();
  bytes_ += bytes->size();
  kept_[{num, gen}] = bytes;
  return bytes;
}

std::shared_ptr<const Type3ProcedureCache::Recording> Type3ProcedureCache::FindRecording(
    int num, int gen) const {
  const auto found = recordings_.find({num, gen});
  return found == recordings_.end() ? nullptr : found->second;
}

bool Type3ProcedureCache::WantsRecording(int num, int gen) {
  if (recordings_.count({num, gen}) > 0 || unrecorded_.count({num, gen}) > 0) return false;
  // The insert succeeds on the first run, giving false; from the second run on it fails, giving
  // true until KeepRecording files the number as kept or refused.
  return !ranOnce_.insert({num, gen}).second;
}

void Type3ProcedureCache::KeepRecording(int num, int gen, std::unique_ptr<Recording> recording,
                                        size_t fileBytes) {
  // The candidate's own file size raises the bound: 1000 bytes in the file allow 8000 more. A
  // refused recording adds nothing to either total.
  const size_t bound = kMostBytes + kRecordedBytesPerFileByte * (recordedFileBytes_ + fileBytes);
  if (!recording || recordings_.count({num, gen}) > 0 ||
      recordedBytes_ + recording->Bytes() > bound) {
    unrecorded_.insert({num, gen});
    return;
  }
  recordedBytes_ += recording->Bytes();
  recordedFileBytes_ += fileBytes;
  recordings_[{num, gen}] = std::move(recording);
}
