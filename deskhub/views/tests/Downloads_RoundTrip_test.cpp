// A view's downloads over real HTTP from a loopback server, with its page in a real
// renderer: the page's download requests are answered with their files or with an
// error, the host's downloads go where its save dialog says and report their progress,
// and a server that never answers is given up by the stalled-download watcher.
#include "CefView_p.h"
#include "ViewsRegistry.h"
#include "tests/PageRequestHarness.h"
#include "tests/ViewServicesDouble.h"

#include <tessel/Directory.h>
#include <tessel/File.h>

#include <kel_test/FileBytes.h>
#include <kel_test/LoopbackServer.h>
#include <kel_test/RunCommand.h>
#include <kel_test/WaitUntil.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace NSEditorApi;
using kel_test::HostEvent;
using kel_test::PageArg;
using kel_test::RecordOf;

namespace {

const char kPage[] =
    "var rec = window.__kelTest.record;"
    "window.on_native_download_files = rec('downloads');"
    "window.KelWorkbench.getHashCallback = rec('hash');";

const char kDocument[] = "document body";

// Waits until the client hangs up or the server stops, sending nothing.
void StaySilent(int fd, const std::atomic<bool>& stop) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char byte;
  while (!stop && std::chrono::steady_clock::now() < end) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 50) > 0 && ::recv(fd, &byte, 1, MSG_PEEK) <= 0) return;
  }
}

