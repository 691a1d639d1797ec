// The cloud and crypto requests sent by pages in real renderer processes: each reaches
// the host as its event or comes back to the page as the core's own reply or as a
// script that runs the page's callback. Encrypted upload copies are judged by
// msoffcrypto-tool; a page outside the permitted origins is refused.
#include "CefView_p.h"
#include "CloudCryptoUpload.h"
#include "tests/CookieChecks.h"
#include "views/CookieStore.h"
#include "tests/PageRequestHarness.h"

#include <tessel/Directory.h>
#include <tessel/File.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TestData.h>
#include <kel_test/WaitUntil.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include <unistd.h>

using namespace NSEditorApi;
using kel_test::HostEvent;
using kel_test::PageArg;
using kel_test::PageRequestHarness;
using kel_test::RecordOf;

namespace {

// Declared early because the fixture takes Row as its parameter while Row names the fixture.
class CloudCryptoRoundTrip;

// A row holds the request's name, a preparation that returns the arguments, the event the host
// should get (0 for none) and a check, which may be null.
typedef kel_test::RequestRow<CloudCryptoRoundTrip> Row;

// The page's callbacks the core's scripts reach.
const char kPage[] =
    "var rec = window.__kelTest.record;"
    "window.on_cloud_crypto_upload = rec('upload');"
    "window.onSystemMessage = rec('onSystemMessage');"
    "window.KelWorkbench.sendSystemMessage = rec('sendSystemMessage');"
    "window.on_is_cookie_present = rec('cookie_present');"
    "window.on_check_auth = rec('check_auth');"
    "window.on_set_cookie = rec('set_cookie');"
    "window.on_set_crypto_mode = rec('crypto_mode');"
    "window.on_get_advanced_encrypted_data = rec('get_encrypted');"
    "window.on_set_advanced_encrypted_data = rec('set_encrypted');"
    "window.on_native_download_files = rec('downloads');"
    "window.KelWorkbench.getHashCallback = rec('hash');"
    "window.crypto_images_map = {'image1.png': [{onload_crypto: rec('crypto_image')}]};";

std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

class CloudCryptoRoundTrip : public PageRequestHarness, public ::testing::WithParamInterface<Row> {
 public:
  // Encrypted copies come from the stand-in converter, as the program folder has it.
  void SetUp() override {
    // The base set-up comes first, as the lines below already use DataFolder() and Manager().
    PageRequestHarness::SetUp();
    const std::wstring converter = DataFolder() + L"/cloud_converter";
    NSDirectory::CreateDirectories(converter);
    const std::string link = Utf8(converter) + "/fmtconv";
    // symlink() fails when the name exists, so a link left by an earlier run is removed first. A
    // missing file does no harm here, since the result is ignored.
    std::remove(link.c_str());
    EXPECT_EQ(symlink(KEL_FMTCONV_DIR "/fmtconv", link.c_str()), 0);
    // The setting names the folder, not the program in it.
    Manager().m_oSettings.converterPath = converter;
  }
  // Creates the folder on each call, so callers can write into it at once.
  std::wstring Scratch() {
    const std::wstring folder = DataFolder() + L"/cloud_roundtrip";
    NSDirectory::CreateDirectories(folder);
    return folder;
  }
  // The frame's id travels as text, not as a number.
  PageArg Frame(CCefView* view) { return PageArg::Text(std::to_string(FrameIdOf(view))); }
  // An upload run of a copy of a real text document, waiting for its password.
  std::wstring StartUpload(CCefView* view) {
    // The upload works on a copy, so the test data stays untouched whatever the run does to its
    // source.
    const std::wstring source = Scratch() + L"/upload.docx";
    NSFile::CFileBinary::Copy(
        NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(
            (kel_test::OwnTestData() / "office-formats" / "hello.docx").string()),
        source);
    Send(view, "", "cloud_crypto_upload",
         {PageArg::Bool(false), Frame(view), PageArg::Int(1), PageArg::Text(Utf8(source))});
    // Returns only once the page has been asked for a password, so the caller can send
    // cloud_crypto_upload_pass next.
    EXPECT_TRUE(WaitSeen(view, "", "{\"type\":\"generatePassword\"}"));
    return source;
  }
  // ... and past its encryption: the copy exists and the page has its digest.
  void EncryptUpload(CCefView* view) {
    // The returned source path is not needed here; rows that want it rebuild it from Scratch().
    StartUpload(view);
    Send(view, "", "cloud_crypto_upload_pass", {PageArg::Text("pw-7"), PageArg::Text("info")});
    EXPECT_TRUE(WaitSeen(view, "", "\"type\":\"setPasswordByFile\""));
  }
  // Gives the path of the run's first encrypted copy, or an empty string when no run is active or
  // it has made no copy yet. The path is returned by value, so it stays usable after the lock is
  // released and after the run ends.
  std::wstring UploadCopy(CCefView* view) {
    std::lock_guard<std::mutex> guard(PrivateOf(view)->m_lock);
    auto& run = PrivateOf(view)->m_oDocWork.upload;
    return run && !run->Copies().empty() ? run->Copies().front() : std::wstring();
  }

