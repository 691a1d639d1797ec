/*
 * Supplies the working parts of the test doubles and the scratch files and certificates the tests
 * need. A TestView is given a RecordingBrowser through Attach; what the view then sends stays in
 * the browser and its frames, and Arguments turns a message into comparable strings.
 * RecordingListener keeps the records of raised events alive until it is destroyed.
 * MakeCertificate runs the openssl program through Openssl.
 */
#include "ApplyTestSupport.h"
#include <kel_test/TempFolder.h>

#include <cef/cef_client.h>

namespace apply_testing {

std::vector<std::string> Arguments(CefRefPtr<CefProcessMessage> message) {
  std::vector<std::string> out;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  for (size_t i = 0; i < args->GetSize(); ++i) {
    switch (args->GetType(i)) {
      case VTYPE_STRING:
        out.push_back("s:" + args->GetString(i).ToString());
        break;
      case VTYPE_INT:
        out.push_back("i:" + std::to_string(args->GetInt(i)));
        break;
      case VTYPE_BOOL:
        out.push_back(args->GetBool(i) ? "b:true" : "b:false");
        break;
      case VTYPE_DOUBLE:
        // std::to_string writes six decimals, so 1.5 reads "d:1.500000".
        out.push_back("d:" + std::to_string(args->GetDouble(i)));
        break;
      default:
        out.push_back("?");
    }
  }
  return out;
}

CefRefPtr<CefBrowser> RecordingFrame::GetBrowser() {
  return m_browser;
}

RecordingBrowser::RecordingBrowser() : host(new RecordingHost(this)) {
  // The frame with id 1 must come first: IsMain tests for that id, while GetMainFrame answers
  // frames[0].
  frames.push_back(new RecordingFrame(this, 1, "https://portal.example/doc"));
  frames.push_back(new RecordingFrame(this, 2, "https://portal.example/editor"));
  frames.push_back(new RecordingFrame(this, 3, "https://plugins.example/p"));
}

std::vector<CefRefPtr<CefFrame>> RecordingBrowser::AllFrames() {
  return std::vector<CefRefPtr<CefFrame>>(frames.begin(), frames.end());
}

RecordingListener::~RecordingListener() {
  for (Raised& raised : events)
    if (raised.record) raised.record->Release();
}

void RecordingListener::OnEvent(NSEditorApi::CKelCefMenuEvent* event) {
  NSEditorApi::IMenuEventDataBase* record = event->GetData();
  // The record gets its own reference before the event is released; otherwise it could go away
  // with the event while events still points at it.
  if (record) record->AddRef();
  events.push_back({event->GetType(), event->GetSenderId(), record});
  event->Release();
}

void TestView::Attach(CefRefPtr<CefBrowser> browser) {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  m_pInternal->m_pClient = new CefClient();
  m_pInternal->m_pBrowser = browser;
}

}  // namespace apply_testing

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

extern char** environ;

namespace apply_testing {

ScratchFolder::ScratchFolder()
    : m_folder(std::make_unique<kel_test::TempFolder>("kel-apply")),
      m_path(m_folder->Path().string()) {}

// Defined here because the header only forward-declares TempFolder, and unique_ptr needs the
// complete type to delete it.
ScratchFolder::~ScratchFolder() = default;

std::wstring ScratchFolder::WidePath(const std::string& name) const {
  return std::filesystem::path(Path(name)).wstring();
}

bool Openssl(const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {OPENSSL_PROGRAM};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of all, which must not change until the spawn; the null
  // ends the array.
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so OPENSSL_PROGRAM has to be a path to the program.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // A program ended by a signal counts as failed, as does a nonzero exit code.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeCertificate(const std::string& certPath, const std::string& keyPath,
                     const std::string& commonName) {
  // A slash in commonName would start another subject field, so names are given without one.
  return Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-keyout", keyPath,
                  "-out", certPath, "-subj", "/CN=" + commonName, "-days", "30"});
}

}  // namespace apply_testing
