// The shared hostile strings as the names a page hands the browser side after the bridge:
// the document name, a file to open, the name a save dialog offers and dropped files. Each
// reaches the host's event, the recent list or the file it names unchanged (a lone
// surrogate as U+FFFD), or is refused; never as another name or another file.
#include "views/tests/RecordingPage.h"

#include "manager/ApplicationManager_p.h"

#include <kel_test/HostileStrings.h>
#include <tessel/StringExt.h>

#include <filesystem>
#include <fstream>

using namespace kel_test;
using namespace NSEditorApi;

namespace {

namespace fs = std::filesystem;

class HostileNamesLocalDocuments : public RecordedRequests {
 protected:
  void Send(CCefView* view, const std::string& name, const std::wstring& text) {
    const auto& rows = name == "set_document_name" ? PageLifecycleRequests()
                                                   : LocalDocumentRequests();
    Run(rows, view, name, [&](CefListValue& a) { a.SetString(0, text); });
  }
  template <typename Record>
  Record* Raised(size_t before, int type) {
    if (m_listener.Count() != before + 1) return nullptr;
    if (m_listener.Last()->GetType() != type) return nullptr;
    return dynamic_cast<Record*>(m_listener.Last()->GetData());
  }
};

// The text as sent, or with a lone surrogate as U+FFFD.
bool Same(const std::wstring& got, const std::wstring& sent) {
  return got == sent || got == WithSurrogatesReplaced(sent);
}

TEST_F(HostileNamesLocalDocuments, OpenAndDocumentNamesReachTheHostUnchanged) {
  CCefView* local = AddView(true);
  CCefView_Private* p = CCefView_Private::Of(local);
  p->m_sRecoveryFolder = m_folder + L"/data/recover/doc";
  p->m_bOwnFile = true;
  CCefView* portal = AddView(true, "https://portal.example/products/doc?id=1");
  for (const HostileString& row : HostileStrings()) {
    SCOPED_TRACE(row.name);
    size_t before = m_listener.Count();
    Send(local, "onlocaldocument_open", row.text);
    auto* open = Raised<CKelLocalFileOpen>(before, MenuEventType::OpenLocalFile);
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(Same(open->get_Path(), row.text)) << HexCodePoints(open->get_Path().substr(0, 20));

    p->m_sLocalFilePath = m_folder + L"/" + row.text;
    before = m_listener.Count();
    Send(local, "set_document_name", row.text);
    auto* name = Raised<CKelDocumentName>(before, MenuEventType::DocumentName);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(Same(name->get_Name(), row.text));
    EXPECT_EQ(name->get_Path(), p->m_sLocalFilePath);

    // A portal document's name joins its origin in the recent list, whole or not at all.
    before = m_listener.Count();
    Send(portal, "set_document_name", row.text);
    name = Raised<CKelDocumentName>(before, MenuEventType::DocumentName);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(Same(name->get_Name(), row.text));
    const std::wstring entry = L"https://portal.example/" + name->get_Name();
    EXPECT_EQ(CCefView_Private::Of(portal)->m_oCloudRecent.path, entry);
    const auto& recents = m_manager.m_pInternal->m_arRecents;
    for (const CRecentFileRecord& recent : recents) {
      if (recent.url == CCefView_Private::Of(portal)->m_oCloudRecent.url) {
        EXPECT_TRUE(recent.path == entry) << HexCodePoints(recent.path.substr(0, 40));
      }
    }
  }
}

// A document that is not yet its own file offers its file name to the save dialog: the
// whole Linux name, a '\\' being one of its characters.
TEST_F(HostileNamesLocalDocuments, TheSaveDialogOffersTheWholeFileName) {
  CCefView* view = AddView(true);
  CCefView_Private* p = CCefView_Private::Of(view);
  p->m_nLocalFileFormat = 65;
  for (const bool own : {false, true}) {
    p->m_bOwnFile = own;
    for (const HostileString& row : HostileStrings()) {
      SCOPED_TRACE(std::string(row.name) + (own ? ", own file" : ", new document"));
      const std::wstring path = m_folder + L"/" + row.text + L".docx";
      p->m_sLocalFilePath = path;
      const size_t before = m_listener.Count();
      Run(LocalDocumentRequests(), view, "onlocaldocument_onsavestart", [](CefListValue& a) {
        a.SetString(0, "saveas=true");
        a.SetInt(3, 0);
      });
      auto* dialog = Raised<CKelLocalSaveFileDialog>(before, MenuEventType::SaveLocalFile);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->get_Path(), own ? path : path.substr(path.rfind(L'/') + 1));
    }
  }
}

// Each row names a file of its own beside a file that a '\\' split would name instead;
// a dropped name that is a document is handed on whole, one that names no file is left out.
TEST_F(HostileNamesLocalDocuments, DroppedNamesNameTheirOwnFile) {
  CCefView* view = AddView(true);
  fs::create_directories(m_scratch.Path() / "a");
  std::ofstream(m_scratch.Path() / "a" / "b.rtf") << "{\\rtf1 other}";
  for (const HostileString& row : HostileStrings()) {
    SCOPED_TRACE(row.name);
    const std::wstring path = m_folder + L"/" + row.text + L".rtf";
    const std::string native = NSStringExt::WideToUtf8(path);
    bool exists = false;
    if (!HoldsLoneSurrogate(row.text) && native.find('\0') == std::string::npos) {
      std::ofstream(native, std::ios::binary) << "{\\rtf1 hostile}";
      std::error_code error;
      exists = fs::is_regular_file(native, error);
    }
    const size_t before = m_listener.Count();
    Send(view, "DropDovoviFiles", path);
    auto* files = Raised<CKelLocalOpenFiles>(before, MenuEventType::OpenFiles);
    ASSERT_NE(files, nullptr);
    const std::vector<std::wstring> expected =
        exists ? std::vector<std::wstring>{path} : std::vector<std::wstring>{};
    EXPECT_EQ(files->get_Files(), expected);
  }
}

}  // namespace
