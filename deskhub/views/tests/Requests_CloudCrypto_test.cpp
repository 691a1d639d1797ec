// The cloud and crypto rows run directly on a recording browser: the crypto-mode
// busy rule, the open-as-local address, the image and batch rules with real files,
// the file-hash step judged by openssl, cookies, the encrypted build and the text
// store.
#include "CookieChecks.h"
#include "RecordingPage.h"

#include "CloudCryptoUpload.h"
#include "Downloads_p.h"
#include "FileDigest_p.h"
#include "views/CookieStore.h"
#include "views/CookieVisitor.h"

#include "docservices/EcmaEncryption.h"

#include <kel_test/RunCommand.h>
#include <kel_test/TestData.h>
#include <kel_test/WaitUntil.h>
#include <kel_test/WriteFaults.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

using namespace kel_test;
using namespace NSEditorApi;

namespace {

// Each test passes this one table to Run with a message name, so a case goes through the row the
// page's message would use, not straight to a handler.
const std::vector<CPageRequestRow>& Rows() {
  return CloudCryptoRequests();
}

// For string arguments only, read as UTF-8. Numbers and flags are read with GetInt or GetBool on
// the argument list itself. The index counts from 0 in the reply's own list, which often begins
// with an echoed id or a result code.
std::string Arg(const CefRefPtr<CefProcessMessage>& message, size_t index) {
  return message->GetArgumentList()->GetString(index).ToString();
}

class Requests_CloudCrypto : public RecordedRequests {
 protected:
  // The cookie store is reached through free functions and belongs to no view, so cookies set by
  // an earlier test would still be there. Clearing it here makes "present" and "not present"
  // depend on the running test alone.
  void SetUp() override {
    RecordedRequests::SetUp();
    NSKelCookieStore::Clear();
  }
  // Waits for a message the view's page gets from another thread.
  CefRefPtr<CefProcessMessage> WaitSent(CCefView* view, const std::string& name) {
    // The polled condition assigns the result as it looks, so the message that ends the wait is
    // the one returned. After 5000 ms without one the result is null, and callers must check it.
    // The search is by name, so an older message of the same name would end the wait at once.
    CefRefPtr<CefProcessMessage> sent;
    kel_test::WaitUntil([&] { return (sent = BrowserOf(view)->LastSent(name)) != nullptr; }, 5000);
    return sent;
  }
  // The page's answer to whether the login cookie is present for site.
  CefRefPtr<CefProcessMessage> AskLoginCookie(CCefView* view, const std::string& site) {
    // The reply is read straight after Run, without waiting, because this row answers before Run
    // returns. Argument 0 of the reply is the presence flag and argument 1 the cookie's value.
    Run(Rows(), view, "is_cookie_present", [&site](CefListValue& a) {
      a.SetString(0, site);
      a.SetString(1, "kel_auth_key");
    });
    return BrowserOf(view)->LastSent("on_is_cookie_present");
  }
};

TEST_F(Requests_CloudCrypto, CryptoModeWithAnAnswerIsRefusedWhileAnEditorIsOpen) {
  CCefView* start = AddView(false);
  // Asks for mode 2 with id "42". The flag in argument 2 says whether the page wants an answer,
  // and the rest of the test shows that it also decides whether the busy rule applies.
  auto ask = [&](bool answer) {
    Run(Rows(), start, "set_crypto_mode", [&](CefListValue& a) {
      a.SetString(0, "");
      a.SetInt(1, 2);
      a.SetBool(2, answer);
      a.SetString(3, "42");
    });
  };
  ask(true);
  CefRefPtr<CefProcessMessage> reply = BrowserOf(start)->LastSent("set_crypto_mode");
  ASSERT_NE(reply, nullptr);
  // The reply starts with a result code, 0 for accepted and 1 for refused, followed by the id the
  // page sent, so that it can match the answer to its request.
  EXPECT_EQ(reply->GetArgumentList()->GetInt(0), 0);
  EXPECT_EQ(Arg(reply, 1), "42");
  EXPECT_EQ(m_manager.GetCryptoMode(), 2);
  // Every page hears of the change.
  ASSERT_FALSE(BrowserOf(start)->Main()->Scripts().empty());
  EXPECT_EQ(BrowserOf(start)->Main()->Scripts().back(),
            "if (window.onChangeCryptoMode) { window.onChangeCryptoMode(2); }");

  // Back to mode 0 first: the earlier request left mode 2, and a refused request for 2 could not
  // be told from an accepted one.
  m_manager.SetCryptoMode("", 0);
  AddView(true);
  ask(true);
  EXPECT_EQ(BrowserOf(start)->LastSent("set_crypto_mode")->GetArgumentList()->GetInt(0), 1);
  EXPECT_EQ(m_manager.GetCryptoMode(), 0);

  // Without a wanted answer the same request goes through although the editor is still open: the
  // mode becomes 2, and the unchanged message count shows that no reply was sent.
  const size_t sent = BrowserOf(start)->Sent().size();
  ask(false);
  EXPECT_EQ(m_manager.GetCryptoMode(), 2);
  EXPECT_EQ(BrowserOf(start)->Sent().size(), sent);
}

TEST_F(Requests_CloudCrypto, OpenAsLocalAddressFollowsThePortalOfTheView) {
  const struct {
    const char* what;
    const char* viewUrl;
    bool external;
    const char* address;
    const wchar_t* expected;
  } cases[] = {
      {"relative", "https://portal.test/Products/Files/doc?x=1", false, "/f/1.docx",
       L"https://portal.test/f/1.docx"},
      {"absolute on another base", "https://portal.test/products/files/", false,
       "https://other.test/products/files/get?id=3",
       L"https://portal.test/products/files/get?id=3"},
      {"already under the base", "https://portal.test/products/files/", false,
       "https://portal.test/x", L"https://portal.test/x"},
      {"external cloud", "https://cloud.test/apps/editor", true, "https://files.test/dl/1",
       L"https://cloud.test/dl/1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CCefView* view = AddView(true, c.viewUrl);
    // Set on the private part before the request runs, because the row reads it to choose how the
    // view's base address is cut.
    CCefView_Private::Of(view)->m_bExternalCloud = c.external;
    Run(Rows(), view, "open_file_crypt", [&](CefListValue& a) {
      a.SetString(0, "Doc.docx");
      a.SetString(1, c.address);
    });
    // The local address carries the document's name in a tagged tail, so both arguments of the
    // request can be checked in one string.
    EXPECT_EQ(view->GetUrlAsLocal(),
              std::wstring(c.expected) + L"<openaslocal>Doc.docx</openaslocal>");
  }
}

// Three outcomes of one request: an image already in the recovery folder is answered at once with
// 0 and its path, a bad name is answered at once with 1 and the address unchanged, and a remote
// image gets no answer until its download ends.
TEST_F(Requests_CloudCrypto, CryptoImagesAnswerFromTheRecoveryFolderOrWaitForTheirDownload) {
  CCefView* view = AddView(true);
  CCefView_Private* p = CCefView_Private::Of(view);
  p->m_sRecoveryFolder = m_folder + L"/rec";
  NSDirectory::CreateDirectories(m_folder + L"/rec/media");
  NSFile::CFileBinary::SaveToFile(m_folder + L"/rec/media/image1.png", L"ENCRYPTED;x");
  auto preload = [&](const char* address, const char* name) {
    Run(Rows(), view, "preload_crypto_image", [&](CefListValue& a) {
      a.SetString(0, address);
      a.SetString(1, name);
      a.SetString(2, "9");
    });
    return BrowserOf(view)->LastSent("on_preload_crypto_image");
  };

  // With an empty name the address itself is looked up under the recovery folder's media folder,
  // so "image1.png" is found as rec/media/image1.png.
  CefRefPtr<CefProcessMessage> found = preload("image1.png", "");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetArgumentList()->GetInt(0), 0);
  EXPECT_EQ(Arg(found, 1), "9");
  EXPECT_EQ(Arg(found, 2), Utf8(m_folder) + "/rec/media/image1.png");
  EXPECT_EQ(Arg(found, 3), "image1.png");

  // The first name does not lie under media/. The second starts with media/ but climbs out of it
  // again, so checking the prefix alone would let it through.
  for (const char* refused : {"other/pic.png", "media/../../secret"}) {
    SCOPED_TRACE(refused);
    CefRefPtr<CefProcessMessage> reply = preload("https://h.test/pic.png", refused);
    EXPECT_EQ(reply->GetArgumentList()->GetInt(0), 1);
    EXPECT_EQ(Arg(reply, 2), "https://h.test/pic.png");
  }

  // Neither request may send anything yet, and the repeated one joins the waiting entry: the list
  // of started downloads holds the address once, not twice.
  const size_t sent = BrowserOf(view)->Sent().size();
  preload("https://h.test/media2.png", "media/image2.png");
  preload("https://h.test/media2.png", "media/image2.png");  // already waiting
  EXPECT_EQ(BrowserOf(view)->Sent().size(), sent);
  EXPECT_EQ(p->m_oDocWork.startedDownloads,
            std::vector<std::wstring>{L"https://h.test/media2.png"});
  // The end notice is what releases the answer. It pairs the address with the name given earlier,
  // so media2.png from the server is reported as media/image2.png in the recovery folder.
  p->OnDownloadItemEnd(L"https://h.test/media2.png", true, false);
  CefRefPtr<CefProcessMessage> done = BrowserOf(view)->LastSent("on_preload_crypto_image");
  EXPECT_EQ(Arg(done, 2), Utf8(m_folder) + "/rec/media/image2.png");
  EXPECT_EQ(Arg(done, 3), "https://h.test/media2.png");
}

TEST_F(Requests_CloudCrypto, BatchWritesLocalEntriesAndAnswersOnceAllHaveEnded) {
  CCefView* view = AddView(true);
  CCefView_Private* p = CCefView_Private::Of(view);
  const std::wstring source = m_folder + L"/source.png";
  NSFile::CFileBinary::SaveToFile(source, L"PNGDATA");
  const std::string out = Utf8(m_folder) + "/out";
  NSDirectory::CreateDirectories(m_folder + L"/out");
  Run(Rows(), view, "download_files", [&](CefListValue& a) {
    // The arguments are a flag, the frame id as text, and then pairs of address and target from
    // index 2. The three pairs cover the three ways an entry is fetched: copied from a local file,
    // decoded from the address itself, and downloaded.
    a.SetInt(0, 1);
    a.SetString(1, "7");  // the main frame
    a.SetString(2, "file://" + Utf8(source));
    a.SetString(3, out + "/copy.png");
    a.SetString(4, "data:text/plain;base64,aGVsbG8=");
    a.SetString(5, out + "/hello.txt");
    a.SetString(6, "https://h.test/remote.bin");
    a.SetString(7, out + "/remote.bin");
  });
  EXPECT_EQ(BrowserOf(view)->LastSent("on_download_files"), nullptr);  // the remote one waits
  // The two local entries are already on disk while the answer is still held back, so writing them
  // does not wait for the remote download.
  std::string text;
  ASSERT_TRUE(NSFile::CFileBinary::ReadAllTextUtf8A(m_folder + L"/out/hello.txt", text));
  EXPECT_EQ(text, "hello");
  ASSERT_TRUE(NSFile::CFileBinary::ReadAllTextUtf8A(m_folder + L"/out/copy.png", text));
  EXPECT_EQ(text, "PNGDATA");
  ASSERT_EQ(BrowserOf(view)->Main()->Scripts().size(), 1u);  // the page blocks its interface
  // The remote entry is saved where the page asked, in this platform's path form.
  EXPECT_EQ(NSViewDownloads::DownloadTarget(p, L"https://h.test/remote.bin"),
            m_folder + L"/out/remote.bin");

  p->OnDownloadItemEnd(L"https://h.test/remote.bin", true, false);
  CefRefPtr<CefProcessMessage> reply = BrowserOf(view)->LastSent("on_download_files");
  ASSERT_NE(reply, nullptr);
  // Seven arguments are the frame id plus three pairs. The pairs come back ordered by address
  // ("data:", "file:", "https:"), not in the order of the request, where the file came first.
  ASSERT_EQ(reply->GetArgumentList()->GetSize(), 7u);
  EXPECT_EQ(Arg(reply, 0), "7");
  EXPECT_EQ(Arg(reply, 1), "data:text/plain;base64,aGVsbG8=");
  EXPECT_EQ(Arg(reply, 2), out + "/hello.txt");
  EXPECT_EQ(Arg(reply, 3), "file://" + Utf8(source));
  EXPECT_EQ(Arg(reply, 4), out + "/copy.png");
  EXPECT_EQ(Arg(reply, 5), "https://h.test/remote.bin");
  EXPECT_EQ(Arg(reply, 6), out + "/remote.bin");
  // A frame of -1 with an empty batch is the idle state. Leftover entries would mix into the next
  // batch or hold its answer back.
  EXPECT_EQ(p->m_oDocWork.batchFrame, -1);
  EXPECT_TRUE(p->m_oDocWork.batch.empty());
}

// The write table's rows of a page's batch download: a "data:" entry and a "file://" entry
// written where the page asks. The answer names the target only when it was written.
TEST_F(Requests_CloudCrypto, BatchEntriesAreWrittenWholeOrNotAtAll) {
  // The pattern steps by 13, an odd number, so it passes through all 256 byte values, zeros and
  // line ends included, before it repeats. A write that treats the data as text or stops at a zero
  // byte would damage it.
  std::string bytes(90 * 1024, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + 1);
  const std::string source = Utf8(m_folder) + "/source.bin";
  std::ofstream(source, std::ios::binary) << bytes;
  const std::string base64 = RunCommand("openssl base64 -A -in '" + source + "'").output;
  for (const std::string& address :
       {"data:application/octet-stream;base64," + base64, "file://" + source}) {
    // Only the scheme goes into the trace: the 92,160 source bytes alone make 122,880 characters
    // of base64 in the "data:" address.
    SCOPED_TRACE(address.substr(0, 5));
    kel_test::SWriteCase c;
    c.name = "saved.bin";
    c.original = std::string(40 * 1024, 'o');
    // Success is judged by what the page is told: one frame id and one pair make 3 arguments, and
    // the target in argument 2 must be the one asked for. An entry that was not written has an
    // empty target there, and a missing reply counts as failure too. Each attempt gets a fresh
    // view, so no batch state carries over.
    c.write = [&](const std::string& target) {
      CCefView* view = AddView(true);
      Run(Rows(), view, "download_files", [&](CefListValue& a) {
        a.SetInt(0, 0);
        a.SetString(1, "7");
        a.SetString(2, address);
        a.SetString(3, target);
      });
      CefRefPtr<CefProcessMessage> reply = BrowserOf(view)->LastSent("on_download_files");
      return reply && reply->GetArgumentList()->GetSize() == 3u && Arg(reply, 2) == target;
    };
    kel_test::ExpectWholeOrNothing(
        c, {kel_test::EWriteFault::DiskFull, kel_test::EWriteFault::ReadOnlyFolder,
            kel_test::EWriteFault::TargetIsFolder, kel_test::EWriteFault::TargetIsLink,
            kel_test::EWriteFault::TargetIsFifo, kel_test::EWriteFault::PathHoldsNul});
  }
}

// A '\\' is a character of a Linux name: a local entry is written at the path the page
// named, not at the path that '/' in its place would name, and the page hears that path.
TEST_F(Requests_CloudCrypto, BatchWritesATargetWithABackslashUnderItsOwnName) {
  CCefView* view = AddView(true);
  const std::string out = Utf8(m_folder) + "/out";
  // The folder "a" exists on purpose. If the '\\' were turned into '/', the write to out/a/b.txt
  // would succeed, and the last check of this test would see it.
  NSDirectory::CreateDirectories(m_folder + L"/out/a");
  Run(Rows(), view, "download_files", [&](CefListValue& a) {
    a.SetInt(0, 0);
    a.SetString(1, "3");
    a.SetString(2, "data:text/plain;base64,aGVsbG8=");
    a.SetString(3, out + "/a\\b.txt");
  });
  CefRefPtr<CefProcessMessage> reply = BrowserOf(view)->LastSent("on_download_files");
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(Arg(reply, 2), out + "/a\\b.txt");
  std::string text;
  EXPECT_TRUE(NSFile::CFileBinary::ReadAllTextUtf8A(m_folder + L"/out/a\\b.txt", text));
  EXPECT_EQ(text, "hello");
  EXPECT_FALSE(NSFile::CFileBinary::Exists(m_folder + L"/out/a/b.txt"));
}

TEST_F(Requests_CloudCrypto, BatchRefusesTargetsThatLeaveTheirFolderAndOddRequests) {
  CCefView* view = AddView(true);
  const std::string out = Utf8(m_folder) + "/out";
  NSDirectory::CreateDirectories(m_folder + L"/out");
  Run(Rows(), view, "download_files", [&](CefListValue& a) {
    a.SetInt(0, 0);
    a.SetString(1, "3");
    a.SetString(2, "data:text/plain;base64,aGVsbG8=");
    // Resolves to escaped.txt beside the out folder, which is the path checked for absence below.
    // The next target is refused because it is not absolute.
    a.SetString(3, out + "/../escaped.txt");
    a.SetString(4, "data:text/plain;base64,aGk=");
    a.SetString(5, "relative.txt");
    // A NUL would cut the name the file system sees short of the name reported.
    a.SetString(6, "data:text/plain;base64,bnVs");
    // The length is given because a plain literal would end at the NUL. Six counts the NUL and the
    // five characters of ".evil".
    a.SetString(7, out + "/nul.txt" + std::string("\0.evil", 6));
    // This remote entry is refused before any download starts, otherwise the batch would still be
    // waiting and the reply read below would be null.
    a.SetString(8, "https://h.test/nul.bin");
    a.SetString(9, out + "/nul.bin" + std::string("\0.evil", 6));
  });
  CefRefPtr<CefProcessMessage> reply = BrowserOf(view)->LastSent("on_download_files");
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(Arg(reply, 2), "");  // nothing written, and not reported as written
  EXPECT_EQ(Arg(reply, 4), "");
  EXPECT_EQ(Arg(reply, 6), "");
  EXPECT_EQ(Arg(reply, 8), "");
  EXPECT_FALSE(NSFile::CFileBinary::Exists(m_folder + L"/escaped.txt"));
  EXPECT_FALSE(NSFile::CFileBinary::Exists(m_folder + L"/out/nul.txt"));

  // An address without its target makes the pair list incomplete. The request is dropped as a
  // whole, with no file and no reply, not even one with empty targets.
  const size_t sent = BrowserOf(view)->Sent().size();
  Run(Rows(), view, "download_files", [&](CefListValue& a) {
    a.SetInt(0, 0);
    a.SetString(1, "3");
    a.SetString(2, "data:text/plain;base64,aGk=");
  });
  EXPECT_EQ(BrowserOf(view)->Sent().size(), sent);
}

// Works out the digest outside the program, so the row's result is not compared with its own code.
// The path stands in single quotes in the shell command, so it must not contain one.
std::string OpensslSha256Base64(const std::wstring& path) {
  return kel_test::RunCommand("openssl dgst -sha256 -binary '" + Utf8(path) +
                              "' | openssl base64 -A")
      .output;
}

// The work has two stages. The request starts a download into a file of the view's own, and the
// end of that download only posts an event to the host. The digest and the reply come from
// RunFileHashStep, which the test calls in the host's place.
TEST_F(Requests_CloudCrypto, FileHashStepAnswersTheDigestOfTheDownloadedFile) {
  CCefView* view = AddView(true, "https://portal.test/Products/Files/doc");
  CCefView_Private* p = CCefView_Private::Of(view);
  Run(Rows(), view, "file_get_hash", [](CefListValue& a) {
    a.SetString(0, "/files/get?id=1");
    a.SetString(1, "SHA-256");
    a.SetString(2, "token-9");
  });
  ASSERT_EQ(p->m_oDocWork.startedDownloads.size(), 1u);
  EXPECT_EQ(p->m_oDocWork.startedDownloads[0], L"https://portal.test/files/get?id=1");
  const std::wstring target = p->m_oDocWork.ownDownloadPath;
  // The suffix has 18 characters, which is where the offset comes from. A target shorter than that
  // would make substr throw.
  ASSERT_EQ(target.substr(target.size() - 18), L".kel_file_get_hash");

  // The download ends: the host is asked to go on on its UI thread.
  NSFile::CFileBinary::SaveToFile(target, L"the downloaded bytes\n");
  // Taken before the step runs, since the step deletes the file. The size check below also catches
  // a failed openssl run: a SHA-256 digest is 32 bytes, which base64 turns into 44 characters,
  // while a failed command would leave another length.
  const std::string expected = OpensslSha256Base64(target);
  ASSERT_EQ(expected.size(), 44u);
  p->OnDownloadItemEnd(L"https://portal.test/files/get?id=1", true, false);
  ASSERT_NE(m_listener.Last(), nullptr);
  EXPECT_EQ(m_listener.Last()->GetType(), MenuEventType::UIThreadMessage);
  EXPECT_EQ(m_listener.Last()->GetSenderId(), view->GetId());

  p->RunFileHashStep();
  CefRefPtr<CefProcessMessage> reply = BrowserOf(view)->LastSent("file_get_hash_callback");
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(Arg(reply, 0), expected);
  EXPECT_EQ(Arg(reply, 1), "token-9");
  // The digest is sent twice, alone in argument 0 and inside this JSON text. The request gave no
  // document info, so docinfo is empty.
  EXPECT_EQ(Arg(reply, 2), "{\"hash\":\"" + expected + "\",\"docinfo\":\"\"}");
  EXPECT_FALSE(NSFile::CFileBinary::Exists(target));
}

TEST_F(Requests_CloudCrypto, CookiesSetByAPageAreFoundCheckedAndLoggedOut) {
  CCefView* view = AddView(true);
  Run(Rows(), view, "set_cookie", [](CefListValue& a) {
    // Both the address and the path carry a query. The cookie must still be found under the bare
    // host afterwards.
    a.SetString(0, "https://portal.test/page?q=1");
    a.SetString(1, "portal.test");
    a.SetString(2, "/?x");
    a.SetString(3, "kel_auth_key");
    a.SetString(4, "v1");
  });
  EXPECT_NE(BrowserOf(view)->LastSent("on_set_cookie"), nullptr);

  CefRefPtr<CefProcessMessage> present = AskLoginCookie(view, "portal.test");
  ASSERT_NE(present, nullptr);
  EXPECT_TRUE(present->GetArgumentList()->GetBool(0));
  EXPECT_EQ(Arg(present, 1), "v1");

  Run(Rows(), view, "on_check_auth", [](CefListValue& a) {
    // The count comes first and the sites follow it. In the reply each site is followed by its
    // login value, so 2 sites give 1 + 2 * 2 = 5 arguments. The pairs are sorted by site, which
    // puts other.test first although it was asked for last, and an empty value means no login.
    a.SetInt(0, 2);
    a.SetString(1, "portal.test");
    a.SetString(2, "other.test");
  });
  CefRefPtr<CefProcessMessage> auth = BrowserOf(view)->LastSent("on_check_auth");
  ASSERT_NE(auth, nullptr);
  ASSERT_EQ(auth->GetArgumentList()->GetSize(), 5u);
  EXPECT_EQ(auth->GetArgumentList()->GetInt(0), 2);
  EXPECT_EQ(Arg(auth, 1), "other.test");
  EXPECT_EQ(Arg(auth, 2), "");
  EXPECT_EQ(Arg(auth, 3), "portal.test");
  EXPECT_EQ(Arg(auth, 4), "v1");

  // Addresses that reduce to no host, or to a host that only ends like the portal's,
  // log out of nothing: an empty site must never mean every site.
  for (const char* address : {"", "https://", "http://?a=b", "/", ":8080", "ortal.test",
                              "https://test"}) {
    SCOPED_TRACE(address);
    Run(Rows(), view, "on_logout", [&](CefListValue& a) { a.SetString(0, address); });
    EXPECT_TRUE(AskLoginCookie(view, "portal.test")->GetArgumentList()->GetBool(0));
  }

  // The port, path and query are dropped and portal.test remains, which matches the cookie. The
  // host hears of the deletion through an event, and the cookie is gone by the next question.
  Run(Rows(), view, "on_logout",
      [](CefListValue& a) { a.SetString(0, "https://portal.test:8443/products/files/?a=b"); });
  ASSERT_NE(m_listener.Last(), nullptr);
  EXPECT_EQ(m_listener.Last()->GetType(), MenuEventType::CookiesDeleted);
  EXPECT_FALSE(AskLoginCookie(view, "portal.test")->GetArgumentList()->GetBool(0));
}

// A portal works on the cookies of its own host only: it sets none for another
// address or for a domain reaching further, and another portal's login cookie is
// neither present nor given to it.
TEST_F(Requests_CloudCrypto, APortalReachesOnlyTheCookiesOfItsOwnHost) {
  CCefView* view = AddView(true, "https://portal.test/editor/index.html");
  // Both login cookies go straight into the store, past the row under test. The cookie of
  // other.test really exists, so a "not present" answer below means it was withheld, not that
  // there was nothing to find.
  CKelCookie login;
  login.name = "kel_auth_key";
  login.value = "theirs";
  ASSERT_TRUE(NSKelCookieStore::SetCookie("https://other.test/", login));
  login.value = "mine";
  ASSERT_TRUE(NSKelCookieStore::SetCookie("https://portal.test/", login));

  // The first two rows may be set, as they name the portal's own host or no domain at all. The
  // others fail for one reason each: a foreign address, a foreign domain, or a parent domain with
  // or without its dot. The last one would replace the other portal's login.
  const struct {
    const char* url;
    const char* domain;
    const char* name;
    bool set;
  } cookies[] = {
      {"https://portal.test/a?b", "", "own", true},
      {"https://portal.test/a", "portal.test", "ownDomain", true},
      {"https://other.test/", "", "otherUrl", false},
      {"https://portal.test/", "other.test", "otherDomain", false},
      {"https://portal.test/", "test", "parentDomain", false},
      {"https://portal.test/", ".test", "dotParentDomain", false},
      {"https://other.test/", "", "kel_auth_key", false},
  };
  for (const auto& c : cookies) {
    SCOPED_TRACE(c.name);
    Run(Rows(), view, "set_cookie", [&c](CefListValue& a) {
      a.SetString(0, c.url);
      a.SetString(1, c.domain);
      a.SetString(2, "/");
      a.SetString(3, c.name);
      a.SetString(4, "forged");
    });
    // The value is compared as well as the name, because a kel_auth_key cookie is already stored
    // with other values. Only "forged" shows that the page's request got through.
    EXPECT_EQ(HasCookie([&c](const CKelCookie& k) { return k.name == c.name && k.value == "forged"; }),
              c.set);
  }

  const struct {
    const char* site;
    bool present;
    const char* value;
  } asked[] = {{"other.test", false, ""},
               {"https://other.test/x", false, ""},
               {"portal.test", true, "mine"}};
  for (const auto& c : asked) {
    SCOPED_TRACE(c.site);
    CefRefPtr<CefProcessMessage> present = AskLoginCookie(view, c.site);
    ASSERT_NE(present, nullptr);
    EXPECT_EQ(present->GetArgumentList()->GetBool(0), c.present);
    EXPECT_EQ(Arg(present, 1), c.value);
  }

  Run(Rows(), view, "on_check_auth", [](CefListValue& a) {
    a.SetInt(0, 2);
    a.SetString(1, "other.test");
    a.SetString(2, "portal.test");
  });
  CefRefPtr<CefProcessMessage> auth = BrowserOf(view)->LastSent("on_check_auth");
  ASSERT_NE(auth, nullptr);
  ASSERT_EQ(auth->GetArgumentList()->GetSize(), 5u);
  // Collected into a map so the check does not depend on the order of the pairs. The loop reads
  // the site at 1 and 3 and its value at 2 and 4; index 0 holds the count.
  std::map<std::string, std::string> logins;
  for (size_t i = 1; i + 1 < 5; i += 2) logins[Arg(auth, i)] = Arg(auth, i + 1);
  EXPECT_EQ(logins,
            (std::map<std::string, std::string>{{"other.test", ""}, {"portal.test", "mine"}}));
}

// Needs no view or store, as the function only works on text. A scheme, a port and a path are each
// dropped, and the last case shows that an address without a scheme works too: "portal.test/"
// gives "portal.test".
TEST(CookieVisitor, LogoutSiteTextKeepsTheBareHost) {
  const struct {
    const wchar_t* address;
    const char* site;
  } cases[] = {
      {L"https://portal.test/Products/Files/?folder=1", "portal.test"},
      {L"http://portal.test:8080/x", "portal.test"},
      {L"portal.test/", "portal.test"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogoutSiteText(c.address), c.site);
}

TEST_F(Requests_CloudCrypto, EncryptedBuildEndsWithTheSavedEventOrItsOwnResult) {
  CCefView* view = AddView(true);
  CCefView_Private* p = CCefView_Private::Of(view);
  p->m_nPageEditorType = etSpreadsheet;
  p->m_sRecoveryFolder = L"/rec/2";
  // Without arguments the view enters the building state but no conversion is queued. The
  // conversion comes with the second request, which brings the password and the document id.
  Run(Rows(), view, "build_crypted");
  EXPECT_TRUE(static_cast<CCefViewEditor*>(view)->IsBuilding());
  EXPECT_TRUE(p->m_oDocWork.saveConversions.empty());

  Run(Rows(), view, "build_crypted", [](CefListValue& a) {
    a.SetString(0, "pw");
    a.SetString(1, "id-1");
  });
  ASSERT_EQ(p->m_oDocWork.saveConversions.size(), 1u);
  // A reference into the list of conversions, good only until that list changes, so it is used
  // before the end messages are run below.
  const CSaveConversionRequest& build = p->m_oDocWork.saveConversions[0];
  EXPECT_TRUE(build.encryptedBuild);
  EXPECT_EQ(build.format, 257);
  EXPECT_EQ(build.sourceFile, L"/rec/2/EditorCrypted.bin");
  EXPECT_EQ(build.password, L"pw");

  // Who hears of the end depends on why the build was made. A build on its own reports Done or
  // Failed by the page's flag. A build that belongs to a save reports DocumentSaved, here even
  // with a false flag.
  const struct {
    bool saveAfterBuild;
    bool success;
    int type;
  } cases[] = {{false, true, MenuEventType::BuildCryptedDone},
               {false, false, MenuEventType::BuildCryptedFailed},
               {true, false, MenuEventType::DocumentSaved}};
  for (const auto& c : cases) {
    // The end message clears the building flag, so the state is set again for every case. A
    // pending save request must survive a build of its own and be cleared only by a build made for
    // the save, which is why it starts as true.
    p->m_oDocWork.building = true;
    p->m_oDocWork.saveAfterBuild = c.saveAfterBuild;
    p->m_bSaveRequested = true;
    Run(Rows(), view, "build_crypted_end", [&](CefListValue& a) { a.SetBool(0, c.success); });
    EXPECT_FALSE(p->m_oDocWork.building);
    EXPECT_EQ(m_listener.Last()->GetType(), c.type);
    EXPECT_EQ(p->m_bSaveRequested, !c.saveAfterBuild);
  }
}

TEST_F(Requests_CloudCrypto, CryptoDownloadAsOffersHtmlForItsSpecialFormat) {
  CCefView* view = AddView(true);
  CCefView_Private* p = CCefView_Private::Of(view);
  p->m_sLocalFilePath = L"/d/report.docx";
  p->m_nLocalFileFormat = 65;
  Run(Rows(), view, "crypto_download_as", [](CefListValue& a) {
    a.SetInt(0, 2051);
    a.SetString(1, "{\"p\":1}");
  });
  // The cast gives null when the last event carries another kind of data, so the assertion below
  // also proves that a save dialog was requested.
  auto* dialog = dynamic_cast<CKelLocalSaveFileDialog*>(m_listener.Last()->GetData());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->get_SupportFormats(), std::vector<int>{70});
  // The dialog gets the bare name, without the /d/ folder, and the document's own format 65 as its
  // type, though 70 is the only format offered. The page's 2051 is kept aside in the view's work
  // state while the dialog is pending.
  EXPECT_EQ(dialog->get_Path(), L"report.docx");
  EXPECT_EQ(dialog->get_FileType(), 65);
  EXPECT_EQ(p->m_oDocWork.cryptoDownloadAsFormat, 2051);
  EXPECT_TRUE(p->m_oDocWork.saveDialogPending);
}

TEST_F(Requests_CloudCrypto, TextStoreGivesBackWhatWasStoredUnderThePassword) {
  CCefView* view = AddView(true);
  Run(Rows(), view, "set_advanced_encrypted_data", [](CefListValue& a) {
    a.SetString(0, "11");
    a.SetString(1, "pw-1");
    a.SetString(2, "stored text");
  });
  // The reply comes from another thread, so it must be awaited before the text is read back.
  // Asking earlier could run ahead of the store. The ids 11 and 12 differ, so each reply can be
  // matched to its own request.
  CefRefPtr<CefProcessMessage> stored = WaitSent(view, "set_advanced_encrypted_data");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(Arg(stored, 0), "11");
  Run(Rows(), view, "get_advanced_encrypted_data", [](CefListValue& a) {
    a.SetString(0, "12");
    a.SetString(1, "pw-1");
  });
  CefRefPtr<CefProcessMessage> read = WaitSent(view, "get_advanced_encrypted_data");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(Arg(read, 0), "12");
  EXPECT_EQ(Arg(read, 1), "stored text");
}

TEST_F(Requests_CloudCrypto, UploadHandsBackFilesItCannotEncryptAndEndsTheRun) {
  CCefView* view = AddView(true);
  RecordingFrame* frame = BrowserOf(view)->AddFrame(21, "upload", "https://portal.test/up");
  const std::wstring picture = m_folder + L"/pic.png";
  // A PNG signature and four zero bytes are enough for the file to count as something other than a
  // document, so it is handed over unencrypted, with false as the second script argument.
  const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};
  NSFile::CFileBinary file;
  ASSERT_TRUE(file.CreateFileW(picture));
  file.WriteFile(png, sizeof png);
  file.CloseFile();
  Run(Rows(), view, "cloud_crypto_upload", [&](CefListValue& a) {
    a.SetBool(0, true);
    a.SetString(1, "21");
    a.SetInt(2, 1);
    a.SetString(3, picture);
  });
  // With nothing to encrypt there is no password step: the first script is already the upload
  // call, and it runs in frame 21, not in the main frame.
  ASSERT_EQ(frame->Scripts().size(), 1u);
  EXPECT_EQ(frame->Scripts()[0],
            "if (window.on_cloud_crypto_upload) { window.on_cloud_crypto_upload(\"" +
                Utf8(picture) + "\", false); }");
  // This is the only file, so its end closes the whole run: the source is deleted, the page's
  // handler is removed and the view drops its upload object.
  Run(Rows(), view, "cloud_crypto_upload_end");
  EXPECT_FALSE(NSFile::CFileBinary::Exists(picture));  // sources go when asked
  EXPECT_EQ(frame->Scripts().back(),
            "window.on_cloud_crypto_upload = undefined;window.onSystemMessage({ type : "
            "\"upload_end\" });");
  EXPECT_EQ(CCefView_Private::Of(view)->m_oDocWork.upload, nullptr);
}

