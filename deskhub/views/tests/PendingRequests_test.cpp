// A page's request made while another of its kind waits, where the answer could not
// tell the two apart or the view keeps no more of them: it is answered at once as a
// failed or cancelled one, and the waiting ones keep theirs.
#include "RecordingPage.h"

#include <tessel/Directory.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace kel_test;
namespace MenuEventType = NSEditorApi::MenuEventType;

namespace {

// Every row of the page requests these tests send.
std::vector<CPageRequestRow> Rows() {
  // Both tables are joined so that one case can set a local document request against a crypto one.
  std::vector<CPageRequestRow> rows = LocalDocumentRequests();
  const std::vector<CPageRequestRow>& crypto = CloudCryptoRequests();
  rows.insert(rows.end(), crypto.begin(), crypto.end());
  return rows;
}

// name|arg|arg|... of a message to the page.
std::string Line(const CefRefPtr<CefProcessMessage>& message) {
  std::string line = message->GetName().ToString();
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  for (size_t i = 0; i < args->GetSize(); ++i) {
    // The bar is written before the value, so an empty argument still shows as two bars in a row
    // and the expected lines can tell it from a missing one.
    line += "|";
    // CefListValue getters do not convert: GetString on an int or bool entry gives an empty
    // string, so the type has to be asked first.
    if (args->GetType(i) == VTYPE_INT)
      line += std::to_string(args->GetInt(i));
    else if (args->GetType(i) == VTYPE_BOOL)
      line += args->GetBool(i) ? "true" : "false";
    else
      line += args->GetString(i).ToString();
  }
  return line;
}

using Fill = std::function<void(CefListValue&)>;

// The string at index 1 names the request and comes back in the answer, which is how the test
// knows that f2 was answered and not the waiting f1. The lambda keeps only the pointer, so pass a
// literal or text that outlives the fill.
Fill OpenDialog(const char* request) {
  return [request](CefListValue& a) {
    a.SetString(0, "any");
    a.SetString(1, request);
    a.SetBool(2, true);
  };
}

Fill SaveAs() {
  return [](CefListValue& a) {
    a.SetString(0, "saveas=true");
    a.SetString(1, "");
    a.SetString(2, "");
    a.SetInt(3, 0);
    a.SetString(4, "");
  };
}

// The number goes into both the address and the id at index 2, so no two hashes are alike and the
// refused one is known by its 100.
Fill Hash(int n) {
  return [n](CefListValue& a) {
    a.SetString(0, "https://h.test/" + std::to_string(n) + ".bin");
    a.SetString(1, "SHA-256");
    a.SetString(2, std::to_string(n));
  };
}

// The frame travels as text at index 1, and the address differs per frame too; the refusal repeats
// both.
Fill Batch(int frame) {
  return [frame](CefListValue& a) {
    a.SetInt(0, 0);
    a.SetString(1, std::to_string(frame));
    a.SetString(2, "https://h.test/x" + std::to_string(frame) + ".bin");
    a.SetString(3, "/tmp/kel-never-written/x.bin");
  };
}

// The address is the same for every frame, so what fills up here is the number of waiting frames,
// not of different pictures.
Fill Picture(int frame) {
  return [frame](CefListValue& a) {
    a.SetString(0, "https://h.test/pic.png");
    a.SetString(1, "media/pic.png");
    a.SetString(2, std::to_string(frame));
  };
}

class PendingRequests : public RecordedRequests {};

struct Request {
  const char* name;
  Fill fill;
};

// The same request sixteen times, as many as the view keeps waiting.
template <typename Make>
std::vector<Request> Sixteen(const char* name, Make make) {
  // The ids run from 0 to 15, so the 100 used for the request that follows cannot match a waiting
  // one. If the view's limit changes, this count must change with it: with fewer waiting, the next
  // request would be kept and not answered at once.
  std::vector<Request> requests;
  for (int i = 0; i < 16; ++i) requests.push_back({name, make(i)});
  return requests;
}

// Each row first sends its waiting requests to a view, then one more, and expects exactly one new
// message to the page. How a refusal looks depends on the request: an empty path for a dialog, a
// bare end message for a download-as, empty fields for a hash.
TEST_F(PendingRequests, ARequestWhileItsKindWaitsIsAnsweredAtOnce) {
  const struct {
    const char* label;
    std::vector<Request> waiting;
    Request asked;
    std::string answer;
  } rows[] = {
      {"an open dialog while one waits",
       {{"on_open_filename_dialog", OpenDialog("f1")}},
       {"on_open_filename_dialog", OpenDialog("f2")},
       "on_open_filename_dialog|f2|true|"},
      {"a save-name dialog while an open one waits",
       {{"on_open_filename_dialog", OpenDialog("f1")}},
       {"on_save_filename_dialog",
        [](CefListValue& a) {
          a.SetString(0, "/d/out.docx");
          a.SetString(1, "s1");
        }},
       "on_save_filename_dialog|s1|"},
      {"an encrypted download-as while a save's dialog is open",
       {{"onlocaldocument_onsavestart", SaveAs()}},
       {"crypto_download_as",
        [](CefListValue& a) {
          a.SetInt(0, 2051);
          a.SetString(1, "{}");
        }},
       "crypto_download_as_end"},
      {"a save while an encrypted download-as waits for the dialog",
       {{"crypto_download_as",
         [](CefListValue& a) {
           a.SetInt(0, 65);
           a.SetString(1, "{}");
         }}},
       {"onlocaldocument_onsavestart", SaveAs()},
       "onlocaldocument_onsaveend||1"},
      {"a file hash past those the view keeps",
       Sixteen("file_get_hash", Hash),
       {"file_get_hash", Hash(100)},
       "file_get_hash_callback||100|{\"hash\":\"\",\"docinfo\":\"\"}"},
      {"a frame's batch past those the view keeps",
       Sixteen("download_files", Batch),
       {"download_files", Batch(100)},
       "on_download_files|100|https://h.test/x100.bin|"},
      {"a frame waiting for a picture past those the view keeps",
       Sixteen("preload_crypto_image", Picture),
       {"preload_crypto_image", Picture(100)},
       "on_preload_crypto_image|1|100|https://h.test/pic.png"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // A new view per row keeps the requests left waiting by one row from filling up the next.
    CCefView* view = AddView(true, "https://portal.test/Products/Files/doc");
    CCefView_Private* p = CCefView_Private::Of(view);
    {
      // The block ends the lock before any request runs, since a std::mutex must not be locked
      // again by the thread that already holds it.
      std::lock_guard<std::mutex> guard(p->m_lock);
      p->m_sRecoveryFolder = m_folder + L"/rec";
      p->m_oDocWork.stallTimeout = std::chrono::hours(1);  // nothing here is given up
    }
    for (const Request& waiting : row.waiting) Run(Rows(), view, waiting.name, waiting.fill);
    // Both counts are taken after the waiting requests have run, so whatever those sent to the
    // page or the host is left out of the checks below.
    const size_t sent = BrowserOf(view)->Sent().size();
    const size_t events = m_listener.Count();
    Run(Rows(), view, row.asked.name, row.asked.fill);
    const std::vector<CefRefPtr<CefProcessMessage>> after = BrowserOf(view)->Sent();
    // This has to be an ASSERT: with nothing sent, back() on an empty vector would be undefined. A
    // failure here also ends the whole test, so later rows do not run.
    ASSERT_EQ(after.size(), sent + 1) << "one answer, at once";
    EXPECT_EQ(Line(after.back()), row.answer);
    // Starting at the earlier count skips the dialog event a waiting request may rightly have
    // raised; only events caused by the last request are looked at.
    for (size_t i = events; i < m_listener.Count(); ++i) {
      const int type = m_listener.At(i)->GetType();
      EXPECT_TRUE(type != MenuEventType::SaveLocalFile && type != MenuEventType::OpenFileDialog)
          << "a second dialog for the host";
    }
  }
}

}  // namespace
