// The Type 3 glyph procedures a page has run, so that a glyph shown again is not read,
// decoded and fetched from the file again: the decoded bytes of small procedures, and the
// objects any procedure's content parsed to (its recording), which later runs take in order
// without reading or parsing anything.
//
// Ownership: the cache owns the bytes and the recordings; a caller keeps the shared pointer
// it got for as long as it reads them (a later Add never frees them under it). Thread: one
// interpreter's thread. Failure: a procedure longer than kMostBytesEach, or one that would
// take the cache past kMostBytes, is not kept (Load gives null and the caller reads the
// stream itself); a recording that would take the recordings past their bound (which grows
// with the bytes the recorded procedures take in the file) is not kept (the procedure is
// read again when it runs again).
#ifndef LECTIO_CONTENT_TYPE3PROCEDURECACHE_H
#define LECTIO_CONTENT_TYPE3PROCEDURECACHE_H

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/PdfObject.h"

class Stream;

class Type3ProcedureCache {
 public:
  static constexpr size_t kMostBytes = 8 * 1024 * 1024;
  static constexpr size_t kMostBytesEach = 256 * 1024;
  // Recordings take at most kMostBytes, and this many bytes more for every byte the
  // recorded procedures take in the file.
  static constexpr size_t kRecordedBytesPerFileByte = 8;

  // The objects of one procedure's content in order: operands as read, operators as commands
  // whose names the recording owns.
  class Recording {
   public:
    Recording() = default;
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    ~Recording();
    // Takes `object` (read from the procedure); false, taking nothing, for an inline image,
    // whose data the parser reads past the objects (such a procedure is not recorded).
    bool Add(PdfObject* object);
    size_t Count() const { return objects_.size(); }
    // Object i: an operand (the caller copies it) or a command (borrowed, never freed).
    const PdfObject& At(size_t i) const { return objects_[i]; }
    size_t Bytes() const { return bytes_; }

   private:
    std::vector<PdfObject> objects_;
    std::map<std::string, std::unique_ptr<char[]>> names_;  // each command name once
    size_t bytes_ = 0;
  };

  // The bytes kept for the procedure object num gen; null when none are.
  std::shared_ptr<const std::string> Find(int num, int gen) const;
  // Whether Load refused the procedure object num gen already (it is not read again).
  bool Refused(int num, int gen) const { return refused_.count({num, gen}) > 0; }
  // Reads `stream` (the procedure object num gen, decoded) to its end and keeps its bytes;
  // null, keeping nothing but its number, when they are over either bound.
  std::shared_ptr<const std::string> Load(int num, int gen, Stream* stream);

  // The recording of the procedure object num gen; null when none is kept.
  std::shared_ptr<const Recording> FindRecording(int num, int gen) const;
  // Whether a run of the procedure object num gen should be recorded: it ran before (a
  // procedure run once is not worth its recording), none is kept and none was refused. Notes
  // the run.
  bool WantsRecording(int num, int gen);
  // Keeps the whole recording of the procedure num gen, which takes `fileBytes` in the file,
  // unless that passes the recordings' bound or there is none (its number is then kept as
  // refused).
  void KeepRecording(int num, int gen, std::unique_ptr<Recording> recording, size_t fileBytes);

 private:
  std::map<std::pair<int, int>, std::shared_ptr<const std::string>> kept_;
  std::set<std::pair<int, int>> refused_;
  size_t bytes_ = 0;
  std::map<std::pair<int, int>, std::shared_ptr<const Recording>> recordings_;
  std::set<std::pair<int, int>> unrecorded_;
  std::set<std::pair<int, int>> ranOnce_;
  size_t recordedBytes_ = 0;
  size_t recordedFileBytes_ = 0;
};

#endif  // LECTIO_CONTENT_TYPE3PROCEDURECACHE_H