// Encrypted uploads with the stand-in converter as the program folder has it.
class CloudCryptoUploads : public Requests_CloudCrypto {
 protected:
  // The base runs first, because the folder and the manager used here are its work. The converter
  // setting must point at the linked program before an upload starts a conversion.
  void SetUp() override {
    Requests_CloudCrypto::SetUp();
    namespace fs = std::filesystem;
    const fs::path converter = fs::path(Utf8(m_folder)) / "converter";
    fs::create_directories(converter);
    fs::create_symlink(fs::path(KEL_FMTCONV_DIR) / "fmtconv", converter / "fmtconv");
    m_manager.m_oSettings.converterPath = converter.wstring();
  }
  // The environment belongs to the process, so a forced exit code left behind would fail the
  // conversions of later tests. Doing this here also covers a test that stops at a failed
  // assertion.
  void TearDown() override {
    unsetenv("KEL_FMTCONV_EXIT");
    unsetenv("KEL_FMTCONV_RECORD");
    Requests_CloudCrypto::TearDown();
  }
  static std::string Utf8(const std::wstring& text) {
    return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
  }
  // Gives each test its own copy of the sample, which it may encrypt or have deleted without
  // touching the shared test data.
  std::wstring Document(const std::wstring& name) {
    const std::wstring path = m_folder + L"/" + name;
    NSFile::CFileBinary::Copy(NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(
                                  (OwnTestData() / "office-formats" / "hello.docx").string()),
                              path);
    return path;
  }
  // The frame id is fixed at 21, so a test must add that frame first if it expects scripts. The
  // count in argument 2 has to match the files that follow from index 3.
  void Start(CCefView* view, bool removeSources, const std::vector<std::wstring>& files) {
    Run(Rows(), view, "cloud_crypto_upload", [&](CefListValue& a) {
      a.SetBool(0, removeSources);
      a.SetString(1, "21");
      a.SetInt(2, static_cast<int>(files.size()));
      for (size_t i = 0; i < files.size(); ++i) a.SetString(3 + i, files[i]);
    });
  }
  // Builds the expected script for one file. The path goes in without escaping, so it fits only
  // paths free of '\\' and quotes; the test with a '\\' spells its text out.
  static std::string PlainUpload(const std::wstring& path, bool encrypted) {
    return "if (window.on_cloud_crypto_upload) { window.on_cloud_crypto_upload(\"" + Utf8(path) +
           "\", " + (encrypted ? "true" : "false") + "); }";
  }
  // These three texts mark the stages of a run: the password is asked for once documents have
  // their copies, the interface is blocked when the password arrives, and the handler is removed
  // after the last file.
  const std::string kAskPassword =
      "window.KelWorkbench.sendSystemMessage({ type : \"generatePassword\" });";
  const std::string kBlock =
      "window.onSystemMessage && window.onSystemMessage({ type : \"operation\", block : true, "
      "opType : 1 });";
  const std::string kEnd =
      "window.on_cloud_crypto_upload = undefined;window.onSystemMessage({ type : \"upload_end\" "
      "});";
};

