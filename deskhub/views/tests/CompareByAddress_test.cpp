// A document to compare given by address is fetched over http, converted beside the
// view's own document, and the fetched copy removed; a failed fetch reaches the page
// as the comparison's result.
#include "ConvertingViews.h"

#include <kel_test/LoopbackServer.h>
#include <kel_test/TestData.h>

#include <filesystem>
#include <fstream>

using namespace kel_test;
using namespace NSEditorApi;
using views_testing::ReadBytes;
namespace fs = std::filesystem;

namespace {

class CompareByAddress : public views_testing::ConvertingViews {
 protected:
  void SetUp() override {
    ConvertingViews::SetUp();
    m_document = ReadBytes(OwnTestData() / "office-formats" / "hello.docx");
    ASSERT_FALSE(m_document.empty());
  }

  // An opened document whose view asks to compare it with url; answers the comparison's
  // end as the page gets it.
  CefRefPtr<CefProcessMessage> CompareWith(const std::string& url, CCefViewEditor** compared) {
    const fs::path own = m_scratch.Path() / ("own" + std::to_string(m_opened++) + ".docx");
    std::ofstream(own, std::ios::binary) << m_document;
    CCefViewEditor* source = AddEditor();
    if (!OpenAndLoad(source, own, 65)) return nullptr;

    CCefViewEditor* view = AddEditor();
    view->load(L"veveveduve://compare/" + std::to_wstring(source->GetId()) + L"/url/" +
               NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(url));
    Run(LocalDocumentRequests(), view, "onlocaldocument_loadstart");
    if (!WaitForMessage(view, "onlocaldocument_loadend")) return nullptr;
    Run(LocalDocumentRequests(), view, "on_document_content_ready");
    *compared = view;
    return WaitForMessage(view, "oncompare_loadend");
  }

  std::string m_document;
  int m_opened = 0;
};

TEST_F(CompareByAddress, TheFetchedDocumentIsComparedAndTheFetchedCopyRemoved) {
  LoopbackServer server([&](int fd, const std::string& request, const std::atomic<bool>&) {
    if (request.rfind("GET /docs/other.docx?v=2 ", 0) != 0) {
      LoopbackServer::Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                 std::to_string(m_document.size()) + "\r\n\r\n" + m_document);
  });
  const struct {
    const char* what;
    std::string url;
    int code;
  } cases[] = {
      {"document served", server.Url("/docs/other.docx?v=2"), 0},
      {"document missing", server.Url("/docs/gone.docx"), static_cast<int>(0x80040304u)},
      {"address not fetched over http", "ftp://127.0.0.1/other.docx",
       static_cast<int>(0x80040304u)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CCefViewEditor* view = nullptr;
    CefRefPtr<CefProcessMessage> end = CompareWith(c.url, &view);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->GetArgumentList()->GetInt(0), c.code);
    const fs::path folder = end->GetArgumentList()->GetString(1).ToWString();
    EXPECT_EQ(folder, fs::path(view->GetRecoveryDir()) / "compare");
    if (c.code == 0) {
      EXPECT_EQ(ReadBytes(folder / "Editor.bin").substr(0, 4), "DOCY");
    }
    // Nothing fetched stays behind, and the view is ready for a later comparison.
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_EQ(entry.path().filename().string().rfind("fetched", 0), std::string::npos)
          << entry.path();
    }
    std::lock_guard<std::mutex> guard(CCefView_Private::Of(view)->m_lock);
    EXPECT_TRUE(CCefView_Private::Of(view)->m_sComparePath.empty());
  }
}

}  // namespace
