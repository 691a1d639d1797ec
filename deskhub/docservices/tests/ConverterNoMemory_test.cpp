// A save that runs out of memory, at any allocation of its start or of its thread, is
// reported to the page once (or, when the thread could not start, refused at once and
// startable again), leaves the thread not busy, and leaves the user's file either as it was
// or saved whole.
#include <docservices/FileConverterFromEditor.h>

#include "ConverterTestSupport.h"

#include <gtest/gtest.h>
#include <kel_test/FailingAllocations.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace NSConverterTest;

// Room for the reports is made beforehand: recording one allocates nothing.
class CRecordingEvents : public IKELFileConverterEvents {
 public:
  CRecordingEvents() { saved.reserve(4); }
  void OnConvertToEditorEnd(int&) override {}
  void OnConvertFromEditorEnd(int& error, const std::wstring&) override { saved.push_back(error); }
  std::vector<int> saved;
};

class ConverterNoMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Work());
    fs::create_directories(Fonts());
    fs::create_directories(Docs());
    WriteFileBytes(Fonts() / "font_selection.bin", "fonts");
    WriteFileBytes(Work() / "Editor.bin", "DOCY;edited");
    m_oSettings.converterFolder = kConverterFolder;
    m_oSettings.fontsCacheFolder = Fonts().wstring();
  }
  fs::path Work() const { return m_oRoot / "work"; }
  fs::path Fonts() const { return m_oRoot / "fonts"; }
  fs::path Docs() const { return m_oRoot / "docs"; }

  void Prepare(CKELFileConverterFromEditor& save, CRecordingEvents& events) {
    WriteFileBytes(Docs() / "a.docx", "old");
    save.m_oSettings = m_oSettings;
    save.m_oInfo.m_sFileSrc = (Docs() / "a.docx").wstring();
    save.m_oInfo.m_sRecoveryDir = Work().wstring();
    save.m_oInfo.m_nFileType = 65;
    save.m_pEvents = &events;
  }

  CTempFolder m_oRoot;
  CConverterSettings m_oSettings;
};

TEST_F(ConverterNoMemory, ASaveIsReportedOnceAndLeavesTheThreadFreeWhereverMemoryRunsOut) {
  int runs = 0;
  for (uint64_t nth = 0;; nth += std::max<uint64_t>(1, nth / 16), ++runs) {
    SCOPED_TRACE("allocation " + std::to_string(nth) + " fails");
    CRecordingEvents events;
    CKELFileConverterFromEditor save;
    Prepare(save, events);
    bool started = true;
    uint64_t refused = 0;
    {
      const auto failing = kel_test::FailingAllocations::Nth(nth);
      try {
        save.Start(0);
      } catch (const std::bad_alloc&) {
        started = false;
      }
      save.Join();
      refused = failing.Refused();
    }
    EXPECT_FALSE(save.IsBusy());
    if (refused == 0) {
      ASSERT_EQ(events.saved, std::vector<int>{0});
      EXPECT_EQ(ReadText(Docs() / "a.docx"), "DOCY;edited");
      break;
    }
    if (!started) {
      EXPECT_TRUE(events.saved.empty());
      EXPECT_EQ(ReadText(Docs() / "a.docx"), "old");
      save.Start(0);  // a start that made no thread leaves the save startable
      save.Join();
    }
    ASSERT_EQ(events.saved.size(), 1u) << "the page hears of the save once";
    EXPECT_EQ(ReadText(Docs() / "a.docx"), events.saved[0] == 0 ? "DOCY;edited" : "old");
  }
  EXPECT_GT(runs, 10);
}

}  // namespace