void Serve(int fd, const std::string& request, const std::atomic<bool>& stop) {
  const std::string path = request.substr(4, request.find(' ', 4) - 4);
  using kel_test::LoopbackServer;
  if (path == "/doc.bin") {
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n" + std::string(kDocument));
  } else if (path == "/img.png") {
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nPNGDATA");
  } else if (path.compare(0, 12, "/dir/big.bin") == 0) {
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 65536\r\n\r\n");
    for (int i = 0; i < 16 && !stop; ++i) {
      LoopbackServer::Send(fd, std::string(4096, static_cast<char>('a' + i)));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  } else if (path.compare(0, 8, "/attach/") == 0) {
    // A link the page follows whose answer is a file to keep, named by the server.
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                             "Content-Disposition: attachment; filename=\"" +
                                 path.substr(8) + "\"\r\nContent-Length: 8\r\n\r\nattached");
  } else if (path == "/slow.bin") {
    // Long enough for the host to cancel it while it runs.
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 65536\r\n\r\n");
    for (int i = 0; i < 64 && !stop; ++i) {
      if (::send(fd, std::string(1024, 's').data(), 1024, MSG_NOSIGNAL) < 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  } else if (path.compare(0, 8, "/endless") == 0) {
    // Without a length and without an end, as fast as the client takes it.
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    const std::string piece(65536, 'e');
    while (!stop && ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) > 0) {
    }
  } else if (path == "/cut") {
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
  } else if (path == "/silent") {
    StaySilent(fd, stop);
  } else {
    LoopbackServer::Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found");
  }
}

class ViewDownloads : public kel_test::PageRequestHarness {
 public:
  ViewDownloads() : m_server(&Serve) {}

  std::wstring Url(const std::string& path) {
    return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(m_server.Url(path));
  }
  std::string UrlText(const std::string& path) { return m_server.Url(path); }
  std::filesystem::path Scratch(const std::string& name) {
    std::filesystem::path folder = std::filesystem::path(DataFolder()) / ("downloads_" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
  }
  PageArg Frame(CCefView* view) { return PageArg::Text(std::to_string(FrameIdOf(view))); }
  // The host's save dialog answers *answer (as it is then) and notes each offered name;
  // the events so far are dropped.
  void AnswerSaveDialogs(std::vector<std::wstring>* offered, const std::wstring* answer) {
    Services().SetSaveDialogAnswer([offered, answer](const std::wstring& name) {
      offered->push_back(name);
      return *answer;
    });
    TakeEvents();
  }

  // Every message the page received until one contains needle (within 10 s).
  std::string WaitReceived(CCefView* view, const std::string& needle) {
    PageRequestHarness::WaitReceived(view, needle, &m_received, 10000);
    return m_received;
  }
  // The download updates the host got for the address, oldest first, waiting until
  // one of them ends the download.
  std::vector<HostEvent> UpdatesUntilEnd(const std::wstring& url) {
    std::vector<HostEvent> updates;
    kel_test::WaitUntil(
        [&] {
          for (const HostEvent& event : TakeEvents()) {
            const auto* record = RecordOf<CKelDownloadFileInfo>(event);
            if (event->GetType() == MenuEventType::DownloadUpdate && record &&
                record->get_Url() == url)
              updates.push_back(event);
          }
          return !updates.empty() &&
                 RecordOf<CKelDownloadFileInfo>(updates.back())->get_IsComplete();
        },
        10000);
    return updates;
  }

  kel_test::LoopbackServer m_server;
  std::string m_received;
};

std::string Sha256Base64(const std::string& text) {
  return kel_test::RunCommand("printf '%s' '" + text +
                              "' | openssl dgst -sha256 -binary | openssl base64 -A")
      .output;
}

TEST_F(ViewDownloads, PageRequestsGetTheirFilesOrAnError) {
  CCefView* view = OpenLocalView(kEditorView, kPage);
  ASSERT_NE(view, nullptr);
  const std::filesystem::path folder = Scratch("page");
  {
    std::lock_guard<std::mutex> guard(PrivateOf(view)->m_lock);
    PrivateOf(view)->m_sRecoveryFolder = folder.wstring();
  }
  Received(view);

  // A picture of an encrypted document: fetched into the media folder, or an error.
  Send(view, "", "preload_crypto_image",
       {PageArg::Text(UrlText("/img.png")), PageArg::Text("media/img.png"), Frame(view)});
  WaitReceived(view, "\"on_preload_crypto_image\",0,");
  EXPECT_EQ(kel_test::ReadBytes(folder / "media" / "img.png"), "PNGDATA");
  Send(view, "", "preload_crypto_image",
       {PageArg::Text(UrlText("/gone.png")), PageArg::Text("media/gone.png"), Frame(view)});
  EXPECT_NE(WaitReceived(view, "[\"on_preload_crypto_image\",1,")
                .find("\"" + UrlText("/gone.png") + "\""),
            std::string::npos)
      << m_received;
  EXPECT_FALSE(std::filesystem::exists(folder / "media" / "gone.png"));

  // A batch answers once, after its last entry; failed entries get an empty path and
  // leave nothing under their names.
  Send(view, "", "download_files",
       {PageArg::Int(0), Frame(view), PageArg::Text(UrlText("/doc.bin")),
        PageArg::Text((folder / "a.bin").string()), PageArg::Text(UrlText("/missing")),
        PageArg::Text((folder / "b.bin").string()), PageArg::Text(UrlText("/cut")),
        PageArg::Text((folder / "c.bin").string())});
  EXPECT_TRUE(WaitSeen(view, "", "[\"downloads\",", 10000)) << Seen(view);
  const std::string seen = Seen(view);
  EXPECT_NE(seen.find("\"" + UrlText("/doc.bin") + "\":\"" + (folder / "a.bin").string() + "\""),
            std::string::npos)
      << seen;
  EXPECT_NE(seen.find("\"" + UrlText("/missing") + "\":\"\""), std::string::npos) << seen;
  EXPECT_NE(seen.find("\"" + UrlText("/cut") + "\":\"\""), std::string::npos) << seen;
  EXPECT_EQ(kel_test::ReadBytes(folder / "a.bin"), kDocument);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "media"}));

  // The hash of a remote file: downloaded, handed to the host's thread, hashed.
  TakeEvents();
  Send(view, "", "file_get_hash",
       {PageArg::Text(UrlText("/doc.bin")), PageArg::Text("SHA-256"), Frame(view)});
  HostEvent step = WaitEvent(MenuEventType::UIThreadMessage, 10000);
  ASSERT_NE(step, nullptr);
  step->AddRef();
  Apply(view, step.get());
  const std::string hash = Sha256Base64(kDocument);
  ASSERT_FALSE(hash.empty());
  EXPECT_TRUE(WaitSeen(view, "", "[\"hash\",\"" + hash + "\"")) << Seen(view);

  // A hash of a file that cannot be fetched is answered too, empty. (The page's
  // callback serves one answer.)
  Eval(view, "", "window.KelWorkbench.getHashCallback = window.__kelTest.record('hash'); 1");
  Send(view, "", "file_get_hash",
       {PageArg::Text(UrlText("/missing")), PageArg::Text("SHA-256"), Frame(view)});
  step = WaitEvent(MenuEventType::UIThreadMessage, 10000);
  ASSERT_NE(step, nullptr);
  step->AddRef();
  Apply(view, step.get());
  EXPECT_TRUE(WaitSeen(view, "", "[\"hash\",\"\"")) << Seen(view);
}