// The page uploads the file it is told of: a '\\' of a Linux name stays in the path it hears.
TEST_F(CloudCryptoUploads, ThePageHearsThePathAsTheFileSystemNamesIt) {
  CCefView* view = AddView(true);
  RecordingFrame* frame = BrowserOf(view)->AddFrame(21, "upload", "https://portal.test/up");
  NSDirectory::CreateDirectories(m_folder + L"/pics");
  // One file in the test's folder whose name is "pics\\a.png". The folder "pics" also exists, so a
  // path rewritten with '/' would point into a real place. In the script the '\\' appears doubled,
  // which JavaScript reads back as one.
  const std::wstring picture = m_folder + L"/pics\\a.png";
  ASSERT_TRUE(NSFile::CFileBinary::SaveToFile(picture, L"not a document"));
  Start(view, false, {picture});
  ASSERT_EQ(frame->Scripts().size(), 1u);
  EXPECT_EQ(frame->Scripts()[0],
            "if (window.on_cloud_crypto_upload) { window.on_cloud_crypto_upload(\"" +
                Utf8(m_folder) + "/pics\\\\a.png\", false); }");
}

TEST_F(CloudCryptoUploads, DocumentsAreEncryptedOthersGoAsTheyAreAndEverySourceGoesWhenAsked) {
  CCefView* view = AddView(true);
  RecordingFrame* frame = BrowserOf(view)->AddFrame(21, "upload", "https://portal.test/up");
  const std::wstring document = Document(L"report.docx");
  const std::wstring sealed = Document(L"sealed.docx");
  // Encrypted in place with another password, so the run meets a file that is already a package.
  // It must go up as it is, with no copy and no second encryption.
  ASSERT_TRUE(EncryptFileToPackage(sealed, sealed, L"old", L""));
  const std::wstring picture = m_folder + L"/pic.bmp";
  NSFile::CFileBinary::SaveToFile(picture, L"BM not a document");
  Start(view, true, {document, sealed, picture});
  CCloudCryptoUpload* run = CCefView_Private::Of(view)->m_oDocWork.upload.get();
  ASSERT_NE(run, nullptr);
  // Only the plain document gets a copy: a new "CC_" folder holding its name.
  ASSERT_EQ(run->Copies().size(), 3u);
  // Copied by value, because the path is still needed after the run moves on and removes this
  // folder.
  const std::wstring copy = run->Copies()[0];
  EXPECT_EQ(NSFile::GetFileName(copy), L"report.docx");
  EXPECT_EQ(NSFile::GetFileName(NSFile::GetDirectoryName(copy)).compare(0, 3, L"CC_"), 0);
  EXPECT_TRUE(NSDirectory::Exists(NSFile::GetDirectoryName(copy)));
  EXPECT_TRUE(run->Copies()[1].empty()) << "an encrypted package is not encrypted again";
  EXPECT_TRUE(run->Copies()[2].empty());
  // Nothing is uploaded yet, not even the two files that need no password: the whole run waits for
  // the page's answer.
  EXPECT_EQ(frame->Scripts(), std::vector<std::string>{kAskPassword});

  Run(Rows(), view, "cloud_crypto_upload_pass", [](CefListValue& a) {
    a.SetString(0, "pw-9");
    a.SetString(1, "doc-1");
  });
  ASSERT_EQ(frame->Scripts().size(), 3u);
  EXPECT_EQ(frame->Scripts()[1], kBlock);
  // The hash is that of the encrypted copy, the bytes the portal will receive, so it has to be
  // taken after the conversion and not from the source.
  const std::string digest = NSFileDigest::Sha256Base64(copy);
  EXPECT_EQ(frame->Scripts()[2],
            "window.KelWorkbench.sendSystemMessage({ type : \"setPasswordByFile\", isNeedMessage "
            ": true, hash : \"" + digest + "\", password : \"pw-9\", docinfo : \"doc-1\" });");
  // The converter's copy opens with the page's password (msoffcrypto-tool judges).
  const CommandResult judged = RunCommand(
      "/usr/bin/python3 -c \"import msoffcrypto,io,sys\n"
      "f=msoffcrypto.OfficeFile(open(sys.argv[1],'rb'))\nf.load_key(password='pw-9')\n"
      "o=io.BytesIO()\nf.decrypt(o)\nprint(o.getvalue()==open(sys.argv[2],'rb').read())\" '" +
      Utf8(copy) + "' '" + Utf8(OwnTestData().wstring()) + "/office-formats/hello.docx' 2>&1");
  // "True" is printed only when the decrypted bytes equal the sample the source was copied from.
  // Errors are joined to the output, so a wrong password shows up as a traceback in the failure
  // text.
  EXPECT_EQ(judged.output, "True\n");

  Run(Rows(), view, "cloud_crypto_upload_save");
  EXPECT_EQ(frame->Scripts().back(), PlainUpload(copy, true));
  // Each end message settles the file just uploaded and then starts the next one. Here the first
  // source and the folder of its copy go, and the sealed file follows with false.
  Run(Rows(), view, "cloud_crypto_upload_end");
  EXPECT_FALSE(NSFile::CFileBinary::Exists(document));
  EXPECT_FALSE(NSDirectory::Exists(NSFile::GetDirectoryName(copy)));
  EXPECT_EQ(frame->Scripts().back(), PlainUpload(sealed, false));
  Run(Rows(), view, "cloud_crypto_upload_end");
  EXPECT_FALSE(NSFile::CFileBinary::Exists(sealed));
  EXPECT_EQ(frame->Scripts().back(), PlainUpload(picture, false));

  // The view closes before the page said the picture's upload ended: it stays.
  CCefView_Private::Of(view)->m_oDocWork.upload.reset();
  EXPECT_TRUE(NSFile::CFileBinary::Exists(picture));
}

