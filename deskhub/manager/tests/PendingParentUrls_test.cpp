// A remote page opened in a view learns its parent url from the manager's pending tabs:
// tabs a page asked for, and portal documents opened from the recent-files list.
#include "views/tests/ConvertingViews.h"

#include "manager/ApplicationManager_p.h"

#include <string>

using namespace NSEditorApi;

namespace {

// Adds two readers that take the lock of the state they read and release it before they return. A
// test must not hold the same lock when it calls them.
class PendingParentUrls : public views_testing::ConvertingViews {
 protected:
  size_t PendingTabs() {
    CKelApplicationManager_Private& m = *m_manager.m_pInternal;
    std::lock_guard<std::mutex> guard(m.m_oPendingNewTabsLock);
    return m.m_arPendingNewTabs.size();
  }
  std::wstring ParentUrlOf(CCefView* view) {
    CCefView_Private* p = CCefView_Private::Of(view);
    std::lock_guard<std::mutex> guard(p->m_lock);
    return p->m_sParentUrl;
  }
};

// In the first case the query differs but the address matches, so the entry is used up and its
// parent replaces "before". Another address empties the parent and leaves the entry waiting. A
// local page changes neither, even when the address is the same.
TEST_F(PendingParentUrls, ALoadedRemotePageTakesThePendingParentOfItsAddress) {
  const struct {
    const char* what;
    std::wstring pending;
    std::wstring loaded;
    std::wstring parent;  // the view's parent url after the load; it was "before"
    size_t left;
  } cases[] = {
      {"same address, other query", L"https://portal.test/doc?id=1",
       L"https://portal.test/doc?id=1&x=2", L"https://portal.test/list", 0},
      {"other address", L"https://portal.test/doc", L"https://portal.test/other", L"", 1},
      {"local page keeps its parent", L"file:///page.html", L"file:///page.html", L"before", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_manager.m_pInternal->AddPendingNewTab(c.pending, L"https://portal.test/list");
    CCefViewEditor* view = AddEditor();
    CCefView_Private::Of(view)->m_sParentUrl = L"before";
    view->load(c.loaded);
    EXPECT_EQ(ParentUrlOf(view), c.parent);
    EXPECT_EQ(PendingTabs(), c.left);
    // Taken only after PendingTabs has returned, since that locks the same mutex. Clearing the
    // list lets the next case count from zero; the entry left by the second case would otherwise
    // make the third count 2.
    std::lock_guard<std::mutex> guard(m_manager.m_pInternal->m_oPendingNewTabsLock);
    m_manager.m_pInternal->m_arPendingNewTabs.clear();
  }
}

TEST_F(PendingParentUrls, APortalDocumentFromTheRecentsOpensWithItsParentUrl) {
  m_manager.m_pInternal->AddRecent(L"/docs/report.docx", 65, L"https://portal.test/doc?id=7",
                                   L"provider-x", L"https://portal.test/folder/3", 0);
  ASSERT_EQ(m_manager.m_pInternal->m_arRecents.size(), 1u);
  const int id = m_manager.m_pInternal->m_arRecents.front().id;

  CCefViewEditor* view = AddEditor();
  ASSERT_TRUE(view->OpenRecentFile(id));
  // Only the start is compared, so parameters added after the document's address do not matter.
  EXPECT_EQ(view->GetUrl().rfind(L"https://portal.test/doc?id=7", 0), 0u) << view->GetUrl();
  EXPECT_EQ(ParentUrlOf(view), L"https://portal.test/folder/3");
  // The parent travels through the pending list, and the load must have taken its entry out again.
  EXPECT_EQ(PendingTabs(), 0u);
  // Locked last, because ParentUrlOf above takes the same mutex.
  std::lock_guard<std::mutex> guard(CCefView_Private::Of(view)->m_lock);
  EXPECT_EQ(CCefView_Private::Of(view)->m_sExternalCloudId, L"provider-x");
}

}  // namespace
