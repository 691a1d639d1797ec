/*
 * Checks a font cache, keyed by object number and generation, in which each font is loaded once
 * even when several threads ask for it. A false answer from FindOrReserve makes the caller the
 * loader, who fills the entry and then calls MarkReady; until then Find answers null and other
 * callers of FindOrReserve for that font wait. The tests cover this sequence on one thread, then
 * across threads, and then the clearing of the list.
 */
#include "reader/PdfFontList.h"

#include <gtest/gtest.h>

#include <kel_test/TempFolder.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "reader/tests/ReaderFixtures.h"

namespace {

using Lectio::CPdfFontList;
using Lectio::PdfFontEntry;

TEST(PdfFontList, TheFirstAskerReservesAndLaterOnesFindTheReadyEntry) {
  CPdfFontList list;
  PdfFontEntry* reserved = nullptr;
  EXPECT_FALSE(list.FindOrReserve(PdfRef{7, 0}, &reserved));
  ASSERT_NE(reserved, nullptr);
  EXPECT_FALSE(reserved->ready);
  EXPECT_EQ(reserved->ref.num, 7);
  EXPECT_EQ(list.Find(PdfRef{7, 0}), nullptr) << "not ready yet";
  // The fields are filled before MarkReady, since another thread may read them as soon as the
  // entry is ready.
  reserved->path = L"/fonts/a.ttf";
  reserved->codeToGID = {0, 3, 4};
  list.MarkReady(reserved);
  PdfFontEntry* found = nullptr;
  EXPECT_TRUE(list.FindOrReserve(PdfRef{7, 0}, &found));
  EXPECT_EQ(found, reserved);
  EXPECT_EQ(list.Find(PdfRef{7, 0}), reserved);
  EXPECT_EQ(list.Find(PdfRef{7, 1}), nullptr) << "the generation counts";

  // Add stores a filled entry but leaves it unready, so Find answers null until MarkReady is
  // called.
  PdfFontEntry* added = list.Add(PdfRef{9, 0}, L"/fonts/b.ttf", {1, 2}, {65, 66});
  EXPECT_EQ(list.Find(PdfRef{9, 0}), nullptr);
  list.MarkReady(added);
  ASSERT_EQ(list.Find(PdfRef{9, 0}), added);
  EXPECT_EQ(added->codeToUnicode.size(), 2u);
  EXPECT_EQ(list.Add(PdfRef{9, 0}, L"other", {}, {}), added) << "an entry is never replaced";
  EXPECT_EQ(added->path, L"/fonts/b.ttf");
}

// While one thread loads a font, a thread asking for the same font waits without the lock:
// lookups of other fonts go on, and the waiter gets the entry once it is ready.
TEST(PdfFontList, AWaiterDoesNotHoldTheLockWhileAFontLoads) {
  CPdfFontList list;
  PdfFontEntry* loading = nullptr;
  ASSERT_FALSE(list.FindOrReserve(PdfRef{1, 0}, &loading));
  // The list is declared before the futures, so it outlives the threads that use it.
  auto waiter = std::async(std::launch::async, [&list] {
    PdfFontEntry* entry = nullptr;
    const bool existed = list.FindOrReserve(PdfRef{1, 0}, &entry);
    // Folds the three conditions into one text, so the final comparison with the path fails if any
    // of them does not hold.
    return existed && entry && entry->ready ? entry->path : std::wstring(L"not ready");
  });
  // Give the waiter time to block, then use the list from this thread.
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  auto other = std::async(std::launch::async, [&list] {
    PdfFontEntry* entry = nullptr;
    const bool existed = list.FindOrReserve(PdfRef{2, 0}, &entry);
    list.MarkReady(entry);
    return !existed && list.Find(PdfRef{2, 0}) == entry;
  });
  // The time limit turns a lookup that blocks on the other font into a failure, since font 1 is
  // still unready here.
  ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "another font's lookup waited for the loading font";
  EXPECT_TRUE(other.get());
  loading->path = L"/fonts/loaded.ttf";
  list.MarkReady(loading);
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(waiter.get(), L"/fonts/loaded.ttf");
}

TEST(PdfFontList, ClearRemovesTheEntriesAndTheFilesWrittenForThem) {
  kel_test::TempFolder dir;
  const std::filesystem::path file = dir.Path() / "font.ttf";
  readertest::writeFile(file, "x");
  CPdfFontList list;
  PdfFontEntry* entry = nullptr;
  list.FindOrReserve(PdfRef{3, 0}, &entry);
  list.MarkReady(entry);
  list.AddTemporaryFile(file.wstring());
  list.Clear();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(list.Find(PdfRef{3, 0}), nullptr);
  // Clear has removed the old entry, so the pointer to it is not used again; this call sets it to
  // the new reservation.
  EXPECT_FALSE(list.FindOrReserve(PdfRef{3, 0}, &entry)) << "reserved afresh";
  list.MarkReady(entry);
}

}  // namespace
