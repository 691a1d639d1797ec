#include "content/Type3ProcedureCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/MemStream.h"
#include "core/Memory.h"
#include "core/PdfObject.h"

namespace {

std::shared_ptr<const std::string> load(Type3ProcedureCache* cache, int num,
                                        const std::string& bytes) {
  PdfObject noDict;
  noDict.initNull();
  MemStream stream(bytes.data(), 0, static_cast<unsigned>(bytes.size()), &noDict);
  return cache->Load(num, 0, &stream);
}

TEST(Type3ProcedureCache, KeepsTheBytesOfEachProcedureByItsObject) {
  Type3ProcedureCache cache;
  const std::string first = "500 0 0 0 1000 1000 d1 0 0 1000 1000 re f", second(5000, 'x');
  EXPECT_EQ(first, *load(&cache, 6, first));
  EXPECT_EQ(second, *load(&cache, 7, second));
  ASSERT_TRUE(cache.Find(6, 0));
  EXPECT_EQ(first, *cache.Find(6, 0));
  EXPECT_EQ(second, *cache.Find(7, 0));
  EXPECT_FALSE(cache.Find(6, 1));
  EXPECT_FALSE(cache.Find(8, 0));
}

// A procedure past the bound of one is refused and remembered; the cache as a whole stops
// at its own bound, and what it gave stays valid.
TEST(Type3ProcedureCache, KeepsNothingPastItsBounds) {
  Type3ProcedureCache cache;
  EXPECT_FALSE(load(&cache, 1, std::string(Type3ProcedureCache::kMostBytesEach + 1, 'a')));
  EXPECT_TRUE(cache.Refused(1, 0));
  EXPECT_FALSE(cache.Find(1, 0));
  const std::string whole(Type3ProcedureCache::kMostBytesEach, 'b');
  const size_t fit = Type3ProcedureCache::kMostBytes / whole.size();
  std::shared_ptr<const std::string> firstKept;
  for (size_t i = 0; i < fit; ++i) {
    auto kept = load(&cache, int(10 + i), whole);
    ASSERT_TRUE(kept) << i;
    if (!firstKept) firstKept = kept;
  }
  EXPECT_FALSE(load(&cache, 9, "q Q"));
  EXPECT_TRUE(cache.Refused(9, 0));
  EXPECT_EQ(whole, *firstKept);
}

// A recording takes operands and commands but no inline image (whose data the parser reads
// past the objects) and no array; recordings are kept within a bound that grows with the
// bytes their procedures take in the file.
TEST(Type3ProcedureCache, RecordsPlainObjectsWithinABoundOfTheFilesBytes) {
  auto add = [](Type3ProcedureCache::Recording* recording, PdfObject* object) {
    const bool added = recording->Add(object);
    if (!added) object->free();
    return added;
  };
  Type3ProcedureCache::Recording recording;
  PdfObject object;
  EXPECT_TRUE(add(&recording, object.initInt(7)));
  EXPECT_TRUE(add(&recording, object.initName(copyCString("F1"))));
  EXPECT_TRUE(add(&recording, object.initCmd(copyCString("Tf"))));
  EXPECT_TRUE(add(&recording, object.initCmd(copyCString("Tf"))));
  EXPECT_FALSE(add(&recording, object.initCmd(copyCString("BI"))));
  EXPECT_FALSE(add(&recording, object.initArray(nullptr)));
  ASSERT_EQ(recording.Count(), 4u);
  EXPECT_TRUE(recording.At(2).isCmd("Tf"));
  EXPECT_EQ(recording.At(2).getCmd(), recording.At(3).getCmd());  // one name kept

  // Recordings of kMostBytes fill the bound of a file of no bytes; one byte of file each
  // makes room for kRecordedBytesPerFileByte more.
  auto recordingOf = [&](size_t names) {
    auto made = std::make_unique<Type3ProcedureCache::Recording>();
    for (size_t i = 0; i < names; ++i) add(made.get(), object.initName(copyCString("N")));
    return made;
  };
  Type3ProcedureCache cache;
  const size_t bytesEach = recordingOf(1000)->Bytes();
  const size_t fit = Type3ProcedureCache::kMostBytes / bytesEach;
  for (size_t i = 0; i < fit; ++i) cache.KeepRecording(int(i), 0, recordingOf(1000), 0);
  EXPECT_TRUE(cache.FindRecording(0, 0));
  EXPECT_FALSE(cache.WantsRecording(0, 0));
  EXPECT_FALSE(cache.WantsRecording(-3, 0));  // a first run is not recorded
  EXPECT_TRUE(cache.WantsRecording(-3, 0));
  cache.KeepRecording(-1, 0, recordingOf(1000), 0);
  EXPECT_FALSE(cache.FindRecording(-1, 0));
  EXPECT_FALSE(cache.WantsRecording(-1, 0));  // refused once, not recorded again
  cache.KeepRecording(-2, 0, recordingOf(1000),
                      bytesEach / Type3ProcedureCache::kRecordedBytesPerFileByte + 1);
  EXPECT_TRUE(cache.FindRecording(-2, 0));
  EXPECT_EQ(cache.FindRecording(-2, 0)->Count(), 1000u);
}

}  // namespace