// A source goes only after its own upload ended: not when its frame is gone (nothing
// was handed to the page), nor when the page stops after the password request and the
// view ends. The copies go all the same.
TEST_F(CloudCryptoUploads, SourcesNeverHandedToThePageAreNeverDeleted) {
  CCefView* view = AddView(true);
  RecordingFrame* frame = BrowserOf(view)->AddFrame(21, "upload", "https://portal.test/up");
  const std::vector<std::wstring> sources = {Document(L"one.docx"), Document(L"two.docx"),
                                             Document(L"three.docx")};
  // Looks at all three sources together, so deleting just one of them fails the check.
  const auto allThere = [&] {
    return std::all_of(sources.begin(), sources.end(),
                       [](const std::wstring& s) { return NSFile::CFileBinary::Exists(s); });
  };
  // The dialog's frame is gone: every file is a plain upload whose script is skipped.
  Run(Rows(), view, "cloud_crypto_upload", [&](CefListValue& a) {
    a.SetBool(0, true);
    a.SetString(1, "99");
    a.SetInt(2, 3);
    for (int i = 0; i < 3; ++i) a.SetString(3 + i, sources[i]);
  });
  Run(Rows(), view, "cloud_crypto_upload_end");
  EXPECT_TRUE(allThere()) << "the first source was never handed to the page";
  // The list belongs to the run, so it is copied out before the run is destroyed. Destroying it is
  // what must clear the remaining copy folders.
  std::vector<std::wstring> copies = CCefView_Private::Of(view)->m_oDocWork.upload->Copies();
  CCefView_Private::Of(view)->m_oDocWork.upload.reset();
  EXPECT_TRUE(allThere());
  for (const std::wstring& copy : copies)
    EXPECT_FALSE(NSDirectory::Exists(NSFile::GetDirectoryName(copy)));

  // The page asks for no password after the request, then the view ends.
  Start(view, true, sources);
  EXPECT_EQ(frame->Scripts().back(), kAskPassword);
  copies = CCefView_Private::Of(view)->m_oDocWork.upload->Copies();
  CCefView_Private::Of(view)->m_oDocWork.upload.reset();
  EXPECT_TRUE(allThere());
  for (const std::wstring& copy : copies)
    EXPECT_FALSE(NSDirectory::Exists(NSFile::GetDirectoryName(copy)));
}

