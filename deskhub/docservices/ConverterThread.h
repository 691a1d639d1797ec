// The base of the converter threads: the settings of a run and the wait for the fonts
// check. A thread object is reused for every conversion of its view: the view sets its
// inputs, stops it and starts it; the procedure runs once.
#pragma once

#include "docservices/ConverterRun.h"
#include "docservices/ConverterSettings.h"

#include <tessel/Threads.h>

#include <functional>
#include <string>

namespace NSConverterRun {

enum class FontsWait { Ready, TimedOut, Stopped };

// Waits until the fonts cache folder holds "font_selection.bin", looking every 100 ms,
// at most `limitMilliseconds`. `pause(ms)` sleeps and answers true when the caller was
// asked to stop, which ends the wait at once.
FontsWait WaitForFontSelection(const std::wstring& fontsFolder, unsigned limitMilliseconds,
                               const std::function<bool(unsigned)>& pause);

}  // namespace NSConverterRun

class CConverterThread : public NSThreads::CBaseThread {
 public:
  CConverterSettings m_oSettings;

 protected:
  // False when the thread was asked to stop meanwhile: the run then ends unreported.
  bool WaitForFonts();
  // For RunConverter: whether this thread was asked to stop.
  NSConverterRun::StopAsked StopAskedOfThread();
  // Tells the host the editor type of the document (event 1002), when a listener is set.
  void SendEditorType(int type);
};