  std::string m_note;  // a text a row's preparation hands to its check
};

// The domain field is left unset; the store gets the host through the URL.
void SetCookie(const std::string& url, const std::string& name, const std::string& value) {
  CKelCookie cookie;
  cookie.name = name;
  cookie.value = value;
  NSKelCookieStore::SetCookie(url, cookie);
}

// Each row is one request, run by the parameterized test below. The preparation runs before the
// request is sent and the check after the expected event, if there is one. State a request depends
// on, such as a cookie or a running upload, is set up in the preparation.
const Row kRows[] = {
    {"is_cookie_present",
     [](CloudCryptoRoundTrip&, CCefView*) {
       // Stored under a full URL but asked for by bare host, so the lookup has to reduce both to
       // the same domain.
       SetCookie("https://present.test/", "c1", "v1");
       return std::vector<PageArg>{PageArg::Text("present.test"), PageArg::Text("c1")};
     },
     0,
     [](CloudCryptoRoundTrip& t, CCefView* view, const HostEvent&) {
       // A recorded call is the recorder's name followed by the arguments: here whether the cookie
       // was found, and its value.
       EXPECT_TRUE(t.WaitSeen(view, "", "[\"cookie_present\",true,\"v1\"]"));
     }},
    {"on_check_auth",
     [](CloudCryptoRoundTrip&, CCefView*) {
       // Only one of the two domains gets a cookie. The answer must still list the other one, with
       // an empty text, rather than leave it out.
       SetCookie("https://auth.test/", "kel_auth_key", "tok");
       return std::vector<PageArg>{PageArg::Int(2), PageArg::Text("auth.test"),
                                   PageArg::Text("none.test")};
     },
     0,
     [](CloudCryptoRoundTrip& t, CCefView* view, const HostEvent&) {
       EXPECT_TRUE(
           t.WaitSeen(view, "", "[\"check_auth\",{\"auth.test\":\"tok\",\"none.test\":\"\"}]"));
     }},
    {"set_cookie",
     [](CloudCryptoRoundTrip&, CCefView*) {
       // Path and query of the URL must not end up in the domain: the check expects plain
       // "set.test".
       return std::vector<PageArg>{PageArg::Text("https://set.test/a?b"), PageArg::Text(""),
                                   PageArg::Text("/"), PageArg::Text("s1"), PageArg::Text("sv")};
     },
     0,
     [](CloudCryptoRoundTrip& t, CCefView* view, const HostEvent&) {
       // The callback is awaited first, so the store is read after the request was handled.
       EXPECT_TRUE(t.WaitSeen(view, "", "[\"set_cookie\"]"));
       EXPECT_TRUE(kel_test::HasCookie([](const CKelCookie& c) {
         return c.domain == "set.test" && c.name == "s1" && c.value == "sv";
       }));
     }},
    {"on_logout",
     [](CloudCryptoRoundTrip&, CCefView*) {
       // The cookie is set at the root while the logout names a deeper URL with a query; the host
       // alone decides what is deleted.
       SetCookie("https://gone.test/", "g", "1");
       return std::vector<PageArg>{PageArg::Text("https://gone.test/products/files/?x=1")};
     },
     MenuEventType::CookiesDeleted,
     [](CloudCryptoRoundTrip&, CCefView*, const HostEvent&) {
       // The CookiesDeleted event has arrived by now, so this visit sees the store after the
       // deletion.
       NSKelCookieStore::VisitAll([](const CKelCookie& c, int, int) {
         EXPECT_NE(c.domain, "gone.test");
         return false;
       });
     }},
    {"set_crypto_mode",
     [](CloudCryptoRoundTrip& t, CCefView* view) {
       return std::vector<PageArg>{PageArg::Text(""), PageArg::Int(3), PageArg::Bool(true),
                                   t.Frame(view)};
     },
     0,
     [](CloudCryptoRoundTrip& t, CCefView* view, const HostEvent&) {
       // An editor is open (this one): refused, and the mode stays.
       EXPECT_TRUE(t.WaitSeen(view, "", "[\"crypto_mode\",1]"));
       // The refusal must hold in the manager too, not just in the answer the page gets.
       EXPECT_NE(t.Manager().GetCryptoMode(), 3);
     }},
    {"get_advanced_encrypted_data",
     [](CloudCryptoRoundTrip& t, CCefView* view) {
       // Stores the text under the same password that the tested request then uses to ask for it.
       // Waiting for the answer makes sure the text is stored before it is asked for.
       t.Send(view, "", "set_advanced_encrypted_data",
              {t.Frame(view), PageArg::Text("pw-a"), PageArg::Text("kept text")});
       EXPECT_TRUE(t.WaitSeen(view, "", "[\"set_encrypted\""));
       return std::vector<PageArg>{t.Frame(view), PageArg::Text("pw-a")};
     },
     0,
     [](CloudCryptoRoundTrip& t, CCefView* view, const HostEvent&) {
       EXPECT_TRUE(t.WaitSeen(view, "", "[\"get_encrypted\",\"kept text\"]"));
     }},
    {"set_advanced_encrypted_data",
     [](CloudCryptoRoundTrip& t, CCefView* view) {
       return std::vector<PageArg>{t.Frame(view), PageArg::Text("pw-b"), PageArg::Text("text b")};
     },
     0,
     [](CloudCryptoRoundTrip& t, CCefView* view, const HostEvent&) {
       // The page gets its plain text back as confirmation, not an encrypted form.
       EXPECT_TRUE(t.WaitSeen(view, "", "[\"set_encrypted\",\"text b\"]"));
     }},
    {"open_file_crypt",
     [](CloudCryptoRoundTrip&, CCefView*) {
       return std::vector<PageArg>{PageArg::Text("Secret.docx"),
                                   PageArg::Text("https://portal.test/products/files/x")};
     },
     0,
     [](CloudCryptoRoundTrip& t, CCefView* view, const HostEvent&) {
       const std::wstring local = view->GetUrlAsLocal();
       // Only this part of the local URL is compared. What stands before the path is left open.
       EXPECT_NE(local.find(L"/products/files/x<openaslocal>Secret.docx</openaslocal>"),
                 std::wstring::npos)
           << Utf8(local);
       // The document's download fails (no such host); the host still hears its end.
       EXPECT_NE(t.WaitEvent(MenuEventType::UIThreadMessage), nullptr);
     }},
    {"build_crypted",
     [](CloudCryptoRoundTrip&, CCefView*) {
       return std::vector<PageArg>{PageArg::Text("pw"), PageArg::Text("doc-1")};
     },
     0,
     [](CloudCryptoRoundTrip& t, CCefView* view, const HostEvent&) {
       // The cast holds because the test body opens every row's view as an editor.
       EXPECT_TRUE(static_cast<CCefViewEditor*>(view)->IsBuilding());
       // Taken after the IsBuilding() call and held to the end of the check, because
       // saveConversions is read under this lock.
       std::lock_guard<std::mutex> guard(t.PrivateOf(view)->m_lock);
       // back() on an empty container is undefined, so an empty list must end the check here.
       ASSERT_FALSE(t.PrivateOf(view)->m_oDocWork.saveConversions.empty());
       EXPECT_TRUE(t.PrivateOf(view)->m_oDocWork.saveConversions.back().encryptedBuild);
       EXPECT_EQ(t.PrivateOf(view)->m_oDocWork.saveConversions.back().documentId, L"doc-1");
     }},
    {"build_crypted_end",
     [](CloudCryptoRoundTrip&, CCefView*) { return std::vector<PageArg>{PageArg::Bool(true)}; },
     MenuEventType::BuildCryptedDone, nullptr},
    {"preload_crypto_image",
     [](CloudCryptoRoundTrip& t, CCefView* view) {
       // The request names just "image1.png"; the core has to find it in the media folder below
       // the recovery folder, which is set a few lines down.
       NSDirectory::CreateDirectories(t.Scratch() + L"/media");
       NSFile::CFileBinary::SaveToFile(t.Scratch() + L"/media/image1.png", L"ENCRYPTED;x");
       // Fetched before the lock is taken, so FrameIdOf does not run with m_lock held.
       const PageArg frame = t.Frame(view);
       std::lock_guard<std::mutex> guard(t.PrivateOf(view)->m_lock);
       t.PrivateOf(view)->m_sRecoveryFolder = t.Scratch();
       return std::vector<PageArg>{PageArg::Text("image1.png"), PageArg::Text(""), frame};
     },
     0,
     [](CloudCryptoRoundTrip& t, CCefView* view, const HostEvent&) {
       // The expected text stops after the comma: the image's address is compared, the argument
       // that follows is not.
       EXPECT_TRUE(t.WaitSeen(
           view, "",
           "[\"crypto_image\",\"veveveduve://fonts/" + Utf8(t.Scratch()) + "/media/image1.png\","));
     }},
    {"download_files",
     [](CloudCryptoRoundTrip& t, CCefView* view) {
       // A data URL needs no network. Its "aGk=" is Base64 for "hi", the text the check expects in
       // the file.
       return std::vector<PageArg>{PageArg::Int(0), t.Frame(view),
                                   PageArg::Text("data:text/plain;base64,aGk="),
                                   PageArg::Text(Utf8(t.Scratch()) + "/got.txt")};
     },
     0,
     [](CloudCryptoRoundTrip& t, CCefView* view, const HostEvent&) {
       // Waiting for the callback first ensures the download has ended before its file is read.
       // The value stored for the URL is left open.
       EXPECT_TRUE(t.WaitSeen(view, "", "[\"downloads\",{\"data:text/plain;base64,aGk=\":"));
       std::string text;
       EXPECT_TRUE(NSFile::CFileBinary::ReadAllTextUtf8A(t.Scratch() + L"/got.txt", text));
       EXPECT_EQ(text, "hi");
     }},
    {"crypto_download_as",
     [](CloudCryptoRoundTrip&, CCefView*) {
       return std::vector<PageArg>{PageArg::Int(2051), PageArg::Text("{}")};
     },
     MenuEventType::SaveLocalFile,
     [](CloudCryptoRoundTrip&, CCefView*, const HostEvent& event) {
       // A missing or different record gives null here, and the next line would dereference it.
       ASSERT_NE(RecordOf<CKelLocalSaveFileDialog>(event), nullptr);
       EXPECT_EQ(RecordOf<CKelLocalSaveFileDialog>(event)->get_SupportFormats(),
                 std::vector<int>{70});
     }},
    {"file_get_hash",
     [](CloudCryptoRoundTrip& t, CCefView* view) {
       // The echo names the frame that gets the hash.
       return std::vector<PageArg>{PageArg::Text("https://files.test/f"), PageArg::Text("SHA-256"),
                                   t.Frame(view)};
     },
     0,
     [](CloudCryptoRoundTrip& t, CCefView* view, const HostEvent&) {
       // The download ends; the host gets 7031 and calls the view back on its thread.
       std::wstring target;
       {
         // The target path is read while the download is still listed. The inner scope then frees
         // the lock, so neither the wait nor Apply below runs with it held.
         std::lock_guard<std::mutex> guard(t.PrivateOf(view)->m_lock);
         ASSERT_EQ(t.PrivateOf(view)->m_oDocWork.ownDownloads.size(), 1u);
         target = t.PrivateOf(view)->m_oDocWork.ownDownloads[0].target;
       }
       // The download fails (no such host); the file stands in for its bytes.
       HostEvent event = t.WaitEvent(MenuEventType::UIThreadMessage);
       // Written before Apply, which is where the hash of this file gets computed.
       NSFile::CFileBinary::SaveToFile(target, L"abc");
       ASSERT_NE(event, nullptr);
       EXPECT_EQ(event->GetSenderId(), view->GetId());
       // Apply is handed a raw pointer with a reference added for it; the event variable keeps its
       // own.
       event->AddRef();
       t.Apply(view, event.get());
       // SHA-256 of "abc".
       EXPECT_TRUE(t.WaitSeen(view, "",
                              "[\"hash\",\"ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=\","
                              "{\"hash\":\"ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=\","
                              "\"docinfo\":"));
     }},
    {"cloud_crypto_upload",
     [](CloudCryptoRoundTrip& t, CCefView* view) {
       // The content decides this case: the bytes form no document that could be encrypted, so no
       // password is asked for.
       const std::wstring picture = t.Scratch() + L"/pic.bmp";
       NSFile::CFileBinary::SaveToFile(picture, L"BM not a document");
       t.m_note = Utf8(picture);
       return std::vector<PageArg>{PageArg::Bool(false), t.Frame(view), PageArg::Int(1),
                                   PageArg::Text(Utf8(picture))};
     },
     0,
     [](CloudCryptoRoundTrip& t, CCefView* view, const HostEvent&) {
       // Not a document: handed back at once to be uploaded as it is.
       EXPECT_TRUE(t.WaitSeen(view, "", "[\"upload\",\"" + t.m_note + "\",false]"));
       // Ends the run, so no upload is left open when the row finishes.
       t.Send(view, "", "cloud_crypto_upload_end");
       EXPECT_TRUE(t.WaitSeen(view, "", "[\"onSystemMessage\",{\"type\":\"upload_end\"}]"));
       // Ending a run must not remove the user's own file, even though this file was itself handed
       // out for upload.
       EXPECT_TRUE(NSFile::CFileBinary::Exists(t.Scratch() + L"/pic.bmp"));
     }},
    {"cloud_crypto_upload_pass",
     [](CloudCryptoRoundTrip& t, CCefView* view) {
       // A password makes sense only for a run that waits for one, so the upload is brought to
       // that point first.
       t.StartUpload(view);
       // Quote and backslash: the page's texts must reach its script intact.
       return std::vector<PageArg>{PageArg::Text("pw\"7\\q"), PageArg::Text("info")};
     },
     0,
     [](CloudCryptoRoundTrip& t, CCefView* view, const HostEvent&) {
       // The digest is reported after encryption, so from here on the copy exists and can be read.
       ASSERT_TRUE(t.WaitSeen(view, "", "\"type\":\"setPasswordByFile\""));
       // Read before the run is ended below, because ending it deletes the copy.
       const std::wstring copy = t.UploadCopy(view);
       ASSERT_FALSE(copy.empty());
       // The password pw"7\q must appear in the script as pw\"7\\q, with quote and backslash each
       // escaped once.
       EXPECT_NE(t.Seen(view).find("\"password\":\"pw\\\"7\\\\q\",\"docinfo\":\"info\""),
                 std::string::npos);
       // The copy decrypts with the page's password to the document it was made from.
       const kel_test::CommandResult judged = kel_test::RunCommand(
           "/usr/bin/python3 -c \"import msoffcrypto,io,sys\n"
           "f=msoffcrypto.OfficeFile(open(sys.argv[1],'rb'))\nf.load_key(password=sys.argv[3])\n"
           "o=io.BytesIO()\nf.decrypt(o)\n"
           "print(o.getvalue()==open(sys.argv[2],'rb').read())\" '" +
           Utf8(copy) + "' '" + Utf8(t.Scratch()) + "/upload.docx' 'pw\"7\\q' 2>&1");
       // The whole output is compared. Error output is merged into it, so a Python failure shows
       // up in the message instead of as a bare mismatch.
       EXPECT_EQ(judged.output, "True\n");
       t.Send(view, "", "cloud_crypto_upload_end");
     }},
    {"cloud_crypto_upload_save",
     [](CloudCryptoRoundTrip& t, CCefView* view) {
       t.EncryptUpload(view);
       // The path is noted now and compared with the one the page is told to upload.
       t.m_note = Utf8(t.UploadCopy(view));
       return std::vector<PageArg>{};
     },
     0,
     [](CloudCryptoRoundTrip& t, CCefView* view, const HostEvent&) {
       // The last value is true for an encrypted copy; the picture handed back as it was in an
       // earlier row came with false.
       EXPECT_TRUE(t.WaitSeen(view, "", "[\"upload\",\"" + t.m_note + "\",true]"));
       t.Send(view, "", "cloud_crypto_upload_end");
     }},
    {"cloud_crypto_upload_end",
     [](CloudCryptoRoundTrip& t, CCefView* view) {
       t.EncryptUpload(view);
       // Noted before the request is sent, since that request ends the run that UploadCopy reads
       // the path from.
       t.m_note = Utf8(t.UploadCopy(view));
       return std::vector<PageArg>{};
     },
     0,
     [](CloudCryptoRoundTrip& t, CCefView* view, const HostEvent&) {
       // The page hears of the end first; checking the files earlier could race with the deletion.
       EXPECT_TRUE(t.WaitSeen(view, "", "[\"onSystemMessage\",{\"type\":\"upload_end\"}]"));
       EXPECT_FALSE(
           NSFile::CFileBinary::Exists(NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(t.m_note)));
       // The copy goes, the document it was made from stays.
       EXPECT_TRUE(NSFile::CFileBinary::Exists(t.Scratch() + L"/upload.docx"));
     }},
};

// Runs one row: open the view, clear what opening it produced, prepare, send, wait for the event
// if one is named, check, and finally require that no other event came.
TEST_P(CloudCryptoRoundTrip, RequestReachesTheHostOrThePage) {
  const Row& row = GetParam();
  CCefView* view = OpenLocalView(kEditorView, kPage);
  ASSERT_NE(view, nullptr);
  // Events raised by opening the view are dropped, or the loop at the end would report them.
  TakeEvents();
  Received(view);
  // Runs after the clearing, so an event raised by the preparation itself counts against the row
  // unless the row waits for it.
  const std::vector<PageArg> args = row.prepare(*this, view);
  Send(view, "", row.name, args);
  HostEvent event;
  // For rows without an event the variable stays null, and their check receives it that way.
  if (row.event) {
    event = WaitEvent(row.event);
    ASSERT_NE(event, nullptr) << "no event " << row.event;
    // The logout's answer comes from the cookie store, not from a view.
    EXPECT_EQ(event->GetSenderId(),
              row.event == MenuEventType::CookiesDeleted ? -1 : view->GetId());
  }
  if (row.check) row.check(*this, view, event);
  // Takes just what is queued at this moment, without waiting for late events.
  for (const HostEvent& other : TakeEvents())
    ADD_FAILURE() << "unexpected event " << other->GetType();
}

INSTANTIATE_TEST_SUITE_P(Rows, CloudCryptoRoundTrip, ::testing::ValuesIn(kRows),
                         kel_test::RequestRowName());

// A suite of its own for the TEST_F cases, which share the helpers but have no row, so GetParam()
// must not be called in them.
class CloudCryptoSenders : public CloudCryptoRoundTrip {};

TEST_F(CloudCryptoSenders, PathRequestsComeOnlyFromLocalPagesAndCookiesAlsoFromPortals) {
  const std::wstring portal = PortalUrl("/products/files/");
  ASSERT_NE(OpenView(kPlainView, portal), nullptr);  // the host configures the portal
  const std::string origin(portal.begin(), portal.end() - 16);
  CCefView* view =
      OpenLocalView(kEditorView, kPage,
                    {{"portal", origin + "/editor"}, {"evil", "https://evil.example/editor"}});
  ASSERT_NE(view, nullptr);
  // The empty frame name means the page itself; the other two are frames inside it, one from the
  // configured portal and one from a foreign origin.
  const struct {
    const char* frame;
    bool fileWritten;
    bool cookieSet;
  } cases[] = {{"", true, true}, {"portal", false, true}, {"evil", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    // Without this the cookie x set by the page itself would still be there and make the later
    // frames seem to succeed.
    NSKelCookieStore::Clear();
    // Each frame writes to its own file, such as from_portal.txt, so one case's file cannot pass
    // for another's.
    const std::wstring target =
        Scratch() + L"/from_" + std::wstring(c.frame, c.frame + std::strlen(c.frame)) + L".txt";
    NSFile::CFileBinary::Remove(target);
    Received(view);
    // The frame argument is the same in each case, while the sending frame changes: the sender
    // decides, not what the arguments claim.
    Send(view, c.frame, "download_files",
         {PageArg::Int(0), Frame(view), PageArg::Text("data:text/plain;base64,aGk="),
          PageArg::Text(Utf8(target))});
    Send(view, c.frame, "set_cookie",
         {PageArg::Text(origin + "/"), PageArg::Text(""), PageArg::Text("/"), PageArg::Text("x"),
          PageArg::Text("y")});
    // For the evil frame no cookie ever appears, so the wait runs to its limit before the file is
    // looked for, which gives a wrongly accepted download time to show.
    const bool cookie = kel_test::WaitUntil(
        [] { return kel_test::HasCookie([](const CKelCookie& k) { return k.name == "x"; }); }, 500);
    EXPECT_EQ(NSFile::CFileBinary::Exists(target), c.fileWritten);
    EXPECT_EQ(cookie, c.cookieSet);
  }
  EXPECT_TRUE(HookNames().empty()) << "refused requests are offered to nobody";
}

// Portal A neither sees, overwrites nor deletes the login cookie of portal B; the
// core's own page still sees both.
TEST_F(CloudCryptoSenders, APortalSeesAndSetsOnlyTheCookiesOfItsOwnHost) {
  const std::wstring portal = PortalUrl("/products/files/");
  ASSERT_NE(OpenView(kPlainView, portal), nullptr);
  const std::string origin(portal.begin(), portal.end() - 16);
  CCefView* view = OpenLocalView(kEditorView, kPage, {{"portal", origin + "/editor"}});
  ASSERT_NE(view, nullptr);
  NSKelCookieStore::Clear();
  // Two foreign cookies share the portal's cookie name and differ in value, so the value in an
  // answer tells whose cookie was read.
  SetCookie("https://other.test/", "kel_auth_key", "theirs");
  SetCookie("https://sub.other.test/", "kel_auth_key", "sub");
  SetCookie(origin + "/", "kel_auth_key", "mine");
  // Several spellings of the foreign site, among them a full URL, a part of the name and a bare
  // suffix. None may bring back a foreign value.
  for (const char* site : {"other.test", "https://other.test/", "", "other", ".test"})
    Send(view, "portal", "is_cookie_present", {PageArg::Text(site), PageArg::Text("kel_auth_key")});
  // Asks for both sites in one request: the foreign one must come back blank and the portal's own
  // one filled.
  Send(view, "portal", "on_check_auth",
       {PageArg::Int(2), PageArg::Text("other.test"), PageArg::Text(origin)});
  // Neither this overwrite nor the logout below has its effect checked here; the local page's
  // question further down shows that the value is still "theirs".
  Send(view, "portal", "set_cookie",
       {PageArg::Text("https://other.test/"), PageArg::Text(""), PageArg::Text("/"),
        PageArg::Text("kel_auth_key"), PageArg::Text("forged")});
  Send(view, "portal", "on_logout", {PageArg::Text("https://other.test/")});
  // Sent last from the portal's frame, so its answer marks the point where the requests before it
  // have been handled.
  Send(view, "portal", "is_cookie_present",
       {PageArg::Text(origin + "/"), PageArg::Text("kel_auth_key")});
  // The portal's frame asked, yet the answer is recorded in the page itself, hence the empty frame
  // name.
  ASSERT_TRUE(WaitSeen(view, "", "[\"cookie_present\",true,\"mine\"]"));
  ASSERT_TRUE(WaitSeen(view, "", "\"other.test\":\"\""));
  // Taken after both waits. The searches for foreign values prove something only when the answers
  // are already in.
  const std::string seen = Seen(view);
  EXPECT_EQ(seen.find("theirs"), std::string::npos) << seen;
  // The quotes matter: they match the value "sub" as a whole and not the start of a name like
  // sub.other.test.
  EXPECT_EQ(seen.find("\"sub\""), std::string::npos) << seen;
  EXPECT_NE(seen.find("\"" + origin + "\":\"mine\""), std::string::npos) << seen;

  // The local page asks after the portal's requests ran: B's cookie is B's own still.
  Send(view, "", "is_cookie_present",
       {PageArg::Text("https://other.test/"), PageArg::Text("kel_auth_key")});
  EXPECT_TRUE(WaitSeen(view, "", "[\"cookie_present\",true,\"theirs\"]")) << Seen(view);
  // Domains match exactly or as dot-suffixes, never as substrings.
  Send(view, "", "is_cookie_present", {PageArg::Text("her.test"), PageArg::Text("kel_auth_key")});
  // Both records are matched in sequence, so the negative answer is surely the one to the second
  // question.
  EXPECT_TRUE(WaitSeen(view, "",
                       "[\"cookie_present\",true,\"theirs\"],[\"cookie_present\",false,\"\"]"))
      << Seen(view);
}

// The read's result is ignored, so a caller can poll for a file that does not exist yet.
std::string FileText(const std::wstring& path) {
  std::string text;
  NSFile::CFileBinary::ReadAllTextUtf8A(path, text);
  return text;
}

// A portal that sets cookies over the size bound over and over keeps none of them, and
// the store's file (under a folder, as the user's is) stays as small as its one cookie.
TEST_F(CloudCryptoSenders, APortalsHugeCookiesAreRefusedAndTheFileStaysSmall) {
  const std::wstring portal = PortalUrl("/products/files/");
  ASSERT_NE(OpenView(kPlainView, portal), nullptr);
  const std::string origin(portal.begin(), portal.end() - 16);
  CCefView* view = OpenLocalView(kEditorView, kPage, {{"portal", origin + "/editor"}});
  ASSERT_NE(view, nullptr);
  NSKelCookieStore::Clear();
  const std::wstring folder = Scratch() + L"/cookies";
  ASSERT_TRUE(NSKelCookieStore::SetStoragePath(folder));
  // 16 << 10 is 16384 characters. Forty such cookies would come to 655360 characters if they were
  // kept.
  const std::string huge(16 << 10, 'v');  // four times the bound; larger ones only cost time
  for (int i = 0; i < 40; ++i)
    Send(view, "portal", "set_cookie",
         {PageArg::Text(origin + "/"), PageArg::Text(""), PageArg::Text("/"),
          PageArg::Text("big" + std::to_string(i)), PageArg::Text(huge)});
  // Sent after the huge ones from the same frame. Once it is in the store those have been handled,
  // so their absence can be checked right away.
  Send(view, "portal", "set_cookie",
       {PageArg::Text(origin + "/"), PageArg::Text(""), PageArg::Text("/"), PageArg::Text("small"),
        PageArg::Text("kept")});
  EXPECT_TRUE(kel_test::WaitUntil(
      [] { return kel_test::HasCookie([](const CKelCookie& k) { return k.name == "small"; }); }));
  // rfind with position 0 matches only at the start, so this finds big0 to big39.
  EXPECT_FALSE(kel_test::HasCookie([](const CKelCookie& k) { return k.name.rfind("big", 0) == 0; }));
  const std::wstring file = folder + L"/Cookies";
  // The file may be written later than the store in memory changes, so it is polled. Name and
  // value stand in it separated by a tab.
  EXPECT_TRUE(kel_test::WaitUntil([&] { return FileText(file).find("small\tkept") != std::string::npos; }));
  // A single huge cookie of 16384 characters would already break this limit.
  EXPECT_LT(FileText(file).size(), 4096u);
  // The cookies are dropped before the storage path is reset, so none of them carries over into
  // the next test.
  NSKelCookieStore::Clear();
  NSKelCookieStore::SetStoragePath(L"");  // the other tests' store lives in memory
}

}  // namespace