TEST_F(CloudCryptoUploads, AFailedConversionUploadsTheSourceAndLeavesNoCopyOrPasswordBehind) {
  CCefView* view = AddView(true);
  RecordingFrame* frame = BrowserOf(view)->AddFrame(21, "upload", "https://portal.test/up");
  // The name, the password and the id all hold markup characters, to show that each is escaped in
  // the converter's task: "p<w>" has to arrive as "p&lt;w&gt;".
  const std::wstring document = Document(L"a&b.docx");
  const std::string record = Utf8(m_folder) + "/record";
  std::filesystem::create_directories(record);
  setenv("KEL_FMTCONV_RECORD", record.c_str(), 1);
  setenv("KEL_FMTCONV_EXIT", "4", 1);
  Start(view, false, {document});
  const std::wstring copy = CCefView_Private::Of(view)->m_oDocWork.upload->Copies()[0];
  Run(Rows(), view, "cloud_crypto_upload_pass", [](CefListValue& a) {
    a.SetString(0, "p<w>");
    a.SetString(1, "i&d");
  });
  // After the failure the file still goes up, but as the source path with false, so the page is
  // not told that it is encrypted.
  EXPECT_EQ(frame->Scripts().back(), PlainUpload(document, false));
  // The converter got the task as written, in a private file.
  std::string task;
  ASSERT_TRUE(NSFile::CFileBinary::ReadAllTextUtf8A(
      NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(record + "/task.xml"), task));
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><TaskQueueDataConvert><m_sFileFrom>" +
      Utf8(m_folder) + "/a&amp;b.docx</m_sFileFrom><m_sFileTo>" + Utf8(NSFile::GetDirectoryName(copy)) +
      "/a&amp;b.docx</m_sFileTo><m_nFormatTo>65</m_nFormatTo><m_sSavePassword>p&lt;w&gt;</m_sSavePassword>"
      "<m_sDocumentID>i&amp;d</m_sDocumentID><m_sFontDir>" +
      Utf8(m_folder) + "/data/fonts</m_sFontDir></TaskQueueDataConvert>";
  EXPECT_NE(task.find(expected), std::string::npos) << task;
  std::string modes;
  NSFile::CFileBinary::ReadAllTextUtf8A(
      NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(record + "/task-modes.txt"), modes);
  // The task holds the password in plain text, so the file may be read and written by its owner
  // only, and its folder may be entered by the owner only.
  EXPECT_EQ(modes, "file 600 folder 700\n");
  Run(Rows(), view, "cloud_crypto_upload_end");
  EXPECT_FALSE(NSDirectory::Exists(NSFile::GetDirectoryName(copy)));
  EXPECT_TRUE(NSFile::CFileBinary::Exists(document)) << "sources stay unless asked";
  EXPECT_EQ(frame->Scripts().back(), kEnd);
  EXPECT_EQ(CCefView_Private::Of(view)->m_oDocWork.upload, nullptr);
}

