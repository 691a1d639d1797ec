/*
 * Holds a conversion back until the fonts marker file exists, hands stop requests to the run and
 * reports the editor type to the host. The waiting loop takes its pause as a function, so
 * WaitForFonts plugs in WaitForStop and one call both sleeps and notices a stop.
 */
#include "docservices/ConverterThread.h"

#include <deskhub/MenuEvents.h>
#include <tessel/File.h>

namespace NSConverterRun {

FontsWait WaitForFontSelection(const std::wstring& fontsFolder, unsigned limitMilliseconds,
                               const std::function<bool(unsigned)>& pause) {
  constexpr unsigned kStep = 100;
  const std::wstring marker = fontsFolder + L"/font_selection.bin";
  for (unsigned waited = 0;; waited += kStep) {
    // Looked at before the limit, so a limit of 0 still finds a marker. With 250 the looks come
    // after 0, 100, 200 and 300 ms of pauses.
    if (NSFile::CFileBinary::Exists(marker)) return FontsWait::Ready;
    if (waited >= limitMilliseconds) return FontsWait::TimedOut;
    if (pause(kStep)) return FontsWait::Stopped;
  }
}

}  // namespace NSConverterRun

bool CConverterThread::WaitForFonts() {
  // After the limit the conversion goes on: the converter then works with what fonts it
  // finds rather than never answering.
  return NSConverterRun::WaitForFontSelection(
             m_oSettings.fontsCacheFolder, m_oSettings.fontsWaitMilliseconds,
             [this](unsigned milliseconds) { return WaitForStop(milliseconds); }) !=
         NSConverterRun::FontsWait::Stopped;
}

NSConverterRun::StopAsked CConverterThread::StopAskedOfThread() {
  // The callable holds this thread's pointer and must not outlive it.
  return [this] { return WaitForStop(0); };
}

void CConverterThread::SendEditorType(int type) {
  if (!m_oSettings.listener) return;
  auto* event = new NSEditorApi::CKelCefMenuEvent(NSEditorApi::MenuEventType::TabEditorType);
  event->SetSenderId(m_oSettings.viewId);
  auto* data = new NSEditorApi::CKelTabEditorType();
  data->put_Id(m_oSettings.viewId);
  data->put_Type(type);
  event->SetData(data);
  m_oSettings.listener->OnEvent(event);
}
