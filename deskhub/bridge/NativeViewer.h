// The native viewer of a page: opens a PDF, DjVu or XPS file on its own timer thread,
// records every page's size and draws requested pages into PNG files of its working
// folder ("/media"), and between requests collects each page's text, handing finished
// pictures and texts to its events sink.
//
// Threads: Init, SetPassword, Close, SetDarkMode, QueuePageImage and the readers of
// state are called on the page's (renderer main) thread; the tick, the opening and the
// drawing run on the viewer's timer thread, which also calls the events sink. The
// viewer's lock guards the queue, the current task, the open result, the password and
// the pending path; nothing is called out while it is held. The media lock makes a change
// of dark mode (new generation, media folder emptied) and the store of a drawn picture
// exclusive, so a picture drawn for an earlier generation never lands in the new folder;
// it is never held together with the viewer's lock. Close and the destructor ask the
// reader to stop, then stop the timer thread before they touch the reader.
// Failure: an opening that fails leaves "error" or "password" as the open result.
#pragma once

#include <deskhub/KelRef.h>
#include <tessel/Timers.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBgraFrame;
class IDovoviDrawingFile;
namespace NSMarkpaint {
class CKELMarkpaint3;
}
namespace NSFonts {
class IApplicationFonts;
}

// What the viewer hands over, on its timer thread.
class INativeViewer_Events {
 public:
  virtual ~INativeViewer_Events() = default;
  virtual void OnPageImageReady(const std::wstring& url, int page, int width, int height) = 0;
  // The page's text in UTF-8 with the text collector's four counts.
  virtual void OnPageTextReady(int page, int a, int b, int c, int d, const std::string& text) = 0;
};

struct NativeViewerTask {
  int page = -1;
  int width = 0;
  int height = 0;
  bool operator==(const NativeViewerTask& o) const {
    return page == o.page && width == o.width && height == o.height;
  }
};

class CNativeViewer : public NSTimers::CTimer {
 public:
  // Page pictures are drawn at most this many pixels on their longer side.
  static const int kLargestSide = 4000;

  CNativeViewer();
  ~CNativeViewer() override;

  // Opens a document; one opened before is ended at once (its drawing too), and its
  // requests, password and pictures are forgotten.
  void Init(const std::wstring& workingFolder, const std::wstring& fontsFolder,
            const std::wstring& path, INativeViewer_Events* events);
  void SetPassword(const std::wstring& password);
  void Close();
  void SetDarkMode(bool dark);

  // The picture's path when it exists already; else the request is queued (requests
  // outside first..last and older ones of the page are dropped) and the answer is empty.
  std::wstring QueuePageImage(const NativeViewerTask& task, int first, int last);
  std::wstring GetPageImagePath(const NativeViewerTask& task) const;
  std::wstring GetImageUrlSuffix() const;

  // Empty while nothing is known; else "error", "password" or the page table text.
  std::string GetOpenResult();
  // After a failed opening: the next tick tries the same file again.
  void RearmOpen();
  std::string GetFileHash();
  std::string GetDocumentId();
  std::wstring GetPassword();

 protected:
  void OnTimer() override;

 private:
  void Open(const std::wstring& path);
  void StartOrFail();
  std::string ReadPages();
  void DrawPage(const NativeViewerTask& task, int generation, bool dark);
  bool DrawPagePicture(int page, int width, int height, bool dark, CBgraFrame& frame);
  // Moves the drawn picture to `path` when the mode it was drawn for is still in force.
  void StorePicture(const std::wstring& drawn, const std::wstring& path, int generation);
  // Pictures drawn so far answer no request: an empty media folder, and with newAddresses
  // a new generation (the pictures' address suffix). Holds mediaLock_.
  void NewPictureGeneration(bool newAddresses);
  void CloseReader();
  // One page's text per tick, until every page's is out.
  void ExtractText();

  std::mutex lock_;
  std::deque<NativeViewerTask> queue_;
  NativeViewerTask current_;
  int currentGeneration_ = 0;  // the picture generation the current task is drawn for
  std::string openResult_;
  std::wstring password_;
  std::wstring pendingPath_;
  std::wstring savedPath_;
  std::string fileHash_;
  std::string documentId_;

  // Timer thread only once opened (the page's thread reads them while the timer is stopped).
  std::wstring workingFolder_;
  std::wstring fontsFolder_;
  INativeViewer_Events* events_ = nullptr;
  NSEditorApi::CKelRef<NSFonts::IApplicationFonts> fonts_;
  std::unique_ptr<IDovoviDrawingFile> reader_;
  int format_ = 0;
  std::vector<double> pageWidthsMm_;
  std::vector<double> pageHeightsMm_;
  NSEditorApi::CKelRef<NSMarkpaint::CKELMarkpaint3> textRenderer_;
  int nextTextPage_ = 0;
  // Set on the page's thread under the media lock; the timer thread reads both when it
  // takes a task and draws the whole task in that mode.
  std::mutex mediaLock_;
  std::atomic<bool> dark_{false};
  // The readers' break flag (DovoviRequestBreak): Close and the destructor set it before
  // they stop the timer, so an opening or a page being drawn ends soon; an opening clears it.
  bool break_ = false;
  std::atomic<int> imageGeneration_{0};
};

// Tests only: called on the timer thread after a page picture is drawn and before it is
// stored (null: nothing), so a test can change the mode at exactly that point.
void SetNativeViewerStoreHookForTests(std::function<void()> hook);
