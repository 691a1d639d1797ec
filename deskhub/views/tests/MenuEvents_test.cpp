/*
 * Checks who owns a reference as menu records pass between callers, events and CKelRef holders,
 * and the defaults some records start with. WatchedRecord sets a caller's flag when it is
 * destroyed, which lets the counting tests tell at which step the last reference went. A new
 * record starts with one reference; SetData, Adopt and Reset take over a reference, while Share
 * adds one of its own.
 */
#include <deskhub/MenuEvents.h>

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace NSEditorApi;

// A record that reports its destruction.
class WatchedRecord : public CKelTypeId {
 public:
  explicit WatchedRecord(bool* destroyed) : m_destroyed(destroyed) {}
  ~WatchedRecord() override { *m_destroyed = true; }

 private:
  // Not owned: the flag is written from the destructor, so it has to outlive the record.
  bool* m_destroyed;
};

TEST(MenuEvents, CountsStartAtOneAndTheLastReleaseDestroys) {
  bool destroyed = false;
  auto* record = new WatchedRecord(&destroyed);
  // Both calls answer the count after the change, so the 0 further down comes from the release
  // that destroys the record.
  EXPECT_EQ(2, record->AddRef());
  EXPECT_EQ(1, record->Release());
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(0, record->Release());
  EXPECT_TRUE(destroyed);
}

TEST(MenuEvents, AnEventReleasesItsRecordButAKeptReferenceSurvives) {
  bool destroyed = false;
  auto* record = new WatchedRecord(&destroyed);
  record->AddRef();  // the view keeps one
  auto* event = new CKelCefMenuEvent(MenuEventType::DownloadUpdate);
  // The event takes over the first reference without adding one. The count is 2 here, and
  // releasing the event brings it to 1, the one the view keeps.
  event->SetData(record);
  event->Release();
  EXPECT_FALSE(destroyed);
  record->Release();
  EXPECT_TRUE(destroyed);

  destroyed = false;
  event = new CKelCefMenuEvent(MenuEventType::DownloadUpdate);
  event->SetData(new WatchedRecord(&destroyed));
  event->Release();
  EXPECT_TRUE(destroyed);

  (new CKelMenuEvent(MenuEventType::Save))->Release();  // no record
}

TEST(MenuEvents, ReplacingARecordReleasesTheOldOne) {
  bool first = false, second = false;
  CKelMenuEvent* event = new CKelMenuEvent(MenuEventType::Print);
  event->SetData(new WatchedRecord(&first));
  event->SetData(new WatchedRecord(&second));
  // The old record goes as soon as it is replaced, not when the event is released.
  EXPECT_TRUE(first);
  event->Release();
  EXPECT_TRUE(second);
}

// Setting the record the event already holds hands over one more reference: the event
// keeps one, so its release is the last.
TEST(MenuEvents, SettingTheHeldRecordAgainKeepsOneReference) {
  bool destroyed = false;
  auto* record = new WatchedRecord(&destroyed);
  CKelMenuEvent* event = new CKelMenuEvent(MenuEventType::Print);
  event->SetData(record);
  record->AddRef();  // the caller's reference, handed over below
  event->SetData(record);
  EXPECT_EQ(event->GetData(), record);
  EXPECT_FALSE(destroyed);
  event->Release();
  EXPECT_TRUE(destroyed);
}

TEST(MenuEvents, AHolderGivesBackExactlyTheReferenceItHolds) {
  bool destroyed = false;
  auto* record = new WatchedRecord(&destroyed);
  {
    CKelRef<WatchedRecord> shared = CKelRef<WatchedRecord>::Share(record);  // two now
    CKelRef<WatchedRecord> moved = std::move(shared);
    // A move must empty its source. If both holders still held the record, the end of the scope
    // would release twice, taking the count from 2 to 0 and destroying it too early.
    EXPECT_FALSE(shared);
    EXPECT_EQ(record, moved.get());
  }
  EXPECT_FALSE(destroyed);  // the caller's first reference is left
  {
    // Adopt takes the one reference left and adds none, so the end of this scope destroys the
    // record.
    CKelRef<WatchedRecord> adopted = CKelRef<WatchedRecord>::Adopt(record);
    CKelRef<WatchedRecord> other;
    other = std::move(adopted);
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);

  destroyed = false;
  CKelRef<WatchedRecord> handed = CKelRef<WatchedRecord>::Adopt(new WatchedRecord(&destroyed));
  // Detach gives the pointer up without releasing it. The count stays at 1, and that reference has
  // to be handed on, as it is to replaced below, or the record leaks.
  WatchedRecord* detached = handed.Detach();
  EXPECT_FALSE(handed);
  EXPECT_FALSE(destroyed);
  CKelRef<WatchedRecord> replaced = CKelRef<WatchedRecord>::Adopt(detached);
  bool second = false;
  // Reset takes over the new record's first reference and releases the one held before.
  replaced.Reset(new WatchedRecord(&second));
  EXPECT_TRUE(destroyed);
  replaced.Reset(nullptr);
  EXPECT_TRUE(second);

  // A function handing out a new reference writes it where Receive points, after the
  // old one is given back.
  bool received = false, next = false;
  {
    CKelRef<WatchedRecord> out;
    *out.Receive() = new WatchedRecord(&received);
    *out.Receive() = new WatchedRecord(&next);
    EXPECT_TRUE(received);
    EXPECT_FALSE(next);
  }
  EXPECT_TRUE(next);
}

TEST(MenuEvents, CountsHoldUnderReferencesFromManyThreads) {
  bool destroyed = false;
  auto* record = new WatchedRecord(&destroyed);
  std::vector<std::thread> threads;
  // Each thread only makes balanced pairs on top of the first reference, so the count cannot reach
  // zero while they run. After 40000 pairs exactly one reference must be left; a lost update would
  // show as a wrong count or an early destruction.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([record] {
      for (int i = 0; i < 10000; ++i) {
        record->AddRef();
        record->Release();
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(0, record->Release());
  EXPECT_TRUE(destroyed);
}

TEST(MenuEvents, RecordsStartWithTheirDefaults) {
  CKelCreateTab tab;
  EXPECT_TRUE(tab.get_Active());
  EXPECT_EQ(-1, tab.get_IdEqual());
  CKelEditorScript script;
  EXPECT_EQ(-1, script.get_FrameId());
  CKelExternalMedia media;
  EXPECT_EQ(1.0, media.get_Transform()[0]);
  EXPECT_EQ(1.0, media.get_Transform()[3]);
  EXPECT_EQ(0.0, media.get_Transform()[1]);
  CKelCefMenuEvent event(MenuEventType::Save);
  EXPECT_EQ(-1, event.GetSenderId());
}

}  // namespace