// A page asks the hash of an endless file: the fetch stops at its size bound, the page
// hears an empty hash, and nothing of it stays in the temporary folder.
TEST_F(ViewDownloads, AHashOfAnEndlessFileStopsAtItsBound) {
  CCefView* view = OpenLocalView(kEditorView, kPage);
  ASSERT_NE(view, nullptr);
  Received(view);
  TakeEvents();
  Eval(view, "", "window.KelWorkbench.getHashCallback = window.__kelTest.record('hash'); 1");
  Send(view, "", "file_get_hash",
       {PageArg::Text(UrlText("/endless")), PageArg::Text("SHA-256"), Frame(view)});
  HostEvent step = WaitEvent(MenuEventType::UIThreadMessage, 20000);
  ASSERT_NE(step, nullptr) << "the fetch did not end";
  std::wstring target;
  {
    std::lock_guard<std::mutex> guard(PrivateOf(view)->m_lock);
    ASSERT_EQ(PrivateOf(view)->m_oDocWork.ownDownloads.size(), 1u);
    target = PrivateOf(view)->m_oDocWork.ownDownloads[0].target;
  }
  step->AddRef();
  Apply(view, step.get());
  EXPECT_TRUE(WaitSeen(view, "", "[\"hash\",\"\"")) << Seen(view);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(ViewDownloads, HostDownloadsGoWhereItsDialogSaysAndReportProgress) {
  CCefView* view = OpenLocalView(kEditorView, kPage);
  ASSERT_NE(view, nullptr);
  const std::filesystem::path folder = Scratch("host");
  std::vector<std::wstring> offered;
  std::wstring answer = folder.wstring();
  AnswerSaveDialogs(&offered, &answer);

  // A folder answer keeps the offered base name; progress climbs to complete.
  const std::wstring big = Url("/dir/big.bin?v=2");
  ASSERT_TRUE(view->StartDownload(big));
  std::vector<HostEvent> updates = UpdatesUntilEnd(big);
  ASSERT_GE(updates.size(), 3u);
  int last = -1;
  for (const HostEvent& update : updates) {
    const auto* record = RecordOf<CKelDownloadFileInfo>(update);
    EXPECT_EQ(update->GetSenderId(), view->GetId());
    EXPECT_GE(record->get_Percent(), last);
    last = record->get_Percent();
  }
  const auto* done = RecordOf<CKelDownloadFileInfo>(updates.back());
  EXPECT_FALSE(done->get_IsCanceled());
  EXPECT_EQ(done->get_Percent(), 100);
  EXPECT_EQ(std::filesystem::file_size(folder / "big.bin"), 65536u);
  EXPECT_EQ(offered, std::vector<std::wstring>{L"big.bin"});

  // The host gives one up: it hears its end once, and nothing is written.
  answer.clear();
  const std::wstring refused = Url("/doc.bin");
  ASSERT_TRUE(view->StartDownload(refused));
  updates = UpdatesUntilEnd(refused);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_TRUE(RecordOf<CKelDownloadFileInfo>(updates[0])->get_IsCanceled());

  // A dropped connection ends cancelled and leaves no file under the chosen name.
  answer = (folder / "cut.bin").wstring();
  const std::wstring cut = Url("/cut");
  ASSERT_TRUE(view->StartDownload(cut));
  updates = UpdatesUntilEnd(cut);
  ASSERT_FALSE(updates.empty());
  EXPECT_TRUE(RecordOf<CKelDownloadFileInfo>(updates.back())->get_IsCanceled());
  EXPECT_FALSE(std::filesystem::exists(folder / "cut.bin"));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) (void)entry, ++files;
  EXPECT_EQ(files, 1u);
  std::lock_guard<std::recursive_mutex> guard(Services().Views().lock);
  EXPECT_TRUE(Services().Views().cancelledDownloads.empty());
}

TEST_F(ViewDownloads, ASilentServerIsGivenUpByTheWatcher) {
  CCefView* view = OpenLocalView(kEditorView, kPage);
  ASSERT_NE(view, nullptr);
  const std::filesystem::path folder = Scratch("silent");
  {
    std::lock_guard<std::mutex> guard(PrivateOf(view)->m_lock);
    PrivateOf(view)->m_oDocWork.stallTimeout = std::chrono::milliseconds(300);
  }
  const auto start = std::chrono::steady_clock::now();
  Send(view, "", "download_files",
       {PageArg::Int(0), Frame(view), PageArg::Text(UrlText("/silent")),
        PageArg::Text((folder / "s.bin").string())});
  EXPECT_TRUE(WaitSeen(view, "", "[\"downloads\",{\"" + UrlText("/silent") + "\":\"\"}]", 10000))
      << Seen(view);
  // Well before the transfer's own stall limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  EXPECT_FALSE(std::filesystem::exists(folder / "s.bin"));
}

