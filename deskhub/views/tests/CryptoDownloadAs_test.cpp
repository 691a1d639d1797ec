// The encrypted download-as: the page asks, the host's save dialog names a path, and the
// stand-in converter writes the document there; the page hears the end either way. Task
// text from the page that would name the converter's files is refused.
#include "ConvertingViews.h"

#include "dispatch/PageRequest_p.h"

#include <kel_test/FileBytes.h>

#include <filesystem>
#include <fstream>

using namespace NSEditorApi;
namespace fs = std::filesystem;

namespace {

class CryptoDownloadAs : public views_testing::ConvertingViews {
 protected:
  // An editor whose work folder holds the binary with changes, after the page asked for
  // a download-as with params and the host answered with path.
  CCefViewEditor* AskAndAnswer(const std::string& params, const fs::path& path) {
    CCefViewEditor* view = AddEditor();
    const fs::path work = m_scratch.Path() / ("work" + std::to_string(m_views.size()));
    fs::create_directories(work);
    std::ofstream(work / "EditorWithChanges.bin") << "changed document";
    {
      std::lock_guard<std::mutex> guard(CCefView_Private::Of(view)->m_lock);
      CCefView_Private::Of(view)->m_sRecoveryFolder = work.wstring();
      // The host's answers reach a view whose browser has its client.
      CCefView_Private::Of(view)->m_pClient = new CefClient();
    }
    Run(CloudCryptoRequests(), view, "crypto_download_as", [&](CefListValue& args) {
      args.SetInt(0, 65);
      args.SetString(1, params);
    });
    auto* record = new CKelLocalSaveFileDialog();
    record->put_Id(view->GetId());
    record->put_Path(path.wstring());
    record->put_FileType(65);
    auto* event = new CKelMenuEvent(MenuEventType::SaveLocalFileResult);
    event->SetData(record);
    view->Apply(event);
    return view;
  }
};

TEST_F(CryptoDownloadAs, TheChosenPathGetsTheConvertedDocument) {
  const fs::path target = m_scratch.Path() / "copy.docx";
  const fs::path record = m_scratch.Path() / "task";
  fs::create_directories(record);
  setenv("KEL_FMTCONV_RECORD", record.c_str(), 1);
  CCefViewEditor* view = AskAndAnswer("<m_sJsonParams>{}</m_sJsonParams>", target);
  EXPECT_NE(WaitForMessage(view, "crypto_download_as_end"), nullptr);
  unsetenv("KEL_FMTCONV_RECORD");
  EXPECT_EQ(kel_test::ReadBytes(target), "changed document");
  EXPECT_NE(kel_test::ReadBytes(record / "task.xml").find("<m_sJsonParams>{}</m_sJsonParams>"),
            std::string::npos);
  std::lock_guard<std::mutex> guard(CCefView_Private::Of(view)->m_lock);
  EXPECT_EQ(CCefView_Private::Of(view)->m_oDocWork.cryptoDownloadAsFormat, -1);
}

TEST_F(CryptoDownloadAs, ParametersThatNameFilesAreRefused) {
  const fs::path target = m_scratch.Path() / "copy.docx";
  for (const char* params : {"<m_sFileTo>/tmp/elsewhere</m_sFileTo>",
                             "</TaskQueueDataConvert><TaskQueueDataConvert>",
                             "<m_sTempDir>/</m_sTempDir>"}) {
    SCOPED_TRACE(params);
    CCefViewEditor* view = AskAndAnswer(params, target);
    EXPECT_NE(WaitForMessage(view, "crypto_download_as_end"), nullptr);
    EXPECT_FALSE(fs::exists(target));
  }
}

}  // namespace