TEST_F(Requests_CloudCrypto, TheViewsCryptoModeFollowsItsKindAndTheManagersFlags) {
  // The manager's mode is 2 in every case, and the view gets either 2 or 0. The two "disabled"
  // flags count only for their own kind of view: with local documents disabled, a local document
  // gets 0, while a local copy of a remote one and a plain portal view keep 2.
  struct Case {
    const char* name;
    bool externalCloud, providerSupport, disabledExternal, disabledLocal;
    bool localDocument, localCopyOfRemote;
    int expected;
  } cases[] = {
      {"portal view", false, false, false, false, false, false, 2},
      {"external cloud with crypto", true, true, false, false, false, false, 2},
      {"provider without crypto", true, false, false, false, false, false, 0},
      {"external clouds disabled", true, true, true, false, false, false, 0},
      {"local document", false, false, false, false, true, false, 2},
      {"local documents disabled", false, false, false, true, true, false, 0},
      {"local copy of a remote one", false, false, false, true, true, true, 2},
      {"no local document", false, false, false, true, false, false, 2},
  };
  CCefView* view = AddView(true);
  CCefView_Private* p = CCefView_Private::Of(view);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewServicesDouble::CryptoSettings settings;
    settings.mode = 2;
    settings.disabledForLocal = c.disabledLocal;
    settings.disabledForExternalCloud = c.disabledExternal;
    m_services.SetCryptoSettings(settings);
    {
      // These fields are written under the view's lock. The inner block releases it before
      // GetViewCryptoMode is called, which leaves that function free to take it.
      std::lock_guard<std::mutex> guard(p->m_lock);
      p->m_bExternalCloud = c.externalCloud;
      p->m_bProviderCryptoSupport = c.providerSupport;
      // There is no flag for a local document: a recovery folder marks one, and an address in
      // m_sUrlAsLocal marks it as a copy of a remote document. Both are written in every case, so
      // nothing stays from the one before.
      p->m_sRecoveryFolder = c.localDocument ? m_folder + L"/data/recover/DE_1" : L"";
      p->m_sUrlAsLocal = c.localCopyOfRemote ? L"https://portal.test/f" : L"";
    }
    EXPECT_EQ(GetViewCryptoMode(p), c.expected);
  }
}

}  // namespace