// A page that follows a link answered with an attachment: the view's client hears the
// browser's download and asks the host where it goes; the host's folder gets the
// server's name without the browser's "localhost-" prefix, and a refusal ends the
// download with one update and nothing written.
TEST_F(ViewDownloads, APageStartedDownloadIsPlacedOrGivenUpByTheHost) {
  CCefView* view = OpenLocalView(kEditorView, kPage);
  ASSERT_NE(view, nullptr);
  const std::filesystem::path folder = Scratch("page_link");
  std::vector<std::wstring> offered;
  std::wstring answer = folder.wstring();
  AnswerSaveDialogs(&offered, &answer);
  const std::wstring kept = Url("/attach/localhost-report.docx");
  Eval(view, "", "location.href = '" + UrlText("/attach/localhost-report.docx") + "'; 1");
  std::vector<HostEvent> updates = UpdatesUntilEnd(kept);
  ASSERT_FALSE(updates.empty());
  const auto* done = RecordOf<CKelDownloadFileInfo>(updates.back());
  EXPECT_FALSE(done->get_IsCanceled());
  EXPECT_EQ(updates.back()->GetSenderId(), view->GetId());
  EXPECT_EQ(kel_test::ReadBytes(folder / "report.docx"), "attached");
  // The page stays where it was and goes on answering.
  EXPECT_EQ(Eval(view, "", "1 + 1"), "2");

  answer.clear();
  const std::wstring refused = Url("/attach/localhost-");
  Eval(view, "", "location.href = '" + UrlText("/attach/localhost-") + "'; 1");
  updates = UpdatesUntilEnd(refused);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_TRUE(RecordOf<CKelDownloadFileInfo>(updates[0])->get_IsCanceled());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (const HostEvent& late : TakeEvents())
    EXPECT_NE(late->GetType(), MenuEventType::DownloadUpdate) << "no update after the refusal";
  EXPECT_EQ(offered, (std::vector<std::wstring>{L"report.docx", L"localhost-"}));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) (void)entry, ++files;
  EXPECT_EQ(files, 1u);
}

// The host cancels a download it placed while it runs: the browser stops it, the host
// hears it cancelled, and nothing is left under the chosen name.
TEST_F(ViewDownloads, AHostCancelStopsARunningDownload) {
  CCefView* view = OpenLocalView(kEditorView, kPage);
  ASSERT_NE(view, nullptr);
  const std::filesystem::path folder = Scratch("host_cancel");
  Services().SetSaveDialogAnswer([&](const std::wstring&) { return (folder / "big.bin").wstring(); });
  TakeEvents();
  ASSERT_TRUE(view->StartDownload(Url("/slow.bin")));
  bool cancelled = false;
  std::vector<HostEvent> updates;
  kel_test::WaitUntil(
      [&] {
        for (const HostEvent& event : TakeEvents()) {
          const auto* record = RecordOf<CKelDownloadFileInfo>(event);
          if (event->GetType() != MenuEventType::DownloadUpdate || !record) continue;
          updates.push_back(event);
          if (!cancelled && record->get_Percent() > 0) {
            Services().CancelDownload(record->get_IdDownload());
            cancelled = true;
          }
        }
        return !updates.empty() && RecordOf<CKelDownloadFileInfo>(updates.back())->get_IsComplete();
      },
      10000);
  ASSERT_TRUE(cancelled);
  const auto* last = RecordOf<CKelDownloadFileInfo>(updates.back());
  EXPECT_TRUE(last->get_IsCanceled());
  EXPECT_LT(last->get_Percent(), 100);
  // The browser's own last update of it ends the cancel mark, and nothing is written.
  EXPECT_TRUE(kel_test::WaitUntil(
      [&] {
        std::lock_guard<std::recursive_mutex> guard(Services().Views().lock);
        return Services().Views().cancelledDownloads.empty();
      },
      10000));
  EXPECT_FALSE(std::filesystem::exists(folder / "big.bin"));
}

}  // namespace
